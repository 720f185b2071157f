#include "SiteBook.h"

#include "BookSystem.h"
#include "config/ConfigFile.h"
#include "config/FileAccess.h"
#include "config/IniFile.h"
#include "config/TimeNotation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <git2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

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

// Holds the book's recording lock from construction to destruction. Its mark names, one a
// line, the files the recording is about to change, so that the next recording knows what a
// killed one may have left half-done.
class RecordingLock {
public:
    ~RecordingLock() {
        // Emptied so that no stale mark is read; should that fail, the mark only names an
        // owner that has gone, which the next recording takes as free. The lock ends with the
        // file's closing.
        if (marked_ && !kept_) [[maybe_unused]]
            const Result<> emptied = file_.Mark({});
    }

    // Takes the lock. When the last recording was killed, left gets the files it named.
    Result<> Take(git_repository* repository, const QString& folder, int waitMs,
                  QStringList& left) {
        const QByteArray gitDir = git_repository_path(repository);
        const QByteArray path = gitDir + kLockName;
        if (const Result<> opened = file_.Open(path); !opened)
            return Failure{QStringLiteral("The site book %1 cannot be written: %2")
                               .arg(folder, opened.message()),
                           opened.code()};
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const Result<bool> taken = file_.TryLock();
            if (!taken)
                return Failure{QStringLiteral("The site book %1 cannot be locked: %2")
                                   .arg(folder, taken.message()),
                               taken.code()};
            if (*taken)
                break;
            if (waited.elapsed() >= waitMs)
                return Failure{QStringLiteral("The site book %1 is busy: another program has "
                                              "been recording into it for %2 s. Try again "
                                              "when it has finished.")
                                   .arg(folder)
                                   .arg(waitMs / 1000.0),
                               EWOULDBLOCK};
            QThread::msleep(kLockPollMs);
        }
        const QFileInfo mark(QFile::decodeName(path));
        if (mark.size() > 0) {
            RemoveLeftLocks(repository, gitDir, mark.lastModified().toSecsSinceEpoch());
            const Result<QByteArray> content = file_.Content(1 << 16);
            const QByteArray held = content ? *content : QByteArray();
            const QList<QByteArray> lines = held.split('\n');
            for (qsizetype i = 1; i < lines.size(); ++i)
                if (!lines[i].isEmpty() && !left.contains(QString::fromUtf8(lines[i])))
                    left.append(QString::fromUtf8(lines[i]));
        }
        // Until they are put right, the files left half-done stay named.
        files_ = left;
        if (const Result<> marked = WriteMark(); !marked)
            return Failure{QStringLiteral("The site book %1 cannot be written: %2")
                               .arg(folder, marked.message()),
                           marked.code()};
        marked_ = true;
        return {};
    }

    // Names a file the recording is about to change, before it is changed.
    Result<> Touching(const QString& file) {
        files_.append(file);
        if (const Result<> marked = WriteMark(); !marked)
            return Failure{QStringLiteral("the mark of the recording cannot be written: %1")
                               .arg(marked.message()),
                           marked.code()};
        return {};
    }

    // The files named so far are as the last version holds them.
    void Clear() {
        files_.clear();
        [[maybe_unused]] const Result<> marked = WriteMark();
    }

    // The mark stays when the lock is released, so that the next recording puts right what
    // this one could not finish.
    void Keep() { kept_ = true; }

private:
    Result<> WriteMark() {
        QByteArray text = "recording\n";
        for (const QString& file : files_)
            text += file.toUtf8() + '\n';
        return file_.Mark(text);
    }

    // The lock files of the index and of the branch a killed recording may have left: those
    // made since its mark, and no later than a recording takes.
    static void RemoveLeftLocks(git_repository* repository, const QByteArray& gitDir,
                                qint64 markSeconds) {
        QList<QByteArray> locks{gitDir + "index.lock", gitDir + "HEAD.lock"};
        git_reference* head = nullptr;
        if (git_reference_lookup(&head, repository, "HEAD") == 0) {
            const Reference owned(head);
            if (const char* target = git_reference_symbolic_target(head))
                locks.append(gitDir + target + ".lock");
        }
        for (const QByteArray& lock : locks) {
            const QFileInfo left(QFile::decodeName(lock));
            const qint64 leftSeconds = left.lastModified().toSecsSinceEpoch();
            if (left.exists() && leftSeconds >= markSeconds - 1 && leftSeconds <= markSeconds + 60)
                QFile::remove(left.filePath());
        }
    }

    FileLock file_;
    bool marked_ = false;
    bool kept_ = false;
    QStringList files_;
};

