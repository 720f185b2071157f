#pragma once

#include <QString>

#include <cstdio>

namespace qn520::cli {

// What differs between the systems' terminals: PosixConsole.cpp, WindowsConsole.cpp.

// Sets up standard output and error before the first line: on Windows both carry bytes as
// they are (no CR added before LF), so that a file written to "-" is the same file as on every
// system, and no failure of the system or of the program waits for a click in a message box
// (the program may run where nobody sees the screen).
void PrepareConsole();

// Writes text onto out as the terminal shows it: in the locale's encoding on POSIX systems; on
// Windows through the console's wide-text call when out is a console (every letter shows,
// whatever its code page), else as UTF-8. false when it could not all be written, errno set.
bool WriteTerminalText(std::FILE* out, const QString& text);

// Whether standard error is a terminal on which a line can be redrawn in place (on Windows a
// console, with its handling of the cursor's control sequences on).
bool StderrIsTerminal();

// The Qt platform that lays out pages without a display: "offscreen", or on Windows, whose
// Qt has none of that name, "minimal" with the system's fonts.
const char* WindowlessPlatform();

// The width of the terminal out is shown on, in characters; 80 when it cannot be told.
int TerminalColumns(std::FILE* out);

} // namespace qn520::cli
