#pragma once

#include "BookSystem.h"
#include "model/Result.h"

#include <QString>
#include <QStringList>

struct git_repository;

namespace qn520::book {

// Holds the book's recording lock from construction to destruction. Its mark names, one a
// line, the files the recording is about to change, so that the next recording knows what a
// killed one may have left half-done.
class RecordingLock {
public:
    RecordingLock() = default;
    ~RecordingLock();
    RecordingLock(const RecordingLock&) = delete;
    RecordingLock& operator=(const RecordingLock&) = delete;

    // Takes the lock. When the last recording was killed, left gets the files it named.
    Result<> Take(git_repository* repository, const QString& folder, int waitMs, QStringList& left);

    // Names a file the recording is about to change, before it is changed.
    Result<> Touching(const QString& file);

    // The files named so far are as the last version holds them.
    void Clear();

    // The mark stays when the lock is released, so that the next recording puts right what
    // this one could not finish.
    void Keep() { kept_ = true; }

private:
    Result<> WriteMark();

    FileLock file_;
    bool marked_ = false;
    bool kept_ = false;
    QStringList files_;
    QByteArray holder_; // the mark's first line
};

// git's own lock of its index, held from before the first file is written until the index is
// brought up to date, so that a git program working in the book at the same time (or a lock
// file it left) stops the recording before anything is changed, not half-way.
class IndexLock {
public:
    IndexLock() = default;
    ~IndexLock() { Release(); }
    IndexLock(const IndexLock&) = delete;
    IndexLock& operator=(const IndexLock&) = delete;

    Result<> Take(git_repository* repository);

    // libgit2 takes the lock itself to write the index.
    void Release();

private:
    QString path_;
    bool held_ = false;
};

} // namespace qn520::book
