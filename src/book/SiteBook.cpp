#include "SiteBook.h"

#include "config/ConfigFile.h"
#include "config/FileAccess.h"
#include "config/IniFile.h"
#include "config/TimeNotation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <git2.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace qn520 {
namespace {

// The file in the repository's folder that two programs recording at once take in turn. While
// a recording runs it holds a mark; a mark found by the next recording means the last one was
// killed, and lock files of git's it may have left are removed.
const char kLockName[] = "qn520-book.lock";
constexpr int kLockPollMs = 20;

void InitGit() {
    static std::once_flag once;
    std::call_once(once, [] {
        git_libgit2_init();
        // A version is on the disk before the tool says it is recorded.
        git_libgit2_opts(GIT_OPT_ENABLE_FSYNC_GITDIR, 1);
        // libgit2 runs no hooks and no programs a repository's settings name, so a book in a
        // folder of another user (a shared folder) is read as it stands.
        git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, 0);
    });
}

QString GitError() {
    const git_error* error = git_error_last();
    return error && error->message ? QString::fromUtf8(error->message)
                                   : QStringLiteral("unknown error");
}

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

std::shared_ptr<git_repository> Share(git_repository* repository) {
    return std::shared_ptr<git_repository>(repository, git_repository_free);
}

QString Hex(const git_oid& id) {
    char text[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(text, sizeof text, &id);
    return QString::fromLatin1(text);
}

// The last commit, or nullptr when the repository has none yet.
Result<Commit> HeadCommit(git_repository* repository) {
    git_oid id;
    const int found = git_reference_name_to_id(&id, repository, "HEAD");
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
    if (!commit || git_commit_tree(&tree, commit) < 0)
        return Tree();
    return Tree(tree);
}

// The id of the file at path in a commit; nullopt when the commit has no such file.
std::optional<git_oid> EntryId(const git_commit* commit, const QByteArray& path) {
    const Tree tree = TreeOf(commit);
    if (!tree)
        return std::nullopt;
    git_tree_entry* entry = nullptr;
    if (git_tree_entry_bypath(&entry, tree.get(), path.constData()) < 0)
        return std::nullopt;
    const TreeEntry owned(entry);
    if (git_tree_entry_type(entry) != GIT_OBJECT_BLOB)
        return std::nullopt;
    return *git_tree_entry_id(entry);
}

Result<QByteArray> BlobBytes(git_repository* repository, const git_oid& id) {
    git_blob* blob = nullptr;
    if (git_blob_lookup(&blob, repository, &id) < 0)
        return Failure{GitError()};
    const Blob owned(blob);
    return QByteArray(static_cast<const char*>(git_blob_rawcontent(blob)),
                      qsizetype(git_blob_rawsize(blob)));
}

// A configuration as "Load from File" reads a file's bytes into a window that has just
// started.
Configuration ReadFile(const IniFile& file) {
    Configuration configuration = Configuration::Blank();
    ReadConfiguration(file, configuration.settings, configuration.zones, configuration.devices,
                      TimeNotation::FromSystem());
    return configuration;
}

Configuration ReadBytes(QByteArrayView bytes) {
    return ReadFile(IniFile::FromBytes(bytes));
}

// The user's git identity, else the login name at the host name.
Result<Signature> Author(git_repository* repository) {
    git_signature* signature = nullptr;
    if (git_signature_default(&signature, repository) == 0)
        return Signature(signature);
    QByteArray login;
    if (const passwd* user = ::getpwuid(::getuid()))
        login = user->pw_name;
    if (login.isEmpty())
        login = qgetenv("USER");
    if (login.isEmpty())
        login = "user";
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0])
        std::snprintf(host, sizeof host, "localhost");
    const QByteArray email = login + '@' + host;
    if (git_signature_now(&signature, login.constData(), email.constData()) < 0)
        return Failure{GitError()};
    return Signature(signature);
}

BookVersion VersionOf(const git_commit* commit) {
    BookVersion version;
    version.id = Hex(*git_commit_id(commit));
    version.shortId = version.id.left(7);
    const git_signature* author = git_commit_author(commit);
    version.author = QString::fromUtf8(author->name);
    version.email = QString::fromUtf8(author->email);
    version.when = QDateTime::fromSecsSinceEpoch(author->when.time, Qt::OffsetFromUTC,
                                                 author->when.offset * 60);
    version.message = QString::fromUtf8(git_commit_message(commit));
    version.summary = version.message.section(u'\n', 0, 0).trimmed();
    return version;
}

