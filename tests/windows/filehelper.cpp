// A helper of the Windows tests under Wine, which the test scripts start and kill:
//   qn520-filehelper save FILE       replaces FILE once with the first of two contents
//   qn520-filehelper save-loop FILE  replaces FILE over and over with the two in turn, until
//                                    it is killed
//   qn520-filehelper hold FILE       keeps FILE open as an editor may (others may read and
//                                    write it, not rename or delete it) until it is killed
// The two contents are 256 KiB of "A" and of "B", so that a check sees at once whether a file
// is one of them whole.
#include "config/FileAccess.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <windows.h>

#include <shellapi.h>

namespace {

constexpr qsizetype kSize = 256 * 1024;

int Usage() {
    std::fputs("usage: qn520-filehelper save|save-loop|hold FILE\n", stderr);
    return 2;
}

} // namespace

int main() {
    // The arguments as wide text, so that any file name comes through.
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 3)
        return Usage();
    const QString mode = QString::fromWCharArray(argv[1]);
    const QString path = QString::fromWCharArray(argv[2]);
    const QByteArray contents[] = {QByteArray(kSize, 'A'), QByteArray(kSize, 'B')};
    if (mode == u"save" || mode == u"save-loop") {
        // A loop starts with the content the file does not hold, so that a kill in its first
        // save finds the old file or the new one, whichever it was.
        const qn520::Result<QByteArray> held = qn520::ReadWholeFile(path);
        const unsigned first = mode == u"save-loop" && held && *held == contents[0] ? 1 : 0;
        for (unsigned round = first;; ++round) {
            const qn520::Result<> saved = qn520::ReplaceFileContent(path, contents[round % 2]);
            if (!saved) {
                std::fprintf(stderr, "%s\n", qPrintable(saved.message()));
                return 1;
            }
            if (mode == u"save")
                return 0;
        }
    }
    if (mode == u"hold") {
        const HANDLE h =
            CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return 1;
        std::puts("holding");
        std::fflush(stdout);
        Sleep(INFINITE);
    }
    return Usage();
}
