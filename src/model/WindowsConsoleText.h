#pragma once

#include <QString>

namespace qn520 {

// Writes text onto a Windows console through its wide-text call, so that every letter shows
// whatever the console's code page. false when handle is no console (a pipe, a file), or the
// console took less than all of it.
bool WriteConsoleText(void* handle, const QString& text);

} // namespace qn520