// git's own lock of its index, held from before the first file is written until the index is
// brought up to date, so that a git program working in the book at the same time (or a lock
// file it left) stops the recording before anything is changed, not half-way.
class IndexLock {
public:
    ~IndexLock() { Release(); }

    Result<> Take(git_repository* repository) {
        path_ = QFile::decodeName(git_repository_path(repository)) + QStringLiteral("index.lock");
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(path_) || QFileInfo(path_).isSymLink())
                return Failure{QStringLiteral("git's index of the book is locked (%1 exists): a "
                                              "git program is working in the book, or one was "
                                              "stopped before it finished. Wait for it to "
                                              "finish or, when none runs, remove %1; then "
                                              "record again")
                                   .arg(path_),
                               EEXIST};
            return Failure{QStringLiteral("git's index of the book cannot be locked: %1")
                               .arg(file.errorString()),
                           EACCES};
        }
        file.close();
        held_ = true;
        return {};
    }

    // libgit2 takes the lock itself to write the index.
    void Release() {
        if (held_)
            QFile::remove(path_);
        held_ = false;
    }

private:
    QString path_;
    bool held_ = false;
};

// The file holds bytes: rewritten when it holds anything else (true).
Result<bool> KeepFile(const QString& path, const QByteArray& bytes) {
    const Result<QByteArray> held = ReadWholeFile(path);
    if (held && *held == bytes)
        return false;
    if (const Result<> written = ReplaceFileContent(path, bytes); !written)
        return Failure{QStringLiteral("Unable to write to %1: %2").arg(path, written.message()),
                       written.code()};
    return true;
}

// git's index of the repository as it stands on the disk.
Result<Index> ReadIndex(git_repository* repository) {
    git_index* index = nullptr;
    if (git_repository_index(&index, repository) < 0 || !index)
        return Failure{GitError()};
    Index owned(index);
    if (git_index_read(index, 1) < 0)
        return Failure{GitError()};
    return owned;
}

Failure IndexNotWritten() {
    return Failure{
        QStringLiteral("git's index of the book was not brought up to date: %1").arg(GitError())};
}

// git's index holds the file as the blob id: written when it holds anything else, or when the
// file was rewritten, whose size git would otherwise take for a change without looking.
Result<> KeepIndexEntry(git_repository* repository, const QByteArray& path, const git_oid& id,
                        const QByteArray& bytes, bool rewritten = false) {
    const Result<Index> index = ReadIndex(repository);
    if (!index)
        return index.failure();
    const git_index_entry* held = git_index_get_bypath(index->get(), path.constData(), 0);
    if (held && git_oid_equal(&held->id, &id) && !git_index_has_conflicts(index->get()) &&
        !rewritten)
        return {};
    git_index_entry entry{};
    entry.mode = GIT_FILEMODE_BLOB;
    entry.path = path.constData();
    if (git_index_add_from_buffer(index->get(), &entry, bytes.constData(), size_t(bytes.size())) <
            0 ||
        git_index_write(index->get()) < 0)
        return IndexNotWritten();
    return {};
}

// git's index holds no file at path: the entry is removed when it has one.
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

// Whether the file at path is missing, or a file of its own: no symbolic link (which would
// have the book write outside its folder), no other kind of file, no file with other names
// (hard links, which a write in place would change too). Empty when it may be written, else
// why not.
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

// A file of the book as the last version holds it: its content, or nullopt when it has none.
struct LastFile {
    std::optional<git_oid> id;
    QByteArray bytes;
};

