#pragma once

#include "model/Result.h"

#include <QByteArray>
#include <QString>

#include <git2.h>

#include <memory>
#include <optional>

// The site book's own dealings with libgit2, shared by the files of the book.
namespace qn520::book {

// libgit2 set up once for the program.
void InitGit();

// libgit2's text of its last error.
QString GitError();

// Owners of libgit2's objects, freed by their own functions.
template <typename T, void (*Free)(T*)> struct Freer {
    void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)> using Owned = std::unique_ptr<T, Freer<T, Free>>;
using Repository = Owned<git_repository, git_repository_free>;
using Commit = Owned<git_commit, git_commit_free>;
using Tree = Owned<git_tree, git_tree_free>;
using TreeEntry = Owned<git_tree_entry, git_tree_entry_free>;
using Blob = Owned<git_blob, git_blob_free>;
using Object = Owned<git_object, git_object_free>;
using Signature = Owned<git_signature, git_signature_free>;
using Index = Owned<git_index, git_index_free>;
using TreeBuilder = Owned<git_treebuilder, git_treebuilder_free>;
using RevWalk = Owned<git_revwalk, git_revwalk_free>;
using Reference = Owned<git_reference, git_reference_free>;

// The objects of many versions written to the disk together: a handle of its own on the
// repository, whose new objects (blobs, trees, commits) are kept in memory until Write puts
// them into one pack, flushed once, instead of one flushed file each. Until then a version
// made through it is in no file, so a recording killed before Write leaves nothing behind in
// git's objects. For one version alone (inMemory false) it is the book's repository, whose
// objects are written as git writes them, a file each, so that the book gets no pack for each.
class ObjectBatch {
public:
    static Result<ObjectBatch> Open(git_repository* book, const QString& folder, bool inMemory);
    git_repository* repository() const { return repository_; }
    // Writes the objects made so far into one pack of the repository.
    Result<> Write();

private:
    ObjectBatch(Repository own, git_repository* repository, git_odb_backend* memory)
        : own_(std::move(own)), repository_(repository), memory_(memory) {}
    Repository own_;
    git_repository* repository_ = nullptr;
    git_odb_backend* memory_ = nullptr; // owned by the repository's object database
};

// The branch HEAD names (or HEAD itself when it names none) moved to the commit id, with
// summary in its log as a commit writes it.
Result<> MoveBranch(git_repository* repository, const git_oid& id, const char* summary);

// The repository that copies of a book share, freed with the last of them.
std::shared_ptr<git_repository> Share(git_repository* repository);

// An id as hexadecimal digits.
QString Hex(const git_oid& id);

// The last commit, or nullptr when the repository has none yet.
Result<Commit> HeadCommit(git_repository* repository);

// The tree of a commit; none without a commit.
Tree TreeOf(const git_commit* commit);

// The id of the file at path in a commit; nullopt when the commit has no such file.
std::optional<git_oid> EntryId(const git_commit* commit, const QByteArray& path);

// The bytes of a blob.
Result<QByteArray> BlobBytes(git_repository* repository, const git_oid& id);

// A file of the book as the last version holds it: its content, or nullopt when it has none.
struct LastFile {
    std::optional<git_oid> id;
    QByteArray bytes;
};

Result<LastFile> LastFileOf(git_repository* repository, const git_commit* head,
                            const QByteArray& path);

// git's index of the repository as it stands on the disk.
Result<Index> ReadIndex(git_repository* repository);

// The repository the folder lies in, and the path of file in it ("sites/north.ini").
struct Located {
    Repository repository;
    QByteArray path;
};

Result<Located> Locate(const QString& file);

// The user's git identity, else the login name at the host name: who records a version.
Result<Signature> BookAuthor(git_repository* repository);

} // namespace qn520::book
