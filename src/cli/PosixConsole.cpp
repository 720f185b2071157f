#include "Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace qn520::cli {

void PrepareConsole() {}

QStringList CommandLineArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

const char* WindowlessPlatform() {
    return "offscreen";
}

QByteArray ConsoleBytes(const QString& text) {
    return text.toLocal8Bit();
}

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

int TerminalColumns(std::FILE* out) {
    struct winsize size {};
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace qn520::cli