// Every commit reachable from HEAD that changes the file at path, newest first: one whose file
// differs from that of each of its parents (or, without parents, that has the file).
Result<QList<BookVersion>> Versions(git_repository* repository, const QByteArray& path) {
    QList<BookVersion> versions;
    const Result<Commit> head = HeadCommit(repository);
    if (!head)
        return head.failure();
    if (!*head)
        return versions;
    git_revwalk* walk = nullptr;
    if (git_revwalk_new(&walk, repository) < 0)
        return Failure{GitError()};
    const RevWalk ownedWalk(walk);
    // Children before parents also when versions share a second.
    git_revwalk_sorting(walk, GIT_SORT_TOPOLOGICAL | GIT_SORT_TIME);
    if (git_revwalk_push(walk, git_commit_id(head->get())) < 0)
        return Failure{GitError()};
    git_oid id;
    while (git_revwalk_next(&id, walk) == 0) {
        git_commit* commit = nullptr;
        if (git_commit_lookup(&commit, repository, &id) < 0)
            return Failure{GitError()};
        const Commit owned(commit);
        const std::optional<git_oid> mine = EntryId(commit, path);
        const unsigned parents = git_commit_parentcount(commit);
        bool changes = parents == 0 ? mine.has_value() : true;
        for (unsigned p = 0; p < parents && changes; ++p) {
            git_commit* parent = nullptr;
            if (git_commit_parent(&parent, commit, p) < 0)
                return Failure{GitError()};
            const Commit ownedParent(parent);
            const std::optional<git_oid> theirs = EntryId(parent, path);
            if (mine.has_value() == theirs.has_value() &&
                (!mine || git_oid_equal(&*mine, &*theirs)))
                changes = false;
        }
        if (changes)
            versions.append(VersionOf(commit));
    }
    return versions;
}

// The repository the folder lies in, and the path of file in it ("sites/north.ini").
struct Located {
    Repository repository;
    QByteArray path;
};

Result<Located> Locate(const QString& file) {
    InitGit();
    const QFileInfo info(file);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return Failure{
            QStringLiteral("%1: the folder %2 does not exist").arg(file, info.absolutePath())};
    git_repository* repository = nullptr;
    if (git_repository_open_ext(&repository, QFile::encodeName(folder).constData(), 0, nullptr) < 0)
        return Failure{QStringLiteral("%1 is not in a site book (a git repository): %2")
                           .arg(file, GitError())};
    Located located{Repository(repository), {}};
    const char* workdir = git_repository_workdir(repository);
    if (!workdir)
        return Failure{
            QStringLiteral("%1 lies in a repository without files (a bare one)").arg(file)};
    const QString top = QFileInfo(QFile::decodeName(workdir)).canonicalFilePath();
    located.path = QDir(top).relativeFilePath(folder + u'/' + info.fileName()).toUtf8();
    return located;
}

// Holds the book's recording lock from construction to destruction.
class RecordingLock {
public:
    ~RecordingLock() {
        if (fd_ >= 0) {
            // Emptied so that no stale mark is read; should that fail, the mark only names an
            // owner that has gone, which the next recording takes as free.
            if (marked_) {
                [[maybe_unused]] const int emptied = ::ftruncate(fd_, 0);
            }
            ::close(fd_); // releases the lock
        }
    }

    Result<> Take(git_repository* repository, const QString& folder, int waitMs) {
        const QByteArray gitDir = git_repository_path(repository);
        const QByteArray path = gitDir + kLockName;
        fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0)
            return Failure{QStringLiteral("The site book %1 cannot be written: %2")
                               .arg(folder, QString::fromLocal8Bit(std::strerror(errno))),
                           errno};
        QElapsedTimer waited;
        waited.start();
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                return Failure{QStringLiteral("The site book %1 cannot be locked: %2")
                                   .arg(folder, QString::fromLocal8Bit(std::strerror(errno))),
                               errno};
            if (waited.elapsed() >= waitMs)
                return Failure{QStringLiteral("The site book %1 is busy: another program has "
                                              "been recording into it for %2 s. Try again "
                                              "when it has finished.")
                                   .arg(folder)
                                   .arg(waitMs / 1000.0),
                               EWOULDBLOCK};
            QThread::msleep(kLockPollMs);
        }
        struct stat mark {};
        if (::fstat(fd_, &mark) == 0 && mark.st_size > 0)
            RemoveLeftLocks(repository, gitDir, mark.st_mtim.tv_sec);
        if (::ftruncate(fd_, 0) != 0 || ::write(fd_, "recording\n", 10) != 10)
            return Failure{QStringLiteral("The site book %1 cannot be written: %2")
                               .arg(folder, QString::fromLocal8Bit(std::strerror(errno))),
                           errno};
        marked_ = true;
        return {};
    }