Result<LastFile> LastFileOf(git_repository* repository, const git_commit* head,
                            const QByteArray& path) {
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

// Puts a file that a recording had begun to change back as the last version holds it: its
// content, and also git's index when index is set; a file the last version lacks is removed.
// A file that is no longer a plain one is left alone.
Result<> PutBack(git_repository* repository, const git_commit* head, const QString& folder,
                 const QString& fileName, bool index) {
    const QString path = folder + u'/' + fileName;
    if (!NotPlainFile(path, fileName).isEmpty())
        return {};
    const QByteArray gitPath = fileName.toUtf8();
    const Result<LastFile> last = LastFileOf(repository, head, gitPath);
    if (!last)
        return last.failure();
    // Written even when it holds the bytes already: the write removes the temporary files a
    // killed write of the file left beside it.
    if (const Result<> written = ReplaceFileContent(path, last->bytes); !written)
        return Failure{QStringLiteral("Unable to write to %1: %2").arg(path, written.message()),
                       written.code()};
    if (!last->id) {
        if (QFile file(path); KindOf(path).exists && !file.remove())
            return Failure{QStringLiteral("%1 cannot be removed: %2").arg(path, file.errorString()),
                           EACCES};
        return index ? DropIndexEntry(repository, gitPath) : Result<>();
    }
    return index ? KeepIndexEntry(repository, gitPath, *last->id, last->bytes, true) : Result<>();
}

// Refuses to record over work of a person's that git does not hold yet: a file that differs
// from the last version, one that was never committed, or changes to it in git's index. A
// missing file is no work: the last version holds it; nor is a file that holds the bytes about
// to be recorded (the configuration saved there by hand).
QString UncommittedChanges(git_repository* repository, const LastFile& last, const QString& path,
                           const QString& fileName, const QByteArray& recording = {}) {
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
        if (git_repository_hashfile(&seen, repository, QFile::encodeName(path).constData(),
                                    GIT_OBJECT_BLOB, gitPath.constData()) < 0 ||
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

// The lines of .gitattributes that keep every configuration file of the book as the tool
// writes it: byte for byte (no line ends converted, whatever the user's settings or an earlier
// line say), and never merged line by line, so that two versions of one controller always
// meet as a conflict and one of them is chosen, never a mix of both.
const char kAttributesName[] = ".gitattributes";
const QByteArray kAttributesComment =
    "# Controllers' configuration files are kept byte for byte as written (CR LF), and two\n"
    "# versions of one controller are never merged line by line: they conflict.\n";
const QByteArray kAttributesRule = "*.[iI][nN][iI] -text -merge";

// The rule is the file's last, so that no earlier line changes what it says.
bool EndsWithRule(const QByteArray& attributes) {
    const QList<QByteArray> lines = attributes.split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QByteArray rule = line->trimmed();
        if (!rule.isEmpty() && !rule.startsWith('#'))
            return rule == kAttributesRule;
    }
    return false;
}

// The file with the rule at its end, and the user's own lines as they were.
QByteArray WithRule(const QByteArray& attributes) {
    const QList<QByteArray> ours = kAttributesComment.split('\n') + QList{kAttributesRule};
    QList<QByteArray> lines = attributes.split('\n');
    lines.removeIf([&](const QByteArray& line) {
        return !line.trimmed().isEmpty() && ours.contains(line.trimmed());
    });
    while (!lines.isEmpty() && lines.constLast().trimmed().isEmpty())
        lines.removeLast();
    QByteArray text = lines.join('\n');
    if (!text.isEmpty())
        text += "\n\n";
    return text + kAttributesComment + kAttributesRule + '\n';
}

// The .gitattributes a recording commits: empty when the last version's is right, or when the
// user has changes of it that are not committed (they are left as they are).
Result<QByteArray> AttributesToCommit(git_repository* repository, const git_commit* head,
                                      const QString& folder) {
    const QString path = folder + u'/' + QString::fromLatin1(kAttributesName);
    if (const QString problem = NotPlainFile(path, QString::fromLatin1(kAttributesName));
        !problem.isEmpty())
        return Failure{problem};
    const Result<LastFile> last = LastFileOf(repository, head, kAttributesName);
    if (!last)
        return last.failure();
    if (last->id && EndsWithRule(last->bytes))
        return QByteArray();
    if (!UncommittedChanges(repository, *last, path, QString::fromLatin1(kAttributesName))
             .isEmpty())
        return QByteArray();
    return WithRule(last->bytes);
}

const char kAttributesMessage[] =
    "Configuration files are kept as written and never merged line by line\n";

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
    auto open = [&] {
        return git_repository_open_ext(&repository, path.constData(), GIT_REPOSITORY_OPEN_NO_SEARCH,
                                       nullptr);
    };
    int opened = open();
    // Two programs that make the book at once take turns through a lock of its folder: the
    // second finds the repository the first made.
    std::optional<FolderLock> folderLock;
    if (opened == GIT_ENOTFOUND) {
        folderLock.emplace(absolute);
        if (folderLock->held())
            opened = open();
    }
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

QString SiteBook::FileName(const QString& name) const {
    const QString exact = name + QStringLiteral(".ini");
    auto isFileOf = [&](const QString& file) {
        return file.size() == exact.size() && file.startsWith(name + u'.') &&
               file.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive);
    };
    QStringList found;
    if (const Result<Commit> head = HeadCommit(repository_.get()); head && *head) {
        const Tree tree = TreeOf(head->get());
        for (size_t i = 0; tree && i < git_tree_entrycount(tree.get()); ++i) {
            const QString file =
                QString::fromUtf8(git_tree_entry_name(git_tree_entry_byindex(tree.get(), i)));
            if (isFileOf(file))
                found.append(file);
        }
    }
    const QDir::Filters every =
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& file : QDir(folder_).entryList(every, QDir::Name))
        if (isFileOf(file))
            found.append(file);
    return found.isEmpty() || found.contains(exact) ? exact : found.constFirst();
}

