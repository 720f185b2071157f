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

    // Opens path (as GitPath gives it), creating it when it is missing. The failure's message
    // is the system's text.
    Result<> Open(const QByteArray& path);
    // Takes the lock without waiting: true when taken, false when another holds it; a failure
    // for anything else.
    Result<bool> TryLock();
    // Replaces the file's content by mark (empty: empties the file).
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
    qint64 names = 0;     // the file's names: more than 1 with hard links
};
PathKind KindOf(const QString& path);

// The user's login name; empty when the system does not tell.
QByteArray LoginName();

// A path as libgit2 takes it and gives it back (GitPath, FromGitPath): UTF-8 on Windows, where
// libgit2 turns it into the system's wide text, and the local 8-bit encoding of file names on
// POSIX systems (QFile::encodeName). FileLock::Open takes a path in this form too.
QByteArray GitPath(const QString& path);
QString FromGitPath(const char* path);

} // namespace qn520