private:
    // The lock files of the index and of the branch a killed recording may have left: those
    // made since its mark, and no later than a recording takes.
    static void RemoveLeftLocks(git_repository* repository, const QByteArray& gitDir,
                                time_t markSeconds) {
        QList<QByteArray> locks{gitDir + "index.lock", gitDir + "HEAD.lock"};
        git_reference* head = nullptr;
        if (git_reference_lookup(&head, repository, "HEAD") == 0) {
            const Reference owned(head);
            if (const char* target = git_reference_symbolic_target(head))
                locks.append(gitDir + target + ".lock");
        }
        for (const QByteArray& lock : locks) {
            struct stat left {};
            if (::stat(lock.constData(), &left) == 0 && left.st_mtim.tv_sec >= markSeconds - 1 &&
                left.st_mtim.tv_sec <= markSeconds + 60)
                ::unlink(lock.constData());
        }
    }

    int fd_ = -1;
    bool marked_ = false;
};

// The file holds bytes: rewritten when it holds anything else.
Result<> KeepFile(const QString& path, const QByteArray& bytes) {
    const Result<QByteArray> held = ReadWholeFile(path);
    if (held && *held == bytes)
        return {};
    if (const Result<> written = ReplaceFileContent(path, bytes); !written)
        return Failure{QStringLiteral("Unable to write to %1: %2").arg(path, written.message()),
                       written.code()};
    return {};
}

// git's index holds the file as the blob id: written when it holds anything else.
Result<> KeepIndexEntry(git_repository* repository, const QByteArray& path, const git_oid& id,
                        const QByteArray& bytes) {
    git_index* index = nullptr;
    if (git_repository_index(&index, repository) < 0 || !index)
        return Failure{GitError()};
    const Index owned(index);
    if (git_index_read(index, 1) < 0)
        return Failure{GitError()};
    const git_index_entry* held = git_index_get_bypath(index, path.constData(), 0);
    if (held && git_oid_equal(&held->id, &id) && !git_index_has_conflicts(index))
        return {};
    git_index_entry entry{};
    entry.mode = GIT_FILEMODE_BLOB;
    entry.path = path.constData();
    if (git_index_add_from_buffer(index, &entry, bytes.constData(), size_t(bytes.size())) < 0 ||
        git_index_write(index) < 0)
        return Failure{QStringLiteral("git's index of the book was not brought up to date: %1")
                           .arg(GitError())};
    return {};
}

QString MessageOf(const QString& whatHappened, const QList<Difference>& differences) {
    QString message = whatHappened.trimmed() + u'\n';
    if (!differences.isEmpty()) {
        message += u'\n';
        for (const Difference& difference : differences)
            message += DifferenceLine(difference) + u'\n';
    }
    return message;
}

} // namespace

QString BookNameProblem(const QString& name) {
    if (name.trimmed().isEmpty())
        return QStringLiteral("A controller's name may not be empty.");
    if (name.startsWith(u'.'))
        return QStringLiteral("A controller's name may not start with a dot: \"%1\"").arg(name);
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("A controller's name may not hold a folder separator or a "
                                  "control character: \"%1\"")
                .arg(name);
    return {};
}

QString StationOnPort(int station, const QString& port, const QString& adapterName) {
    QString text = QStringLiteral("station %1 on %2").arg(station).arg(port);
    if (!adapterName.isEmpty())
        text += QStringLiteral(" (%1)").arg(adapterName);
    return text;
}

Result<SiteBook> SiteBook::Open(const QString& folder) {
    InitGit();
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    if (!QDir().mkpath(absolute))
        return Failure{QStringLiteral("The site book %1 cannot be made: the folder cannot be "
                                      "created")
                           .arg(folder)};
    const QByteArray path = QFile::encodeName(absolute);
    git_repository* repository = nullptr;
    const int opened = git_repository_open_ext(&repository, path.constData(),
                                               GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr);
    if (opened == GIT_ENOTFOUND) {
        if (git_repository_init(&repository, path.constData(), 0) < 0)
            return Failure{
                QStringLiteral("The site book %1 cannot be made: %2").arg(folder, GitError())};
    } else if (opened < 0) {
        return Failure{
            QStringLiteral("The site book %1 cannot be opened: %2").arg(folder, GitError())};
    }
    if (git_repository_is_bare(repository)) {
        git_repository_free(repository);
        return Failure{QStringLiteral("The site book %1 is a bare repository: clone it and use "
                                      "the clone")
                           .arg(folder)};
    }
    return SiteBook(absolute, Share(repository));
}

