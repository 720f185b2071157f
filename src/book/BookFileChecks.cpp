#include "BookFileChecks.h"

#include "BookSystem.h"
#include "config/FileAccess.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace qn520::book {

QString NotPlainFile(const QString& path, const QString& fileName) {
    const PathKind held = KindOf(path);
    if (!held.exists)
        return {};
    if (held.symbolicLink)
        return QStringLiteral("%1 is a symbolic link (to %2), and a book writes only files in "
                              "its own folder. Put the file itself in its place, or remove the "
                              "link, then record again")
            .arg(fileName, QFileInfo(path).symLinkTarget());
    if (!held.regular)
        return QStringLiteral("%1 is not a regular file. Remove it, then record again")
            .arg(fileName);
    if (held.names > 1)
        return QStringLiteral("%1 has other names (hard links), which writing it would change "
                              "too. Make it a file of its own (copy it and put the copy in its "
                              "place), then record again")
            .arg(fileName);
    return {};
}

QString UncommittedChanges(git_repository* repository, const LastFile& last, const QString& path,
                           const QString& fileName, const QByteArray& recording) {
    const QString untracked = QStringLiteral("%1 is in the book's folder but was never "
                                             "committed. Commit it (git add %1, then git commit) "
                                             "or move it away, then record again")
                                  .arg(fileName);
    const QString changed = QStringLiteral("%1 has changes that are not committed. Commit them "
                                           "(git commit %1) or discard them (git checkout HEAD "
                                           "-- %1), then record again")
                                .arg(fileName);
    const Result<QByteArray> held = ReadWholeFile(path);
    const bool asRecorded = held && !recording.isEmpty() && *held == recording;
    if (held && !last.id && !asRecorded)
        return untracked;
    const QByteArray gitPath = fileName.toUtf8();
    if (held && *held != last.bytes && !asRecorded) {
        // Other bytes that git takes for the same (line ends its settings convert) are no
        // change.
        git_oid seen;
        if (git_repository_hashfile(&seen, repository, GitPath(path).constData(), GIT_OBJECT_BLOB,
                                    gitPath.constData()) < 0 ||
            !git_oid_equal(&seen, &*last.id))
            return changed;
    }
    if (!held && held.code() != ENOENT)
        return QStringLiteral("%1 cannot be read: %2").arg(fileName, held.message());
    const Result<Index> index = ReadIndex(repository);
    if (!index)
        return index.message();
    const git_index_entry* staged = git_index_get_bypath(index->get(), gitPath.constData(), 0);
    if (staged && !last.id && !asRecorded)
        return untracked;
    if (bool(staged) != last.id.has_value() || (staged && !git_oid_equal(&staged->id, &*last.id)))
        return changed;
    return {};
}

} // namespace qn520::book
