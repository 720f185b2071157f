#include "CommandLineArguments.h"

#include <windows.h>
// after windows.h
#include <shellapi.h>

namespace qn520 {

QStringList CommandLineArguments(int argc, char** argv) {
    // argv holds the command line in the ANSI code page, where a letter outside it is a "?".
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    QStringList arguments;
    if (!wide) {
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        return arguments;
    }
    for (int i = 0; i < count; ++i)
        arguments.append(QString::fromWCharArray(wide[i]));
    LocalFree(wide);
    return arguments;
}

} // namespace qn520