QString SiteBook::FilePath(const QString& name) const {
    return folder_ + u'/' + name + QStringLiteral(".ini");
}

QStringList SiteBook::Names() const {
    QStringList names;
    if (const Result<Commit> head = HeadCommit(repository_.get()); head && *head) {
        const Tree tree = TreeOf(head->get());
        for (size_t i = 0; tree && i < git_tree_entrycount(tree.get()); ++i) {
            const git_tree_entry* entry = git_tree_entry_byindex(tree.get(), i);
            const QString file = QString::fromUtf8(git_tree_entry_name(entry));
            if (git_tree_entry_type(entry) == GIT_OBJECT_BLOB &&
                file.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive))
                names.append(file.chopped(4));
        }
    }
    for (const QFileInfo& file :
         QDir(folder_).entryInfoList({QStringLiteral("*.ini")}, QDir::Files))
        if (!names.contains(file.completeBaseName()))
            names.append(file.completeBaseName());
    names.sort(Qt::CaseInsensitive);
    return names;
}

Result<Recorded> SiteBook::Record(const QString& name, const Configuration& configuration,
                                  const QString& whatHappened, int lockWaitMs) {
    if (const QString problem = BookNameProblem(name); !problem.isEmpty())
        return Failure{problem, EINVAL};
    git_repository* repository = repository_.get();
    RecordingLock lock;
    if (const Result<> taken = lock.Take(repository, folder_, lockWaitMs); !taken)
        return taken.failure();
    auto failed = [&](const QString& why) {
        return Failure{
            QStringLiteral("%1 was not recorded in the site book %2: %3").arg(name, folder_, why)};
    };

    if (git_repository_state(repository) != GIT_REPOSITORY_STATE_NONE)
        return failed(QStringLiteral("git is in the middle of a merge or another operation in "
                                     "the book; finish it (git commit, or git merge --abort) "
                                     "and record again"));
    const QByteArray fileName = (name + QStringLiteral(".ini")).toUtf8();
    const Result<Commit> head = HeadCommit(repository);
    if (!head)
        return failed(head.message());
    Recorded result;
    // The new version as its file will read back, compared with the last version as its file
    // reads: a time written under other settings, or other line ends, is no change.
    IniFile written;
    WriteConfiguration(written, configuration.settings, configuration.zones, configuration.devices,
                       TimeNotation::FromSystem());
    const Configuration fresh = ReadBytes(written.ToBytes());
    if (const std::optional<git_oid> last = EntryId(head->get(), fileName)) {
        const Result<QByteArray> bytes = BlobBytes(repository, *last);
        if (!bytes)
            return failed(bytes.message());
        result.differences = CompareConfigurations(ReadBytes(*bytes), fresh);
        if (result.differences.isEmpty()) {
            result.id = Hex(*git_commit_id(head->get()));
            // A recording killed before its commit may have left a newer file, or one killed
            // after it an old index: both are brought back to the last version.
            if (const Result<> kept = KeepFile(FilePath(name), *bytes); !kept)
                return failed(kept.message());
            if (const Result<> indexed = KeepIndexEntry(repository, fileName, *last, *bytes);
                !indexed)
                return failed(indexed.message());
            return result;
        }
    } else {
        result.first = true;
    }

    const QString path = FilePath(name);
    if (const Result<> saved =
            SaveNewConfiguration(path, configuration.settings, configuration.zones,
                                 configuration.devices, TimeNotation::FromSystem());
        !saved)
        return failed(saved.message());
    const Result<QByteArray> bytes = ReadWholeFile(path);
    if (!bytes)
        return failed(bytes.message());

    git_oid blobId, treeId, commitId;
    if (git_blob_create_from_buffer(&blobId, repository, bytes->constData(),
                                    size_t(bytes->size())) < 0)
        return failed(GitError());
    const Tree parentTree = TreeOf(head->get());
    git_treebuilder* builder = nullptr;
    if (git_treebuilder_new(&builder, repository, parentTree.get()) < 0)
        return failed(GitError());
    const TreeBuilder ownedBuilder(builder);
    if (git_treebuilder_insert(nullptr, builder, fileName.constData(), &blobId, GIT_FILEMODE_BLOB) <
            0 ||
        git_treebuilder_write(&treeId, builder) < 0)
        return failed(GitError());
    git_tree* tree = nullptr;
    if (git_tree_lookup(&tree, repository, &treeId) < 0)
        return failed(GitError());
    const Tree ownedTree(tree);
    const Result<Signature> author = Author(repository);
    if (!author)
        return failed(author.message());
    const QByteArray message = MessageOf(whatHappened, result.differences).toUtf8();
    const git_commit* parents[] = {head->get()};
    if (git_commit_create(&commitId, repository, "HEAD", author->get(), author->get(), nullptr,
                          message.constData(), tree, *head ? 1 : 0, parents) < 0)
        return failed(GitError());
    result.recorded = true;
    result.id = Hex(commitId);

    // The index follows, so that git sees the folder as clean.
    if (const Result<> indexed = KeepIndexEntry(repository, fileName, blobId, *bytes); !indexed)
        return failed(QStringLiteral("version %1 is recorded, but %2")
                          .arg(result.id.left(7), indexed.message()));
    return result;
}

