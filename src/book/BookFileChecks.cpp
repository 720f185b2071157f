/*
 * Decides whether a recording may touch a file of the book's folder, and words the refusal for the
 * user when it may not. The three checks change nothing on the disk: one looks at the file's kind,
 * one compares the file and git's index with the last version, and one searches a parsed file for
 * repeated names. The first two answer with text, where empty means go ahead, while the third
 * returns a Failure with EINVAL. They share no state and do not call each other.
 */
#include "BookFileChecks.h"

#include "BookSystem.h"
#include "config/FileAccess.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>

namespace qn520::book {

QString NotPlainFile(const QString& path, const QString& fileName) {
    const PathKind held = KindOf(path);
    if (!held.exists)
        return {};
    // Both values go through one arg call, which fills the places in a single pass, so a link
    // target that itself contains "%1" is shown as it stands.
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
    // An empty recording, the default, never matches, so a caller that passes none gets no
    // exception for a file saved by hand.
    const bool asRecorded = held && !recording.isEmpty() && *held == recording;
    // Past this return, a file that was read and is not asRecorded has a last.id, which the hash
    // comparison below relies on when it dereferences it.
    if (held && !last.id && !asRecorded)
        return untracked;
    const QByteArray gitPath = fileName.toUtf8();
    if (held && *held != last.bytes && !asRecorded) {
        // Other bytes that git takes for the same (line ends its settings convert) are no
        // change.
        git_oid seen;
        // Hashes the file as git would store it under gitPath: where git converts line ends, a
        // file with CRLF gets the id of its LF blob and counts as unchanged. A hash that fails
        // counts as a change, and the || keeps seen from being read in that case.
        if (git_repository_hashfile(&seen, repository, GitPath(path).constData(), GIT_OBJECT_BLOB,
                                    gitPath.constData()) < 0 ||
            !git_oid_equal(&seen, &*last.id))
            return changed;
    }
    // A missing file goes on to the index check, since its entry there may still hold uncommitted
    // work.
    if (!held && held.code() != ENOENT)
        return QStringLiteral("%1 cannot be read: %2").arg(fileName, held.message());
    const Result<Index> index = ReadIndex(repository);
    if (!index)
        return index.message();
    // Stage 0 is the merged entry. A path in conflict has only stages 1 to 3, so staged is null
    // and, with a last version, the presence test below reports a change.
    const git_index_entry* staged = git_index_get_bypath(index->get(), gitPath.constData(), 0);
    if (staged && !last.id && !asRecorded)
        return untracked;
    // asRecorded excuses the file but not the index: a new file staged by hand is refused here
    // even when its bytes match. Presence is compared first, so *last.id is read only when it has
    // a value.
    if (bool(staged) != last.id.has_value() || (staged && !git_oid_equal(&staged->id, &*last.id)))
        return changed;
    return {};
}

namespace {

// The first name that an earlier one repeats, compared without case as the file's reader
// compares them; empty when none does. A short list (a section's keys) is compared pair by
// pair, which costs no copies.
QString FirstRepeated(const QStringList& names) {
    // At 64 names this is at most 64 * 63 / 2 = 2016 comparisons. The later spelling is returned:
    // "Ports", "Zones", "ports" gives "ports".
    if (names.size() <= 64) {
        for (qsizetype i = 1; i < names.size(); ++i)
            for (qsizetype j = 0; j < i; ++j)
                if (names[i].compare(names[j], Qt::CaseInsensitive) == 0)
                    return names[i];
        return {};
    }
    QSet<QString> seen;
    for (const QString& name : names)
        if (const QString folded = name.toCaseFolded(); !seen.contains(folded))
            seen.insert(folded);
        else
            return name;
    return {};
}

} // namespace

Result<> RefuseRepeatedKeys(const QString& name, const IniFile& file) {
    const QString what = QStringLiteral("two versions of the file were merged line by line, and "
                                        "it is neither of them. Take one version back with git "
                                        "(git checkout with a version's id from git log, and the "
                                        "file), commit it, then try again");
    const QStringList sections = file.SectionNames();
    // Section names come first, because KeyNames takes a section by its name and could not tell
    // two of the same name apart. This also refuses a second [Zones], which the loop below skips.
    if (const QString twice = FirstRepeated(sections); !twice.isEmpty())
        return Failure{QStringLiteral("%1 holds the section [%2] twice: %3").arg(name, twice, what),
                       EINVAL};
    for (const QString& section : sections) {
        // Zone lamps that share a name are each written on a line of their own.
        if (section.compare(QStringLiteral("Zones"), Qt::CaseInsensitive) == 0)
            continue;
        if (const QString twice = FirstRepeated(file.KeyNames(section)); !twice.isEmpty())
            return Failure{QStringLiteral("%1 holds the key \"%3\" twice in its section [%2]: %4")
                               .arg(name, section, twice, what),
                           EINVAL};
    }
    return {};
}

} // namespace qn520::book