QString SiteBook::FilePath(const QString& name) const {
    return folder_ + u'/' + FileName(name);
}

QStringList SiteBook::Names() const {
    QStringList names;
    auto add = [&names](const QString& file) {
        const QString name = file.chopped(4);
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    };
    if (const Result<Commit> head = HeadCommit(repository_.get()); head && *head) {
        const Tree tree = TreeOf(head->get());
        for (size_t i = 0; tree && i < git_tree_entrycount(tree.get()); ++i) {
            const git_tree_entry* entry = git_tree_entry_byindex(tree.get(), i);
            const QString file = QString::fromUtf8(git_tree_entry_name(entry));
            if (git_tree_entry_type(entry) == GIT_OBJECT_BLOB &&
                file.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive))
                add(file);
        }
    }
    // The file name filter takes ".ini" in any case.
    for (const QFileInfo& file :
         QDir(folder_).entryInfoList({QStringLiteral("*.ini")}, QDir::Files))
        add(file.fileName());
    names.sort(Qt::CaseInsensitive);
    return names;
}

Result<Recorded> SiteBook::Record(const QString& name, const Configuration& configuration,
                                  const QString& whatHappened, int lockWaitMs) {
    if (const QString problem = BookNameProblem(name); !problem.isEmpty())
        return Failure{problem, EINVAL};
    git_repository* repository = repository_.get();
    auto failed = [&](const QString& why) {
        return Failure{
            QStringLiteral("%1 was not recorded in the site book %2: %3").arg(name, folder_, why)};
    };
    RecordingLock lock;
    QStringList left;
    if (const Result<> taken = lock.Take(repository, folder_, lockWaitMs, left); !taken)
        return taken.failure();

    if (git_repository_state(repository) != GIT_REPOSITORY_STATE_NONE)
        return failed(QStringLiteral("git is in the middle of a merge or another operation in "
                                     "the book; finish it (git commit, or git merge --abort) "
                                     "and record again"));
    const Result<Commit> head = HeadCommit(repository);
    if (!head)
        return failed(head.message());
    // What a killed recording had begun to change goes back to the last version, file and
    // index; a version it committed is the last version.
    for (const QString& file : left)
        if (const Result<> back = PutBack(repository, head->get(), folder_, file, true); !back) {
            lock.Keep();
            return failed(back.message());
        }
    lock.Clear();

    const QString fileName = FileName(name);
    const QByteArray gitPath = fileName.toUtf8();
    const QString path = folder_ + u'/' + fileName;
    if (const QString problem = NotPlainFile(path, fileName); !problem.isEmpty())
        return failed(problem);
    if (const Tree tree = TreeOf(head->get())) {
        git_tree_entry* entry = nullptr;
        if (git_tree_entry_bypath(&entry, tree.get(), gitPath.constData()) == 0) {
            const TreeEntry owned(entry);
            if (git_tree_entry_filemode(entry) != GIT_FILEMODE_BLOB &&
                git_tree_entry_filemode(entry) != GIT_FILEMODE_BLOB_EXECUTABLE)
                return failed(QStringLiteral("%1 is no plain file in the book's last version (a "
                                             "symbolic link or a folder); put the controller's "
                                             "file in its place and commit it, then record "
                                             "again")
                                  .arg(fileName));
        }
    }
    IndexLock indexLock;
    if (const Result<> locked = indexLock.Take(repository); !locked)
        return failed(locked.message());
    const Result<LastFile> last = LastFileOf(repository, head->get(), gitPath);
    if (!last)
        return failed(last.message());
    const Result<QByteArray> content =
        NewConfigurationContent(configuration.settings, configuration.zones, configuration.devices,
                                TimeNotation::FromSystem());
    if (const QString work = UncommittedChanges(repository, *last, path, fileName,
                                                content ? *content : QByteArray());
        !work.isEmpty())
        return failed(work);
    const Result<QByteArray> attributes = AttributesToCommit(repository, head->get(), folder_);
    if (!attributes)
        return failed(attributes.message());

    Recorded result;
    // The new version as its file will read back, compared with the last version as its file
    // reads: a time written under other settings, or other line ends, is no change.
    IniFile written;
    WriteConfiguration(written, configuration.settings, configuration.zones, configuration.devices,
                       TimeNotation::FromSystem());
    const Configuration fresh = ReadBytes(written.ToBytes());
    result.first = !last->id;
    if (last->id)
        result.differences = CompareConfigurations(ReadBytes(last->bytes), fresh);
    const bool changed = result.first || !result.differences.isEmpty();
    if (!changed && attributes->isEmpty()) {
        result.id = Hex(*git_commit_id(head->get()));
        // A file removed from the folder is brought back.
        const Result<bool> kept = KeepFile(path, last->bytes);
        if (!kept)
            return failed(kept.message());
        indexLock.Release();
        if (const Result<> indexed =
                KeepIndexEntry(repository, gitPath, *last->id, last->bytes, *kept);
            !indexed)
            return failed(indexed.message());
        return result;
    }

    // The files this recording writes, each named in the lock's mark before it is changed and
    // put back should the version not be committed.
    struct Written {
        QString fileName;
        QByteArray bytes;
        git_oid id;
    };
    QList<Written> files;
    auto undo = [&](const QString& why) {
        for (const Written& file : files)
            (void)PutBack(repository, head->get(), folder_, file.fileName, false);
        return failed(why);
    };
    auto write = [&](const QString& file, const QByteArray& bytes) -> Result<> {
        if (const Result<> named = lock.Touching(file); !named)
            return named;
        files.append({file, bytes, {}});
        const Result<bool> kept = KeepFile(folder_ + u'/' + file, bytes);
        return kept ? Result<>() : Result<>(kept.failure());
    };
    if (changed) {
        if (!content)
            return failed(content.message());
        if (const Result<> saved = write(fileName, *content); !saved)
            return undo(saved.message());
    }
    if (!attributes->isEmpty())
        if (const Result<> saved = write(QString::fromLatin1(kAttributesName), *attributes); !saved)
            return undo(saved.message());

    const Tree parentTree = TreeOf(head->get());
    git_treebuilder* builder = nullptr;
    if (git_treebuilder_new(&builder, repository, parentTree.get()) < 0)
        return undo(GitError());
    const TreeBuilder ownedBuilder(builder);
    for (Written& file : files) {
        const QByteArray filePath = file.fileName.toUtf8();
        if (git_blob_create_from_buffer(&file.id, repository, file.bytes.constData(),
                                        size_t(file.bytes.size())) < 0 ||
            git_treebuilder_insert(nullptr, builder, filePath.constData(), &file.id,
                                   GIT_FILEMODE_BLOB) < 0)
            return undo(GitError());
    }
    git_oid treeId, commitId;
    if (git_treebuilder_write(&treeId, builder) < 0)
        return undo(GitError());
    git_tree* tree = nullptr;
    if (git_tree_lookup(&tree, repository, &treeId) < 0)
        return undo(GitError());
    const Tree ownedTree(tree);
    const Result<Signature> author = Author(repository);
    if (!author)
        return undo(author.message());
    const QByteArray message = changed ? MessageOf(whatHappened, result.differences).toUtf8()
                                       : QByteArray(kAttributesMessage);
    const git_commit* parents[] = {head->get()};
    if (git_commit_create(&commitId, repository, "HEAD", author->get(), author->get(), nullptr,
                          message.constData(), tree, *head ? 1 : 0, parents) < 0)
        return undo(GitError());
    result.recorded = changed;
    result.id = changed ? Hex(commitId) : Hex(*git_commit_id(head->get()));

    // The index follows, so that git sees the folder as clean.
    indexLock.Release();
    for (const Written& file : files)
        if (const Result<> indexed =
                KeepIndexEntry(repository, file.fileName.toUtf8(), file.id, file.bytes, true);
            !indexed) {
            // The next recording brings the index to this version.
            lock.Keep();
            return failed(QStringLiteral("version %1 is recorded, but %2")
                              .arg(Hex(commitId).left(7), indexed.message()));
        }
    if (!changed) {
        // The file as the last version holds it, which the new attributes compare byte for
        // byte (git may have stored it with other line ends).
        const Result<bool> kept = KeepFile(path, last->bytes);
        if (!kept)
            return failed(kept.message());
        if (const Result<> indexed =
                KeepIndexEntry(repository, gitPath, *last->id, last->bytes, *kept);
            !indexed)
            return failed(indexed.message());
    }
    return result;
}

