/*
 * Wraps the libgit2 calls the book needs, turning error codes into failures with the library's
 * text and raw pointers into owners that free them. Locate sets the library up itself and finds a
 * file's repository; functions that are handed a repository rely on that setup being done. Reading
 * runs from a commit through TreeOf and EntryId to BlobBytes, which LastFileOf joins. Objects of
 * many versions gather in an ObjectBatch, whose Write has to come before MoveBranch on the book's
 * own handle, because that handle cannot see what the batch holds in memory.
 */
#include "BookGit.h"

#include "BookSystem.h"

#include <git2/sys/mempack.h>
#include <git2/sys/odb_backend.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <mutex>

namespace qn520::book {

void InitGit() {
    static std::once_flag once;
    std::call_once(once, [] {
        git_libgit2_init();
        // A version is on the disk before the tool says it is recorded.
        git_libgit2_opts(GIT_OPT_ENABLE_FSYNC_GITDIR, 1);
        // A pack that has been read stays open: the packs that recordings write add up, and a
        // backup of many ports has few files to spare.
        git_libgit2_opts(GIT_OPT_SET_MWINDOW_FILE_LIMIT, size_t(4));
        // libgit2 runs no hooks and no programs a repository's settings name, so a book in a
        // folder of another user (a shared folder) is read as it stands.
        git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, 0);
    });
}

// The text belongs to the last failed call on this thread, so read it before calling libgit2
// again.
QString GitError() {
    const git_error* error = git_error_last();
    return error && error->message ? QString::fromUtf8(error->message)
                                   : QStringLiteral("unknown error");
}

std::shared_ptr<git_repository> Share(git_repository* repository) {
    return std::shared_ptr<git_repository>(repository, git_repository_free);
}

