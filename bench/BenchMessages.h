#pragma once

// Benchmarks run unattended: a message the tool would show in a box (a refused paste, an
// error, a question) ends the program with the message, instead of a box waiting for a click
// and figures that never print.

#include "ui/Messages.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace qn520::bench {

inline void StopAtMessageBoxes(const char* program) {
    SetMessageHook([program](MessageKind, const QString& text) {
        std::fprintf(stderr, "%s: stopped, the tool showed a message:\n%s\n", program,
                     qPrintable(text));
        std::fflush(stdout);
        std::fflush(stderr);
        // Not exit(): the application and its windows, on the stack below, must not be
        // destroyed from inside one of their own handlers.
        std::_Exit(EXIT_FAILURE);
    });
}

} // namespace qn520::bench
