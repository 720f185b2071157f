#pragma once

#include "model/Result.h"

#include <QByteArrayView>
#include <QString>

namespace qn520::cli {

// What the system says about a command's --output (OutputFile.h has the rules):
// PosixOutputTarget.cpp, WindowsOutputTarget.cpp.
enum class OutputKind {
    Missing, // nothing there yet
    File,    // a file (or anything else that is replaced as a whole)
    Stream,  // written into as it stands: "-", a descriptor, a character device, a pipe
    Folder,
    Disk,   // a block device
    Socket, // refused
};
OutputKind KindOfOutput(const QString& path);

// Whether this user may write path (a file or a folder), as the system checks it. On Windows a
// folder is asked by making a file in it for a moment, since its access list and the drive
// decide, not a mark on the folder.
bool MayWrite(const QString& path);

// Whether another program has the file open so that it cannot be replaced now: on Windows a
// program that opened it without letting others rename or delete it (an editor, a
// spreadsheet). Never on POSIX systems, where a replacement does not ask.
bool HeldByAnother(const QString& path);

// Writes the content into a Stream output as it stands, nothing truncated and nothing
// created. The failure's message is the system's text.
Result<> WriteIntoStream(const QString& path, QByteArrayView content);

} // namespace qn520::cli