QString Hex(const git_oid& id) {
    // One byte more than the digits, for the terminating zero; with a shorter buffer git_oid_tostr
    // would cut the id.
    char text[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(text, sizeof text, &id);
    return QString::fromLatin1(text);
}

Result<ObjectBatch> ObjectBatch::Open(git_repository* book, const QString& folder, bool inMemory) {
    // Here the batch owns nothing and borrows book, which must outlive it. The null memory_ is
    // what makes Write do nothing.
    if (!inMemory)
        return ObjectBatch(Repository(), book, nullptr);
    git_repository* opened = nullptr;
    // A second handle, so that the memory backend added below does not catch objects made through
    // book. NO_SEARCH opens folder itself and never a repository further up.
    if (git_repository_open_ext(&opened, GitPath(folder).constData(), GIT_REPOSITORY_OPEN_NO_SEARCH,
                                nullptr) < 0)
        return Failure{GitError()};
    Repository repository(opened);
    git_odb* odb = nullptr;
    if (git_repository_odb(&odb, opened) < 0)
        return Failure{GitError()};
    // git_repository_odb hands out a counted reference. Freeing it here leaves the database, and
    // the backend added to it, alive in the repository.
    const Owned<git_odb, git_odb_free> ownedOdb(odb);
    git_odb_backend* memory = nullptr;
    // Above every other backend, so that every new object goes to it.
    if (git_mempack_new(&memory) < 0)
        return Failure{GitError()};
    if (git_odb_add_backend(odb, memory, 1000) < 0) {
        // The database takes the backend over only when adding it succeeds, so after a failure it
        // has to be freed by hand.
        memory->free(memory);
        return Failure{GitError()};
    }
    // Moving the owner does not move the repository it points to, so opened stays valid inside the
    // batch.
    return ObjectBatch(std::move(repository), opened, memory);
}

Result<> ObjectBatch::Write() {
    if (!memory_)
        return {};
    git_buf pack = GIT_BUF_INIT;
    if (git_mempack_dump(&pack, repository_, memory_) < 0)
        return Failure{GitError()};
    const Owned<git_buf, git_buf_dispose> ownedPack(&pack);
    git_odb* odb = nullptr;
    if (git_repository_odb(&odb, repository_) < 0)
        return Failure{GitError()};
    const Owned<git_odb, git_odb_free> ownedOdb(odb);
    // The pack goes through git's indexer, which writes it and its index under new names,
    // flushed, before it renames them into objects/pack.
    git_odb_writepack* writer = nullptr;
    if (git_odb_write_pack(&writer, odb, nullptr, nullptr) < 0)
        return Failure{GitError()};
    git_indexer_progress progress{};
    // commit runs only when append took the whole pack; the writer is freed on both paths before
    // the result is looked at.
    const int written = writer->append(writer, pack.ptr, pack.size, &progress) < 0
                            ? -1
                            : writer->commit(writer, &progress);
    writer->free(writer);
    if (written < 0)
        return Failure{GitError()};
    // Memory is emptied only after the pack is committed. A failed Write therefore keeps its
    // objects, and the next successful one does not pack the same objects again.
    return git_mempack_reset(memory_) < 0 ? Result<>(Failure{GitError()}) : Result<>();
}

Result<> MoveBranch(git_repository* repository, const git_oid& id, const char* summary) {
    QByteArray name = "HEAD";
    git_reference* head = nullptr;
    // HEAD is looked up without being resolved, so this also works on a branch with no commit yet.
    // With HEAD at refs/heads/main, name becomes "refs/heads/main" and HEAD goes on naming it; a
    // detached HEAD has no symbolic target and is moved itself. The target is copied into name
    // because owned frees the reference at the end of the block.
    if (git_reference_lookup(&head, repository, "HEAD") == 0) {
        const Reference owned(head);
        if (const char* target = git_reference_symbolic_target(head))
            name = target;
    }
    const QByteArray log = QByteArray("commit: ") + (summary ? summary : "");
    git_reference* moved = nullptr;
    // The 1 is force: an existing reference is moved instead of refused, and a branch without
    // commits is created.
    if (git_reference_create(&moved, repository, name.constData(), &id, 1, log.constData()) < 0)
        return Failure{GitError()};
    git_reference_free(moved);
    return {};
}

Result<Commit> HeadCommit(git_repository* repository) {
    git_oid id;
    const int found = git_reference_name_to_id(&id, repository, "HEAD");
    // A repository without commits is a success that holds a null Commit, so callers check the
    // Result first and then the pointer.
    if (found == GIT_ENOTFOUND || found == GIT_EUNBORNBRANCH)
        return Commit();
    if (found < 0)
        return Failure{GitError()};
    git_commit* commit = nullptr;
    if (git_commit_lookup(&commit, repository, &id) < 0)
        return Failure{GitError()};
    return Commit(commit);
}

Tree TreeOf(const git_commit* commit) {
    git_tree* tree = nullptr;
    // Both a null commit and a failed read give an empty Tree, so the pointer must be tested
    // before use.
    if (!commit || git_commit_tree(&tree, commit) < 0)
        return Tree();
    return Tree(tree);
}

std::optional<git_oid> EntryId(const git_commit* commit, const QByteArray& path) {
    const Tree tree = TreeOf(commit);
    if (!tree)
        return std::nullopt;
    git_tree_entry* entry = nullptr;
    if (git_tree_entry_bypath(&entry, tree.get(), path.constData()) < 0)
        return std::nullopt;
    const TreeEntry owned(entry);
    // A folder or a submodule can also stand at the path; only a blob counts as a file.
    if (git_tree_entry_type(entry) != GIT_OBJECT_BLOB)
        return std::nullopt;
    // The id is copied out before owned frees the entry it lies in.
    return *git_tree_entry_id(entry);
}

Result<QByteArray> BlobBytes(git_repository* repository, const git_oid& id) {
    git_blob* blob = nullptr;
    if (git_blob_lookup(&blob, repository, &id) < 0)
        return Failure{GitError()};
    const Blob owned(blob);
    // The bytes are copied, since the blob is freed on return, and the explicit size keeps zero
    // bytes within the content.
    return QByteArray(static_cast<const char*>(git_blob_rawcontent(blob)),
                      qsizetype(git_blob_rawsize(blob)));
}

Result<LastFile> LastFileOf(git_repository* repository, const git_commit* head,
                            const QByteArray& path) {
    // Test id and not bytes for presence: a committed empty file has an id and empty bytes, a
    // missing one has neither.
    LastFile last;
    last.id = EntryId(head, path);
    if (last.id) {
        const Result<QByteArray> bytes = BlobBytes(repository, *last.id);
        if (!bytes)
            return bytes.failure();
        last.bytes = *bytes;
    }
    return last;
}

Result<Index> ReadIndex(git_repository* repository) {
    git_index* index = nullptr;
    if (git_repository_index(&index, repository) < 0 || !index)
        return Failure{GitError()};
    Index owned(index);
    // The repository shares one index object among its callers. The 1 forces a read from the disk,
    // which drops changes left in memory by a call that failed before writing, and picks up what
    // other programs wrote.
    if (git_index_read(index, 1) < 0)
        return Failure{GitError()};
    return owned;
}

// The user's git identity, else the login name at the host name.
Result<Signature> BookAuthor(git_repository* repository) {
    git_signature* signature = nullptr;
    if (git_signature_default(&signature, repository) == 0)
        return Signature(signature);
    // Reached when git has no usable user.name and user.email. libgit2 refuses a signature with an
    // empty name, so the last fallbacks are fixed words: login "operator" on host "bench" gives
    // operator@bench, and with neither known it is user@localhost.
    QByteArray login = LoginName();
    if (login.isEmpty())
        login = qgetenv("USER");
    if (login.isEmpty())
        login = "user";
    QByteArray host = QSysInfo::machineHostName().toUtf8();
    if (host.isEmpty())
        host = "localhost";
    const QByteArray email = login + '@' + host;
    if (git_signature_now(&signature, login.constData(), email.constData()) < 0)
        return Failure{GitError()};
    return Signature(signature);
}

Result<Located> Locate(const QString& file) {
    InitGit();
    const QFileInfo info(file);
    // Only the folder is resolved and has to exist. The file may still be missing, and if it is a
    // link it keeps its own name.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return Failure{QStringLiteral("%1: the folder %2 does not exist")
                           .arg(file, QDir::toNativeSeparators(info.absolutePath()))};
    git_repository* repository = nullptr;
    // Flags of 0 let libgit2 search upwards, so a file in a subfolder finds the book above it.
    if (git_repository_open_ext(&repository, GitPath(folder).constData(), 0, nullptr) < 0)
        return Failure{QStringLiteral("%1 is not in a site book (a git repository): %2")
                           .arg(file, GitError())};
    Located located{Repository(repository), {}};
    const char* workdir = git_repository_workdir(repository);
    if (!workdir)
        return Failure{
            QStringLiteral("%1 lies in a repository without files (a bare one)").arg(file)};
    // The top is resolved like the folder was; with links resolved on one side only, the relative
    // path could climb out through "..". For the top /srv/book and the file
    // /srv/book/sites/north.ini the path is "sites/north.ini".
    const QString top = QFileInfo(FromGitPath(workdir)).canonicalFilePath();
    located.path = QDir(top).relativeFilePath(folder + u'/' + info.fileName()).toUtf8();
    return located;
}

} // namespace qn520::book