Result<QList<BookVersion>> SiteBook::History(const QString& name) const {
    return Versions(repository_.get(), FileName(name).toUtf8());
}

Result<Configuration> SiteBook::Version(const QString& name, const QString& revision) const {
    const QString path = FilePath(name);
    return ReadConfigurationAt(path + u'@' + revision, path, revision);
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
    if (QFileInfo::exists(argument))
        return {argument, {}};
    // A revision may hold "@" itself ("HEAD@{1}", "@{1}"), and so may a file's name: the file
    // is the first part before an "@" that names an existing configuration file, else the
    // first that names any existing file, else the first that ends in ".ini" (a file of the
    // book's history that the folder no longer holds).
    qsizetype configuration = -1, existing = -1, named = -1;
    for (qsizetype at = argument.indexOf(u'@', 1); at > 0 && at + 1 < argument.size();
         at = argument.indexOf(u'@', at + 1)) {
        const QString path = argument.left(at);
        const bool ini = path.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive);
        const bool file = QFileInfo(path).isFile();
        if (ini && file && configuration < 0)
            configuration = at;
        if (file && existing < 0)
            existing = at;
        if (ini && named < 0)
            named = at;
    }
    const qsizetype at = configuration >= 0 ? configuration
                         : existing >= 0    ? existing
                         : named >= 0       ? named
                                            : argument.indexOf(u'@', 1);
    if (at <= 0 || at + 1 == argument.size())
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
    Result<QByteArray> bytes = BlobBytes(repository, *id);
    if (bytes)
        if (const Result<> whole = RefuseMergeConflict(path + u'@' + revision, *bytes); !whole)
            return whole.failure();
    return bytes;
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
    return ReadConfigurationAt(argument, version.path, version.revision);
}

Result<Configuration> ReadConfigurationAt(const QString& argument, const QString& path,
                                          const QString& revision) {
    const Result<QByteArray> bytes = FileBytesAt(path, revision);
    // A conflict's refusal names the version itself.
    if (!bytes && bytes.code() == EINVAL)
        return bytes.failure();
    if (!bytes)
        return Failure{QStringLiteral("Cannot read %1: %2").arg(argument, bytes.message()),
                       bytes.code()};
    const IniFile file = IniFile::FromBytes(*bytes);
    if (!HoldsConfiguration(file))
        return Failure{argument + QStringLiteral(" is not a QN520 configuration file"), EINVAL};
    return ReadFile(file);
}

} // namespace qn520
