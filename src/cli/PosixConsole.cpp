/*
 * Writes text in the local 8-bit encoding and asks the system whether a terminal is there and how
 * wide it is.
 */
#include "Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace qn520::cli {

void PrepareConsole() {}

const char* WindowlessPlatform() {
    return "offscreen";
}

bool WriteTerminalText(std::FILE* out, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    return bytes.isEmpty() || std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), out) ==
                                  std::size_t(bytes.size());
}

bool StderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

int TerminalColumns(std::FILE* out) {
    struct winsize size {};
    // The ioctl fails when out is a file or a pipe; that and a width of 0 give 80.
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace qn520::cli
