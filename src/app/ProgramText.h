#pragma once

#include <QString>

namespace qn520 {

// Shows what the command line asks to be told before the window exists (--help, --version, a
// mistake): on standard output, or on standard error when error is set.
// PosixProgramText.cpp writes it there in the locale's encoding. The Windows program is one
// without a console (WindowsProgramText.cpp): it writes where its streams lead (a pipe, a file,
// a console it was given), else onto the console of the program that started it, else it shows
// the text in a message box, as Windows programs do.
void ShowProgramText(const QString& text, bool error);

} // namespace qn520
