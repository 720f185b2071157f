#pragma once

#include "model/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace qn520 {

// The site book's dealings with the system: PosixBookSystem.cpp, WindowsBookSystem.cpp.

// A lock file that one program at a time holds: the system's exclusive lock on the open file
// (flock on POSIX systems, LockFileEx on Windows), which ends when the file is closed or the
// program ends, also when it is killed. The holder may write a mark into the file.
class FileLock {
public:
    FileLock() = default;
    ~FileLock(); // releases the lock
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens path (as GitPath gives it), creating it when it is missing. A symbolic link there is
    // not followed, and what is no file of its own (a link, a folder, a file with other names) is
    // refused: the lock's mark would be written into it. The failure's message says so, or is the
    // system's text.
    Result<> Open(const QByteArray& path);
    // Takes the lock without waiting: true when taken, false when another holds it; a failure
    // for anything else.
    Result<bool> TryLock();
    // Writes mark at the file's start and line ends over the rest of what it held: the file
    // is never truncated, so that a mark ends at its first empty line.
    Result<> Mark(QByteArrayView mark);
    // The file's content, at most max bytes of it.
    Result<QByteArray> Content(qsizetype max) const;

private:
    qintptr handle_ = -1;
};

// A lock of a folder that one program at a time holds, from construction (which waits for it)
// to destruction; it ends with the program too. Without a lock (the folder cannot be opened)
// held() is false and nothing waits.
class FolderLock {
public:
    explicit FolderLock(const QString& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return handle_ != -1; }

private:
    qintptr handle_ = -1;
};

// What the system says of a path, a symbolic link not followed.
struct PathKind {
    bool exists = false;
    bool symbolicLink = false;
    bool regular = false; // a file (not a folder, a device, a pipe)
    bool folder = false;  // a folder
    qint64 names = 0;     // the file's names: more than 1 with hard links
};
PathKind KindOf(const QString& path);

// Replaces the file at path by one that holds content, as the book writes its files: the
// content goes to a new file beside it (BookTemporaryName), which is flushed to the disk and
// then renamed onto the name, and the folder is flushed after it. Whatever the name holds by
// then, a symbolic link or a file with other names (hard links), it is replaced, never written
// through, so the book never changes a file outside its folder; nothing is checked first.
// On failure the name is untouched and the new file removed. Many files written together
// leave the folder's flush to one FlushFolder after the last (flushFolder false).
Result<> ReplaceBookFile(const QString& path, QByteArrayView content, bool flushFolder = true);

// Flushes to the disk the names of a folder's files: the renames ReplaceBookFile made there.
Result<> FlushFolder(const QString& folder);

// The new file ReplaceBookFile writes for path: ".NAME.qn520-book-XXXXXXXX.tmp" beside it.
QString BookTemporaryName(const QString& path);

// Removes the new files that a recording killed in the middle of ReplaceBookFile left in
// folder; only while the book's recording lock is held, when no other write runs.
void RemoveLeftTemporaries(const QString& folder);

// The user's login name; empty when the system does not tell.
QByteArray LoginName();

// A path as libgit2 takes it and gives it back (GitPath, FromGitPath): UTF-8 on Windows, where
// libgit2 turns it into the system's wide text, and the local 8-bit encoding of file names on
// POSIX systems (QFile::encodeName). FileLock::Open takes a path in this form too.
QByteArray GitPath(const QString& path);
QString FromGitPath(const char* path);

} // namespace qn520
