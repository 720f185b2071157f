#pragma once

#include "model/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace qn520 {

// The failures of this file carry the errno value as their code and the system's text for it
// (such as "Permission denied") as their message.

// The whole content of a regular file. A directory or another kind of file that is not a
// regular one fails (EISDIR, EINVAL, the latter saying "it is a device or a pipe, not a file")
// without being read, so that a pipe or a device never blocks the window.
Result<QByteArray> ReadWholeFile(const QString& path);

// Replaces a file's content so that the file holds either its old or its new content, never
// a part of either: the content goes to a new file in the same folder, readable by its owner
// alone until the whole content is in, which is flushed to the disk and then renamed over the
// old one, and the folder is flushed after it. The new file gets the old one's owner, group
// and mode; a file created afresh gets the usual 0666 less the umask. On failure the old file
// is untouched and the new one is removed.
//
// Where a new file cannot take the old one's place, the file is written in place instead
// (emptied, written, flushed; a failed write puts the old content back): when its folder
// allows no new file, when it has more than one name (hard links), and when its owner or
// group is one the user cannot give a new file. Such a write is not safe from a kill or a
// power cut in the middle of it.
//
// A file that exists but may not be written is refused as a write in place would be, though
// the folder might allow a new file. Refusals by permission say which refused: "The file may
// not be written", "The folder may not be written" or "Neither the file nor its folder may
// be written", then ": " and the system's text.
//
// A symbolic link is followed to the end of its chain, also when that end is missing: the
// file it points to is written or created and the link stays. When the missing file's folder
// is missing too (a drive not mounted), the save is refused with a message naming the file
// (ENOENT).
//
// The new file is named ".<name>.qn520-<6 hex digits>.tmp", with <name> cut short where the
// whole would exceed 255 bytes, and locked while it is written. A save killed before its
// rename leaves such a file; the next save of the same file removes every one of them that
// no running save holds locked. Files of other names are never removed.
Result<> ReplaceFileContent(const QString& path, QByteArrayView content);

} // namespace qn520
