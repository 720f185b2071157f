#pragma once

#include <QString>

#include <optional>

namespace qn520::cli {

// What a port's work may have open at one time: the wakeup of its thread's event dispatcher,
// which Qt makes as the thread starts and without which the program ends on the spot, the
// line itself, and a file a transfer opens for a moment (the note of a broken transfer).
inline constexpr int kPortDescriptors = 3;
// What the ports' work and the main thread open besides the ports: the book's recordings,
// which take turns, and an output file.
inline constexpr int kBesidesPorts = 16;

// Raises the process's limit of open files to the most it is allowed (POSIX); nothing
// elsewhere.
void RaiseOpenFileLimit();

// How many more files the process may open now; nothing where the system sets no such limit
// (Windows, or an unlimited one). The ports are counted against it before any starts, so that
// no port's thread or line can find its files taken by another's work.
std::optional<int> FreeDescriptors();

// Why a port was turned away for want of open files, as one line without the port.
QString TooManyOpenFilesText();

} // namespace qn520::cli
