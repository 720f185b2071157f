#pragma once

#include "model/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace qn520 {

// The failures of this file carry the errno value as their code and the system's text for it
// (such as "Permission denied") as their message.

// The whole content of a regular file. A directory or another kind of file that is not a
// regular one fails (EISDIR, EINVAL) without being read, so that a pipe or a device never
// blocks the window.
Result<QByteArray> ReadWholeFile(const QString& path);

// Replaces a file's content so that the file holds either its old or its new content, never
// a part of either: the content goes to a new file in the same folder, which is flushed to
// the disk and then renamed over the old one, and the folder is flushed after it. The new
// file keeps the old one's permissions (and owner where allowed); a file created afresh gets
// the usual 0666 less the umask. A file that exists but may not be written is refused as an
// in-place write would be (EACCES), though the folder would allow the rename. A symbolic
// link is followed: the file it points to is replaced and the link stays. On failure the old
// file is untouched and the new one is removed.
//
// The new file is named ".<name>.<6 hex digits>.tmp" and locked while it is written. A save
// killed before its rename leaves such a file; the next save of the same file removes every
// one of them that no running save holds locked.
Result<> ReplaceFileContent(const QString& path, QByteArrayView content);

} // namespace qn520
