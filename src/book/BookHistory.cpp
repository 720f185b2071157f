/*
 * Walks the commits from HEAD, or from a given one, and compares the id of one path's entry in
 * each commit with the ids in its parents. The commits that pass become BookVersion records.
 * SiteBook::History and FileHistory both end in Versions and differ only in how they come by the
 * repository and the path. File contents are never read, since equal ids mean equal bytes.
 */
#include "BookHistory.h"

#include "BookGit.h"

#include <optional>

namespace qn520 {
namespace book {
namespace {

BookVersion VersionOf(const git_commit* commit) {
    BookVersion version;
    version.id = Hex(*git_commit_id(commit));
    version.shortId = version.id.left(7);
    const git_signature* author = git_commit_author(commit);
    version.author = QString::fromUtf8(author->name);
    version.email = QString::fromUtf8(author->email);
    // libgit2 gives the author's offset in minutes and Qt wants seconds: 120 becomes 7200, so the
    // time shows as it was on the author's clock.
    version.when = QDateTime::fromSecsSinceEpoch(author->when.time, Qt::OffsetFromUTC,
                                                 author->when.offset * 60);
    version.message = QString::fromUtf8(git_commit_message(commit));
    version.summary = version.message.section(u'\n', 0, 0).trimmed();
    return version;
}

} // namespace

Result<QList<BookVersion>> Versions(git_repository* repository, const QByteArray& path,
                                    qsizetype limit, const git_oid* from) {
    QList<BookVersion> versions;
    const Result<Commit> head = HeadCommit(repository);
    if (!head)
        return head.failure();
    // A book without a commit yet has an empty history, which is no failure. With from given, HEAD
    // need not name a commit.
    if (!from && !*head)
        return versions;
    git_revwalk* walk = nullptr;
    if (git_revwalk_new(&walk, repository) < 0)
        return Failure{GitError()};
    const RevWalk ownedWalk(walk);
    // Children before parents also when versions share a second.
    git_revwalk_sorting(walk, GIT_SORT_TOPOLOGICAL | GIT_SORT_TIME);
    if (git_revwalk_push(walk, from ? from : git_commit_id(head->get())) < 0)
        return Failure{GitError()};
    git_oid id;
    while (git_revwalk_next(&id, walk) == 0) {
        git_commit* commit = nullptr;
        if (git_commit_lookup(&commit, repository, &id) < 0)
            return Failure{GitError()};
        const Commit owned(commit);
        const std::optional<git_oid> mine = EntryId(commit, path);
        const unsigned parents = git_commit_parentcount(commit);
        // With parents, a change is assumed until one parent proves otherwise. A merge that took
        // the file as its first parent had it stops at p = 0 and is left out; the commit that made
        // the change is listed by itself.
        bool changes = parents == 0 ? mine.has_value() : true;
        for (unsigned p = 0; p < parents && changes; ++p) {
            git_commit* parent = nullptr;
            if (git_commit_parent(&parent, commit, p) < 0)
                return Failure{GitError()};
            const Commit ownedParent(parent);
            const std::optional<git_oid> theirs = EntryId(parent, path);
            // Absent on both sides counts as the same; the ids are compared only when both exist.
            if (mine.has_value() == theirs.has_value() &&
                (!mine || git_oid_equal(&*mine, &*theirs)))
                changes = false;
        }
        if (changes)
            versions.append(VersionOf(commit));
        if (limit >= 0 && versions.size() >= limit)
            break;
    }
    return versions;
}

} // namespace book

using namespace book;

Result<QList<BookVersion>> SiteBook::History(const QString& name) const {
    return Versions(repository_.get(), FileName(name).toUtf8());
}

Result<QList<BookVersion>> FileHistory(const QString& path) {
    Result<Located> located = Locate(path);
    if (!located)
        return located.failure();
    return Versions(located->repository.get(), located->path);
}

} // namespace qn520
