#pragma once

#include <QStringList>

namespace qn520 {

// The program's arguments as the user typed them, the program's name first, before any
// application object exists: in the locale's encoding on POSIX systems
// (PosixCommandLineArguments.cpp), from the wide command line on Windows
// (WindowsCommandLineArguments.cpp), so that a file name in any script reaches the program
// whatever the system's code page.
QStringList CommandLineArguments(int argc, char** argv);

} // namespace qn520
