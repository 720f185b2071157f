#pragma once

#include "model/Result.h"

#include <QByteArrayView>
#include <QString>

namespace qn520::cli {

// Where a command's --output goes:
// - "-" is standard output; /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N are the
//   descriptors the shell gave the program, written as they are (a pipe, a terminal, a file
//   opened with > or >>);
// - an existing character device (/dev/null, a terminal) or named pipe is written into as it
//   stands, never replaced, and needs no --force;
// - a block device (a disk) or a socket is refused;
// - anything else is a file, replaced as a whole (ReplaceFileContent) or created.

// How messages name the output: "standard output" for "-", else the path.
QString OutputName(const QString& path);

// Why the output cannot be written, found before anything is read from a controller; empty
// when it looks writable. The write itself has the last word.
QString OutputProblem(const QString& path, bool force);

// Whether the output replaces a file as a whole (so that a file that appears meanwhile is
// another's), rather than being written into a stream or device.
bool OutputIsFile(const QString& path);

// Writes the whole content to the output. The failure message is "Unable to write to <name>: "
// and the reason.
Result<> WriteOutput(const QString& path, QByteArrayView content);

} // namespace qn520::cli
