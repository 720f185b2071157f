#pragma once

#include "model/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace qn520 {

// A lock file that one program at a time holds: the system's exclusive lock on the open file
// (flock on POSIX systems, LockFileEx on Windows), which ends when the file is closed or the
// program ends, also when it is killed. The holder may write a mark into the file.
class FileLock {
public:
    FileLock() = default;
    ~FileLock(); // releases the lock
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens path, creating it when it is missing. The failure's message is the system's text.
    Result<> Open(const QByteArray& path);
    // Takes the lock without waiting: true when taken, false when another holds it; a failure
    // for anything else.
    Result<bool> TryLock();
    // Replaces the file's content by mark (empty: empties the file).
    Result<> Mark(QByteArrayView mark);

private:
    qintptr handle_ = -1;
};

// The user's login name; empty when the system does not tell.
QByteArray LoginName();

} // namespace qn520
