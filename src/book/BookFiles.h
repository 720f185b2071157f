#pragma once

#include "BookGit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The files of the book's folder and git's index of them, kept as a version holds them.
namespace qn520::book {

// The file at path replaced by one that holds bytes (ReplaceBookFile), with the book's message
// on failure: "Unable to write to PATH: why".
Result<> WriteBookFile(const QString& path, const QByteArray& bytes, bool flushFolder = true);

// The file holds bytes: rewritten when it holds anything else, or is no plain file of its own
// (true).
Result<bool> KeepFile(const QString& path, const QByteArray& bytes, bool flushFolder = true);

// git's index holds the file as the blob id: written when it holds anything else, or when the
// file was rewritten, whose size git would otherwise take for a change without looking.
Result<> KeepIndexEntry(git_repository* repository, const QByteArray& path, const git_oid& id,
                        const QByteArray& bytes, bool rewritten = false);

// The same for several files, with git's index read and written once.
struct IndexEntry {
    QByteArray path;
    git_oid id;
    QByteArray bytes;
    bool rewritten = false;
};
Result<> KeepIndexEntries(git_repository* repository, const QList<IndexEntry>& entries);

// git's index holds no file at path: the entry is removed when it has one.
Result<> DropIndexEntry(git_repository* repository, const QByteArray& path);

// Puts a file that a recording had begun to change back as the last version holds it: its
// content, and also git's index when index is set; a file the last version lacks is removed.
// A file that is no longer a plain one is left alone.
Result<> PutBack(git_repository* repository, const git_commit* head, const QString& folder,
                 const QString& fileName, bool index);

// Puts the files that a killed recording or sync named in the lock's mark back to head, file
// and index.
Result<> PutBackLeft(git_repository* repository, const git_commit* head, const QString& folder,
                     const QStringList& left);

} // namespace qn520::book
