/*
 * Brings files of the book's folder and their entries in git's index to given bytes, and puts both
 * back to the last version when a recording did not finish. Content reaches the disk through
 * WriteBookFile; the index functions reload the index with ReadIndex, change it in memory and
 * write it only when an entry needs it. PutBack joins the two, file first and index second, and
 * PutBackLeft repeats it for a list. A failure is returned at once, and steps finished before it
 * are not undone.
 */
#include "BookFiles.h"

#include "BookFileChecks.h"
#include "BookSystem.h"
#include "config/FileAccess.h"

#include <QDir>
#include <QFile>

#include <cerrno>

namespace qn520::book {
namespace {

// Call it straight after the libgit2 call that failed: GitError reads the library's last error,
// which a later call may replace.
Failure IndexNotWritten() {
    return Failure{
        QStringLiteral("git's index of the book was not brought up to date: %1").arg(GitError())};
}

} // namespace

Result<> WriteBookFile(const QString& path, const QByteArray& bytes, bool flushFolder) {
    if (const Result<> written = ReplaceBookFile(path, bytes, flushFolder); !written)
        return Failure{QStringLiteral("Unable to write to %1: %2")
                           .arg(QDir::toNativeSeparators(path), written.message()),
                       written.code()};
    return {};
}

Result<bool> KeepFile(const QString& path, const QByteArray& bytes, bool flushFolder) {
    const PathKind kind = KindOf(path);
    // Anything but a plain file of its own is replaced, whatever it reads as.
    if (kind.regular && !kind.symbolicLink && kind.names == 1)
        if (const Result<QByteArray> held = ReadWholeFile(path); held && *held == bytes)
            return false;
    // A plain file that cannot be read also ends up here, so a read error is not reported by
    // itself; only a failed write is.
    if (const Result<> written = WriteBookFile(path, bytes, flushFolder); !written)
        return written.failure();
    return true;
}

Result<> KeepIndexEntry(git_repository* repository, const QByteArray& path, const git_oid& id,
                        const QByteArray& bytes, bool rewritten) {
    return KeepIndexEntries(repository, {{path, id, bytes, rewritten}});
}

Result<> KeepIndexEntries(git_repository* repository, const QList<IndexEntry>& entries) {
    if (entries.isEmpty())
        return {};
    const Result<Index> index = ReadIndex(repository);
    if (!index)
        return index.failure();
    bool changed = false;
    for (const IndexEntry& kept : entries) {
        const git_index_entry* held = git_index_get_bypath(index->get(), kept.path.constData(), 0);
        // The conflict test covers the whole index, so while any path is in conflict no entry is
        // skipped, even one whose id already matches.
        if (held && git_oid_equal(&held->id, &kept.id) && !git_index_has_conflicts(index->get()) &&
            !kept.rewritten)
            continue;
        // kept.id serves only the comparison above. git_index_add_from_buffer stores the bytes as
        // a blob and takes the entry's id from them, so id and bytes must belong together.
        git_index_entry entry{};
        entry.mode = GIT_FILEMODE_BLOB;
        entry.path = kept.path.constData();
        if (git_index_add_from_buffer(index->get(), &entry, kept.bytes.constData(),
                                      size_t(kept.bytes.size())) < 0)
            return IndexNotWritten();
        changed = true;
    }
    // One write for all entries: a failure in the loop returns before it and leaves the index file
    // on the disk as it was.
    if (changed && git_index_write(index->get()) < 0)
        return IndexNotWritten();
    return {};
}

Result<> DropIndexEntry(git_repository* repository, const QByteArray& path) {
    const Result<Index> index = ReadIndex(repository);
    if (!index)
        return index.failure();
    if (!git_index_get_bypath(index->get(), path.constData(), 0))
        return {};
    if (git_index_remove_bypath(index->get(), path.constData()) < 0 ||
        git_index_write(index->get()) < 0)
        return IndexNotWritten();
    return {};
}

Result<> PutBack(git_repository* repository, const git_commit* head, const QString& folder,
                 const QString& fileName, bool index) {
    const QString path = folder + u'/' + fileName;
    if (!NotPlainFile(path, fileName).isEmpty())
        return {};
    const QByteArray gitPath = fileName.toUtf8();
    const Result<LastFile> last = LastFileOf(repository, head, gitPath);
    if (!last)
        return last.failure();
    // When the last version lacks the file, last->bytes is empty: this leaves an empty file, which
    // the next step removes.
    if (const Result<> written = WriteBookFile(path, last->bytes); !written)
        return written;
    if (!last->id) {
        if (QFile file(path); KindOf(path).exists && !file.remove())
            return Failure{QStringLiteral("%1 cannot be removed: %2")
                               .arg(QDir::toNativeSeparators(path), file.errorString()),
                           EACCES};
        return index ? DropIndexEntry(repository, gitPath) : Result<>();
    }
    // The file has just been written, so rewritten is true and the entry is renewed even when its
    // id is already the right one.
    return index ? KeepIndexEntry(repository, gitPath, *last->id, last->bytes, true) : Result<>();
}

Result<> PutBackLeft(git_repository* repository, const git_commit* head, const QString& folder,
                     const QStringList& left) {
    for (const QString& file : left)
        if (const Result<> back = PutBack(repository, head, folder, file, true); !back)
            return back;
    return {};
}

} // namespace qn520::book
