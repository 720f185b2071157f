#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace qn520::cli {

// What differs between the systems' terminals: PosixConsole.cpp, WindowsConsole.cpp.

// Sets up standard output and error before the first line: on Windows the console shows
// UTF-8, and standard output carries bytes as they are (no CR added before LF), so a file
// written to "-" is the same file as on every system.
void PrepareConsole();

// The program's arguments as the user typed them: in the locale's encoding on POSIX systems,
// from the wide command line on Windows (any file name, whatever the code page).
QStringList CommandLineArguments(int argc, char** argv);

// A text as the terminal shows it: the locale's encoding on POSIX systems, UTF-8 on Windows.
QByteArray ConsoleBytes(const QString& text);

// Whether standard error is a terminal on which a line can be redrawn in place (on Windows a
// console, with its handling of the cursor's control sequences on).
bool StderrIsTerminal();

// The Qt platform that lays out pages without a display: "offscreen", or on Windows, whose
// Qt has none of that name, "minimal" with the system's fonts.
const char* WindowlessPlatform();

// The width of the terminal out is shown on, in characters; 80 when it cannot be told.
int TerminalColumns(std::FILE* out);

} // namespace qn520::cli
