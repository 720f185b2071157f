/*
 * Writes the text as given and adds no line break.
 */
#include "ProgramText.h"

#include <cstdio>

namespace qn520 {

void ShowProgramText(const QString& text, bool error) {
    std::fputs(text.toLocal8Bit().constData(), error ? stderr : stdout);
}

} // namespace qn520