Result<QList<BookVersion>> SiteBook::History(const QString& name) const {
    return Versions(repository_.get(), (name + QStringLiteral(".ini")).toUtf8());
}

Result<Configuration> SiteBook::Version(const QString& name, const QString& revision) const {
    return ReadConfigurationVersion(FilePath(name) + u'@' + revision);
}

namespace {

// A revision that names no version of the book, in the tool's words: one counted back from
// another (HEAD~3, HEAD^) goes back further than the book does; any other is no id the
// book's history shows.
QString NoSuchVersionText(const QString& path, const QString& revision) {
    if (revision.contains(u'~') || revision.contains(u'^'))
        return QStringLiteral("%1: the book has no version \"%2\": it does not go back that "
                              "far")
            .arg(path, revision);
    return QStringLiteral("%1: the book has no version \"%2\": give a version's id as the "
                          "file's history lists it, or HEAD for the last")
        .arg(path, revision);
}

} // namespace

FileVersion SplitFileVersion(const QString& argument) {
    const qsizetype at = argument.lastIndexOf(u'@');
    if (at <= 0 || at + 1 == argument.size() || QFileInfo::exists(argument))
        return {argument, {}};
    return {argument.left(at), argument.mid(at + 1)};
}

Result<QByteArray> FileBytesAt(const QString& path, const QString& revision) {
    Result<Located> located = Locate(path);
    if (!located)
        return located.failure();
    git_repository* repository = located->repository.get();
    git_object* object = nullptr;
    const QByteArray revisionText = revision.toUtf8();
    if (git_revparse_single(&object, repository, revisionText.constData()) < 0)
        return Failure{NoSuchVersionText(path, revision)};
    const Object owned(object);
    git_object* peeled = nullptr;
    if (git_object_peel(&peeled, object, GIT_OBJECT_COMMIT) < 0)
        return Failure{NoSuchVersionText(path, revision)};
    const Commit commit(reinterpret_cast<git_commit*>(peeled));
    const std::optional<git_oid> id = EntryId(commit.get(), located->path);
    if (!id)
        return Failure{QStringLiteral("%1: version %2 holds no such file").arg(path, revision),
                       ENOENT};
    return BlobBytes(repository, *id);
}

Result<QList<BookVersion>> FileHistory(const QString& path) {
    Result<Located> located = Locate(path);
    if (!located)
        return located.failure();
    return Versions(located->repository.get(), located->path);
}

Result<Configuration> ReadConfigurationVersion(const QString& argument) {
    const FileVersion version = SplitFileVersion(argument);
    if (version.revision.isEmpty()) {
        const Result<IniFile> file = ReadConfigurationIni(version.path);
        if (!file)
            return file.failure();
        return ReadFile(*file);
    }
    const Result<QByteArray> bytes = FileBytesAt(version.path, version.revision);
    if (!bytes)
        return Failure{QStringLiteral("Cannot read %1: %2").arg(argument, bytes.message()),
                       bytes.code()};
    const IniFile file = IniFile::FromBytes(*bytes);
    if (!HoldsConfiguration(file))
        return Failure{argument + QStringLiteral(" is not a QN520 configuration file"), EINVAL};
    return ReadFile(file);
}

} // namespace qn520
