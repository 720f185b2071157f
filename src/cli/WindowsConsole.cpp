#include "Console.h"

#include "model/WindowsConsoleText.h"

#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace qn520::cli {

void PrepareConsole() {
    // The console's code page is left as it is: text reaches a console as wide text.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // No box for a missing disk, a crash or a file the loader cannot open: the program fails
    // with its exit status instead.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

const char* WindowlessPlatform() {
    return "minimal:enable_fonts";
}

bool WriteTerminalText(std::FILE* out, const QString& text) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
    DWORD mode = 0;
    if (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) {
        // What the stream holds comes first.
        std::fflush(out);
        if (WriteConsoleText(h, text))
            return true;
        errno = EIO;
        return false;
    }
    const QByteArray bytes = text.toUtf8();
    return bytes.isEmpty() || std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out) ==
                                  std::size_t(bytes.size());
}

bool StderrIsTerminal() {
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (err == INVALID_HANDLE_VALUE || !GetConsoleMode(err, &mode))
        return false;
    // The progress line is redrawn with "\r" and erase-to-end-of-line.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int TerminalColumns(std::FILE* out) {
    const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (h != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(h, &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0)
            return columns;
    }
    return 80;
}

} // namespace qn520::cli
