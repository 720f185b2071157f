/*
 * Brings a book, a git repository that keeps its files at the top, level with its remote by
 * comparing both sides with their common ancestor file by file. Sync::Run drives a round: fetch,
 * read the three sides into Entries maps, combine them, write a tree and perhaps a merge commit,
 * push it, and only then move the book's branch and files. When the remote or the book has moved
 * in between, the round starts again from a new fetch. OpenRemote must come before Fetch and Push,
 * which use the address and access it sets, and the recording lock is taken before either.
 */
#include "BookSync.h"

#include "BookAttributes.h"
#include "BookFileChecks.h"
#include "BookFiles.h"
#include "BookGit.h"
#include "BookHistory.h"
#include "BookLocks.h"
#include "BookRemote.h"
#include "BookSystem.h"
#include "config/ConfigFile.h"
#include "config/IniFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <optional>

namespace qn520 {
using namespace book;
namespace {

// Names only the entry that keeps the address in the book's git configuration. Fetch and Push work
// through anonymous remotes made from url_, so refspecs configured under this name play no part in
// a sync.
constexpr char kRemoteName[] = "origin";
// The plus sign lets a tracking reference be overwritten even when the remote's branch was rewound
// or replaced. Run compares these references with the id it combined, so they have to show the
// remote as the last fetch found it.
constexpr char kFetchSpec[] = "+refs/heads/*:refs/remotes/origin/*";
// The merge a sync sends is pushed from this reference, so that the book's branch moves only
// once the remote has it.
constexpr char kSendingRef[] = "refs/qn520-sync/sending";
// The mark of a sync that pushes into a folder, in the lock file there.
constexpr char kPushingMark[] = "qn520 sync pushing";

// Gives the failure the code kSyncRemoteProblem, which sets trouble with the remote or with what
// it holds apart from trouble in the book, reported here with codes such as EINVAL and EBUSY.
Failure RemoteFailure(const QString& message) {
    return Failure{message, kSyncRemoteProblem};
}

// Ignores case, so PUMP.INI is a controller's file as well. Callers that get true cut four
// characters off to obtain the controller's name, which relies on the ending being exactly as long
// as ".ini".
bool IsController(const QString& file) {
    return file.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive);
}

// The blob id stands for the content, so versions are compared without reading them. The mode is
// carried along so that an executable file keeps its mode when WriteTree builds the combined tree.
struct Entry {
    git_oid id;
    git_filemode_t mode = GIT_FILEMODE_BLOB;
};
using Entries = QMap<QString, Entry>;

// Two absent files count as the same, and a present one never equals an absent one. Combine relies
// on this: for a file new on the remote, base and ours are both absent, so it reads as changed on
// the remote only. The mode is not compared.
bool Same(const std::optional<Entry>& a, const std::optional<Entry>& b) {
    return a.has_value() == b.has_value() && (!a || git_oid_equal(&a->id, &b->id));
}

// An empty result means that the side does not have the file, which Combine reads as not yet added
// or as removed, depending on the base.
std::optional<Entry> Find(const Entries& entries, const QString& file) {
    const auto found = entries.constFind(file);
    return found == entries.cend() ? std::nullopt : std::optional<Entry>(*found);
}

// The files at the top of a commit. A book holds files only there: a folder, a link or a
// submodule makes it no site book (and would have the sync write outside the files it knows).
Result<Entries> FilesOf(const git_commit* commit, const QString& whose) {
    Entries entries;
    // A side without versions yields an empty map and not a failure, so a new book, an empty
    // remote and a missing common ancestor all go through the same comparison.
    if (!commit)
        return entries;
    const Tree tree = TreeOf(commit);
    if (!tree)
        return Failure{GitError()};
    for (size_t i = 0; i < git_tree_entrycount(tree.get()); ++i) {
        const git_tree_entry* entry = git_tree_entry_byindex(tree.get(), i);
        const QString name = QString::fromUtf8(git_tree_entry_name(entry));
        const git_filemode_t mode = git_tree_entry_filemode(entry);
        // The name .git is refused in any case as well, since Move writes each name directly below
        // the book's folder, where .git is the repository itself.
        if ((mode != GIT_FILEMODE_BLOB && mode != GIT_FILEMODE_BLOB_EXECUTABLE) ||
            name.compare(QStringLiteral(".git"), Qt::CaseInsensitive) == 0)
            return Failure{QStringLiteral("%1 is no site book: it holds %2, which is no file (a "
                                          "folder, a link or a submodule), and a site book holds "
                                          "only files, one per controller, at its top")
                               .arg(whose, name),
                           EINVAL};
        entries.insert(name, {*git_tree_entry_id(entry), mode});
    }
    return entries;
}

// The remote's files are a site book's: controllers' files, the book's .gitattributes, notes.
QString NotABook(git_repository* repository, const Entries& entries, const QString& remote) {
    // An empty remote is accepted, so that the first sync of a book can fill it.
    if (entries.isEmpty())
        return {};
    bool controllers = false;
    QStringList names;
    for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
        if (!IsController(entry.key()))
            continue;
        controllers = true;
        const QString name = entry.key().chopped(4);
        if (const QString problem = BookNameProblem(name); !problem.isEmpty())
            return QStringLiteral("The remote %1 holds %2, which a site book cannot hold: %3")
                .arg(remote, entry.key(), problem);
        // Compares each controller with those already passed. Pump.ini and PUMP.ini are two
        // entries in a git tree but one file in a Windows folder, where the second written would
        // replace the first.
        for (const QString& other : names)
            if (other.compare(name, Qt::CaseInsensitive) == 0)
                return QStringLiteral("The remote %1 holds %2.ini and %3.ini, names that differ "
                                      "only in case, which a Windows book cannot hold apart")
                    .arg(remote, other, name);
        names.append(name);
    }
    // A remote without controllers still counts as a book when its attributes file ends with the
    // book's rule. When that blob cannot be read, rule stays false and the remote is refused.
    bool rule = false;
    if (const auto attributes = entries.constFind(QString::fromLatin1(kAttributesName));
        attributes != entries.cend())
        if (const Result<QByteArray> bytes = BlobBytes(repository, attributes->id); bytes)
            rule = EndsWithBookRule(*bytes);
    if (controllers || rule)
        return {};
    // The message names at most five files: with seven on the remote it shows the first five, then
    // "...".
    QStringList files = entries.keys();
    if (files.size() > 5)
        files = files.mid(0, 5) << QStringLiteral("...");
    return QStringLiteral("The remote %1 is no site book: it holds no controller's file (NAME.ini) "
                          "but %2. Nothing was combined; give the address of a site book")
        .arg(remote, files.join(QStringLiteral(", ")));
}

// Who recorded a file's last version on one side, and when.
struct Recording {
    // Stays false, with the texts empty and time 0, when the side has no versions at all or none
    // is listed for the file.
    bool found = false;
    QString id;
    QString author;
    QString when; // "Tue 09:12"
    QString port; // "COM3", or empty
    qint64 time = 0;
};

// The port a version's first line names: "COM3" of "Loaded from station 1 on COM3 (FTDI ...)";
// empty when it names none.
QString PortOf(const QString& summary) {
    // For "Loaded from station 1 on COM3 (FTDI ...)" the word station is found at 12, its number
    // starts at 20 and ends before 21, " on " is skipped to 25, and the scan stops at the space at
    // 29. The four characters from 25 are "COM3".
    const qsizetype station = summary.indexOf(QStringLiteral("station "));
    if (station < 0)
        return {};
    qsizetype at = station + 8;
    while (at < summary.size() && summary[at].isDigit())
        ++at;
    if (!QStringView(summary).mid(at).startsWith(QStringLiteral(" on ")))
        return {};
    at += 4;
    qsizetype end = at;
    // The port ends at a space, a semicolon or an opening bracket, or with the text when none of
    // them follows.
    while (end < summary.size() && !QStringView(u" ;(").contains(summary[end]))
        ++end;
    return summary.mid(at, end - at);
}

// Asks Versions for a single version of the file as seen from tip, which lets Combine question the
// remote's history as well as the book's own. An empty list is no failure: the Recording is
// returned with found false.
Result<Recording> LastRecording(git_repository* repository, const git_oid& tip,
                                const QString& file) {
    Recording recording;
    const Result<QList<BookVersion>> versions = Versions(repository, file.toUtf8(), 1, &tip);
    if (!versions)
        return versions.failure();
    if (versions->isEmpty())
        return recording;
    const BookVersion& version = versions->constFirst();
    recording.found = true;
    recording.id = version.id;
    recording.author = version.author;
    recording.when = version.when.toString(QStringLiteral("ddd HH:mm"));
    recording.port = PortOf(version.summary);
    git_oid id;
    git_commit* commit = nullptr;
    // The commit's time is read separately as a number, because Combine needs it to decide which
    // recording is later, while when is only text to show. If the commit cannot be looked up, time
    // stays 0 and this side loses against any later time.
    if (git_oid_fromstr(&id, version.id.toLatin1().constData()) == 0 &&
        git_commit_lookup(&commit, repository, &id) == 0) {
        recording.time = git_commit_time(commit);
        git_commit_free(commit);
    }
    return recording;
}

// Gives a phrase such as "here on Tue 09:12 on COM3", without the second "on" when no port is
// known. There builds its counterpart for the remote's side and names the author, since that
// recording may come from someone else.
QString Here(const Recording& r) {
    QString text = QStringLiteral("here on ") + r.when;
    if (!r.port.isEmpty())
        text += QStringLiteral(" on ") + r.port;
    return text;
}

QString There(const Recording& r) {
    QString text = QStringLiteral("by %1 on %2").arg(r.author, r.when);
    if (!r.port.isEmpty())
        text += QStringLiteral(" on ") + r.port;
    return text;
}

// Takes what stands before the first space; an author without a space comes back whole.
QString FirstName(const Recording& r) {
    return r.author.section(u' ', 0, 0);
}

// Why a controller's file from the remote cannot be made current; empty when it can.
QString MergedLineByLine(git_repository* repository, const QString& file, const git_oid& id) {
    // A version whose bytes cannot be read is treated like a damaged one: the error text becomes
    // the reason, and Combine does not make the version current.
    const Result<QByteArray> bytes = BlobBytes(repository, id);
    if (!bytes)
        return bytes.message();
    Result<> whole = RefuseMergeConflict(file, *bytes);
    // The search for repeated keys runs only when no conflict markers were found, so the reason
    // given is the first one met.
    if (whole)
        whole = RefuseRepeatedKeys(file, IniFile::FromBytes(*bytes));
    if (whole)
        return {};
    // Only the part before the first ": " is kept, because the caller sets it into the middle of
    // its own sentence. Without that separator indexOf gives -1, and left(-1) returns the whole
    // message.
    const QString message = whole.message();
    return message.left(message.indexOf(QStringLiteral(": ")));
}

// The book's files after combining ours with theirs since base, and what happened.
struct Combined {
    // What the combined tree will hold; a file left out of this map is a removed one. Once
    // conflicts has an entry the map is incomplete, as the conflicting file is missing from it, so
    // it may be used only while conflicts is empty. Controllers never land in conflicts, since one
    // side is chosen for them.
    Entries files;
    QList<ControllerSync> controllers;
    QStringList otherFiles;
    QStringList conflicts;
};

// Decides each file by a three-way comparison. A controller's file is taken whole from one side
// and never merged by lines, while other files are merged as text when both sides changed them.
// Either tip may be null for a side without versions. At most new blobs are written to the
// repository; branches and the book's folder are left alone.
Result<Combined> Combine(git_repository* repository, const Entries& base, const Entries& ours,
                         const Entries& theirs, const git_oid* ourTip, const git_oid* theirTip) {
    Combined combined;
    // The union of all three sides, so that a file removed on one side still gets its turn through
    // the base or the other side. Without removing duplicates, a file held by all three would be
    // decided and reported three times.
    QStringList names = base.keys() + ours.keys() + theirs.keys();
    names.sort();
    names.removeDuplicates();
    auto recording = [&](const git_oid* tip, const QString& file) -> Result<Recording> {
        if (!tip)
            return Recording();
        return LastRecording(repository, *tip, file);
    };
    for (const QString& file : names) {
        const std::optional<Entry> b = Find(base, file), o = Find(ours, file),
                                   t = Find(theirs, file);
        std::optional<Entry> result = o;
        // Both sides agree, whatever the base held: the same content is kept without a report, and
        // a file gone on both sides stays out of the result.
        if (Same(o, t)) {
            if (o)
                combined.files.insert(file, *o);
            continue;
        }
        const bool controller = IsController(file);
        const QString name = controller ? file.chopped(4) : file;
        if (!controller) {
            // Since result starts as ours, a change made only here needs no branch of its own.
            // With base 1, ours 1 and theirs 2 the result is theirs; with base 1, ours 2 and
            // theirs 1 neither branch applies and ours stays.
            if (Same(o, b)) {
                result = t;
            } else if (!Same(t, b)) {
                // One side removed the file while the other changed it. There is no text to merge,
                // and unlike for a controller neither side is preferred, so the user has to
                // choose.
                if (!o || !t) {
                    combined.conflicts.append(file);
                    continue;
                }
                // Notes and the attributes are merged as git merges text.
                git_merge_file_result merged{};
                // A file added on both sides has no ancestor; an empty one stands in for it, so
                // what each side wrote counts as added text.
                const Result<QByteArray> ancestor =
                    b ? BlobBytes(repository, b->id) : Result<QByteArray>(QByteArray());
                const Result<QByteArray> mineBytes = BlobBytes(repository, o->id);
                const Result<QByteArray> theirBytes = BlobBytes(repository, t->id);
                if (!ancestor || !mineBytes || !theirBytes)
                    return Failure{GitError()};
                const QByteArray path = file.toUtf8();
                // The input only points at the bytes and the path. The byte arrays and path must
                // therefore stay alive and unchanged until git_merge_file has returned.
                auto input = [&](const QByteArray& bytes) {
                    git_merge_file_input in;
                    git_merge_file_input_init(&in, GIT_MERGE_FILE_INPUT_VERSION);
                    in.ptr = bytes.constData();
                    in.size = size_t(bytes.size());
                    in.path = path.constData();
                    in.mode = GIT_FILEMODE_BLOB;
                    return in;
                };
                const git_merge_file_input inputs[] = {input(*ancestor), input(*mineBytes),
                                                       input(*theirBytes)};
                const int failed =
                    git_merge_file(&merged, &inputs[0], &inputs[1], &inputs[2], nullptr);
                if (failed < 0)
                    return Failure{GitError()};
                // The merged file takes our mode. Its blob has to be created before the merge
                // result is freed, because merged.ptr belongs to that result.
                Entry entry{{}, o->mode};
                const bool clean =
                    merged.automergeable &&
                    git_blob_create_from_buffer(&entry.id, repository, merged.ptr, merged.len) == 0;
                git_merge_file_result_free(&merged);
                if (!clean) {
                    combined.conflicts.append(file);
                    continue;
                }
                result = entry;
            }
            // Reported from the book's point of view: nothing is listed when the result is what
            // the book already has, "came in" when it equals the remote's file, and "combined"
            // when it matches neither.
            if (!Same(result, o))
                combined.otherFiles.append(Same(result, t) ? file + QStringLiteral(": came in")
                                                           : file + QStringLiteral(": combined"));
            if (result)
                combined.files.insert(file, *result);
            continue;
        }

        // Both histories are asked before the case is known, since the texts below name who
        // recorded or removed the file, and the last case also compares the two times.
        const Result<Recording> mine = recording(ourTip, file);
        const Result<Recording> yours = recording(theirTip, file);
        if (!mine)
            return mine.failure();
        if (!yours)
            return yours.failure();
        ControllerSync sync;
        sync.name = name;
        // Turns the remote's version down and puts the result back to ours, undoing a result = t
        // made before the call. When the book has no such file, it stays out of the combined tree.
        // Run then records a merge with the remote's commit as a parent, which keeps the refused
        // version in the history.
        auto refuse = [&](const QString& why) {
            sync.kind = ControllerSync::Kind::Refused;
            sync.oursCurrent = true;
            sync.text = QStringLiteral("%1: the version recorded %2 is not made current: %3 (two "
                                       "versions merged line by line); %4")
                            .arg(name, There(*yours), why,
                                 o ? QStringLiteral("yours stays current")
                                   : QStringLiteral("it stays in the history only"));
            result = o;
        };
        // With base 1, ours 1 and theirs 2, the remote's version is taken. This also covers a
        // controller that is new on the remote, where base and ours are both absent.
        if (Same(o, b)) {
            // Changed on the remote only.
            result = t;
            sync.oursCurrent = false;
            if (!t) {
                sync.kind = ControllerSync::Kind::RemovalCameIn;
                sync.text = QStringLiteral("%1: removed %2").arg(name, There(*yours));
            } else if (const QString why = MergedLineByLine(repository, file, t->id);
                       !why.isEmpty()) {
                refuse(why);
            } else {
                sync.kind = ControllerSync::Kind::CameIn;
                sync.text = QStringLiteral("%1: came in, recorded %2").arg(name, There(*yours));
            }
        } else if (Same(t, b)) {
            // Changed here only.
            sync.oursCurrent = true;
            // The result is already ours here. When we removed the file it is empty, so the file
            // drops out of the combined tree and the removal reaches the remote.
            if (!o) {
                sync.kind = ControllerSync::Kind::RemovalWentOut;
                sync.text = QStringLiteral("%1: removed %2, went out").arg(name, Here(*mine));
            } else {
                sync.kind = ControllerSync::Kind::WentOut;
                sync.text = QStringLiteral("%1: went out, recorded %2").arg(name, Here(*mine));
            }
        } else if (!t) {
            // A recording wins over a removal: the result stays ours although the remote no longer
            // has the file, and the push brings it back there. The next branch does the same the
            // other way round.
            sync.kind = ControllerSync::Kind::RemovedKept;
            sync.oursCurrent = true;
            sync.text = QStringLiteral("%1: removed %2 and recorded %3; the recording is kept and "
                                       "went out")
                            .arg(name, There(*yours), Here(*mine));
        } else if (!o) {
            // The remote's version would return to a book that removed it, so it has to pass the
            // check for damaged files first. If it fails, our removal stands.
            if (const QString why = MergedLineByLine(repository, file, t->id); !why.isEmpty()) {
                refuse(why);
            } else {
                result = t;
                sync.kind = ControllerSync::Kind::RemovedKept;
                sync.oursCurrent = false;
                sync.text = QStringLiteral("%1: removed %2 and recorded %3; the recording is kept "
                                           "and came in")
                                .arg(name, Here(*mine), There(*yours));
            }
        } else {
            // Recorded on both sides: the later recording is current, the other stays in the
            // history. Both sides choose alike, the version's id deciding a tie.
            const bool theirsLater =
                yours->time != mine->time ? yours->time > mine->time : yours->id > mine->id;
            const QString both =
                QStringLiteral("%1: recorded %2 and %3; ").arg(name, Here(*mine), There(*yours));
            // With ours recorded at 1000 and theirs at 1060, theirs is later here; on the other
            // computer the roles are swapped and 1000 > 1060 is false, so that side keeps the same
            // version. Commit times are whole seconds, so ties can occur, and the ids settle them.
            // The check is needed only when the remote's version would become current.
            const QString why = theirsLater ? MergedLineByLine(repository, file, t->id) : QString();
            if (!why.isEmpty()) {
                refuse(why);
            } else {
                sync.kind = ControllerSync::Kind::BothRecorded;
                sync.oursCurrent = !theirsLater;
                result = theirsLater ? t : o;
                const QString other = FirstName(*yours) + QStringLiteral("'s");
                sync.text = both + (theirsLater ? QStringLiteral("%1 is current, yours is in the "
                                                                 "history")
                                                      .arg(other)
                                                : QStringLiteral("yours is current, %1 is in the "
                                                                 "history")
                                                      .arg(other));
            }
        }
        if (result)
            combined.files.insert(file, *result);
        combined.controllers.append(sync);
    }
    return combined;
}

// Builds the tree from nothing and not from an earlier one, so exactly the files in the map are in
// it. The tree is only an object in the repository: no branch or index refers to it yet.
Result<git_oid> WriteTree(git_repository* repository, const Entries& files) {
    git_treebuilder* builder = nullptr;
    if (git_treebuilder_new(&builder, repository, nullptr) < 0)
        return Failure{GitError()};
    const TreeBuilder owned(builder);
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        if (git_treebuilder_insert(nullptr, builder, file.key().toUtf8().constData(), &file->id,
                                   file->mode) < 0)
            return Failure{GitError()};
    git_oid id;
    if (git_treebuilder_write(&id, builder) < 0)
        return Failure{GitError()};
    return id;
}

// Any failure to resolve the name, not just a missing reference, reads as "no such branch".
std::optional<git_oid> RefId(git_repository* repository, const QByteArray& name) {
    git_oid id;
    if (git_reference_name_to_id(&id, repository, name.constData()) < 0)
        return std::nullopt;
    return id;
}

// An absent id gives an empty Commit as a success, so callers have to test the pointer as well as
// the result. FilesOf accepts that null and returns no files.
Result<Commit> LookupCommit(git_repository* repository, const std::optional<git_oid>& id) {
    if (!id)
        return Commit();
    git_commit* commit = nullptr;
    if (git_commit_lookup(&commit, repository, &*id) < 0)
        return Failure{GitError()};
    return Commit(commit);
}

// The remote's address as libgit2 takes it: a folder is made absolute.
QString AddressOf(const QString& remote) {
    // The address is stored in the book and compared with the stored one later, so a relative
    // folder must not depend on the directory the program was started in. Anything with "://" and
    // anything that is no existing folder, such as host:path, is passed on unchanged.
    const QFileInfo folder(remote);
    if (!remote.contains(QStringLiteral("://")) && folder.isDir())
        return folder.absoluteFilePath();
    return remote;
}

// Holds the state of one sync, and Run is its only entry. The settings are kept by reference, so
// they have to outlive the object.
class Sync {
public:
    Sync(const QString& folder, const SyncSettings& settings)
        : folder_(folder), settings_(settings) {}

    Result<SyncOutcome> Run();

private:
    Result<> OpenRemote();
    Result<> Fetch();
    // Sends id as the remote's branch: false when the branch moved since the fetch (another
    // sync sent meanwhile).
    Result<bool> Push(const git_oid& id, const std::optional<git_oid>& fetched);
    // Moves the book to the combined version: false when the book changed meanwhile.
    Result<bool> Move(const std::optional<git_oid>& ours, const git_oid& to, const Entries& from,
                      const Entries& files, const QString& summary);
    QString UncommittedProblem(const git_commit* head, const QStringList& files) const;
    // Takes the book's recording lock and puts back what a recording or a sync that was killed
    // had begun to change.
    Result<> Hold();

    QString folder_;
    const SyncSettings& settings_;
    QString url_;
    // True while a newly given address is not yet kept in the book. Fetch stores it after the
    // first fetch that succeeds, so an address that does not work is not remembered.
    bool storeRemote_ = false;
    std::shared_ptr<git_repository> repository_;
    // Empty until OpenRemote has settled url_, which it is built from. Fetch and Push use it
    // without testing it.
    std::optional<RemoteAccess> access_;
    // Held from before the first fetch to the end: no recording changes the book half-way, and
    // git's lock files that a killed sync left are removed by the next one.
    RecordingLock lock_;
    // Starts as the branch HEAD names, but Run may replace it in a book without versions when the
    // remote uses another name.
    QByteArray branch_; // refs/heads/NAME
};

Result<> Sync::OpenRemote() {
    git_repository* repository = repository_.get();
    git_remote* stored = nullptr;
    const int found = git_remote_lookup(&stored, repository, kRemoteName);
    if (found == 0) {
        const QString storedUrl = QString::fromUtf8(git_remote_url(stored));
        git_remote_free(stored);
        // The given address is brought into the stored form first, so naming the same folder by a
        // relative path is no mismatch. A different address is refused and not adopted, as one
        // book is synced with one remote.
        if (!settings_.remote.isEmpty() && AddressOf(settings_.remote) != storedUrl)
            return Failure{QStringLiteral("The book %1 is shared at %2, not at %3. Sync it "
                                          "without --remote, or change its remote with git "
                                          "(git remote set-url origin %3)")
                               .arg(folder_, storedUrl, settings_.remote),
                           EINVAL};
        url_ = storedUrl;
    } else if (found == GIT_ENOTFOUND) {
        if (settings_.remote.isEmpty())
            return Failure{QStringLiteral("The book %1 is not shared yet: give the remote's "
                                          "address (--remote URL)")
                               .arg(folder_),
                           EINVAL};
        url_ = AddressOf(settings_.remote);
        storeRemote_ = true;
    } else {
        return Failure{GitError()};
    }
    // url_ is stored in the book's git configuration and written into the message of each merge
    // commit, which goes to the remote. A password in it would be spread with them, so it is
    // refused before either is written.
    if (!QUrl(url_).password().isEmpty())
        return Failure{QStringLiteral("The address of the book's remote may not hold a password: "
                                      "give it in QN520_SYNC_PASSWORD instead"),
                       EINVAL};
    // This libgit2 option holds for the whole process and not for one connection, so it has to be
    // set before the first fetch connects.
    if (!settings_.caFile.isEmpty() &&
        git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS,
                         QFile::encodeName(settings_.caFile).constData(), nullptr) < 0)
        return Failure{
            QStringLiteral("The CA file %1 cannot be used: %2").arg(settings_.caFile, GitError()),
            EINVAL};
    access_.emplace(settings_, url_);
    return {};
}

// Brings the tracking references up to date and changes neither the book's branch nor its files,
// so Run can call it again at any point of a round.
Result<> Sync::Fetch() {
    git_remote* remote = nullptr;
    const QByteArray url = url_.toUtf8();
    if (git_remote_create_anonymous(&remote, repository_.get(), url.constData()) < 0)
        return RemoteFailure(access_->Problem(QStringLiteral("The address")));
    const Owned<git_remote, git_remote_free> owned(remote);
    git_fetch_options options;
    git_fetch_options_init(&options, GIT_FETCH_OPTIONS_VERSION);
    options.callbacks = access_->Callbacks();
    options.download_tags = GIT_REMOTE_DOWNLOAD_TAGS_NONE;
    options.update_fetchhead = 0;
    // Drops tracking references whose branch is gone from the remote. Run would otherwise go on
    // combining with a branch that no longer exists there.
    options.prune = GIT_FETCH_PRUNE;
    // git_strarray wants writable characters, so the refspec is copied into a byte array that
    // lives until the fetch has returned.
    QByteArray fetched = kFetchSpec;
    char* wanted[] = {fetched.data()};
    const git_strarray refspecs{wanted, 1};
    if (git_remote_fetch(remote, &refspecs, &options, "sync: fetch") < 0)
        return RemoteFailure(access_->Problem(QStringLiteral("Fetching from")));
    if (storeRemote_) {
        git_remote* stored = nullptr;
        if (git_remote_create(&stored, repository_.get(), kRemoteName, url.constData()) < 0)
            return Failure{QStringLiteral("The remote's address cannot be kept in the book: %1")
                               .arg(GitError())};
        git_remote_free(stored);
        // Cleared so that later rounds do not create the remote again, which would fail because
        // the name then exists.
        storeRemote_ = false;
    }
    return {};
}

// The repository of a remote in a folder (a path or file://); empty for a remote reached
// over the network.
QString LocalRemotePath(const QString& url) {
    if (url.startsWith(QStringLiteral("file://"), Qt::CaseInsensitive))
        return QUrl(url).toLocalFile();
    if (url.contains(QStringLiteral("://")))
        return {};
    return QFileInfo(url).isDir() ? url : QString();
}

// Has three results: true when the remote took the version, false when the branch is no longer at
// fetched and nothing was sent, and a failure for the rest. The false result arises only for a
// remote in a folder; a server's refusal comes back as a failure, which Run examines further.
Result<bool> Sync::Push(const git_oid& id, const std::optional<git_oid>& fetched) {
    git_repository* repository = repository_.get();
    // libgit2 writes a folder's branch without asking whether it is still the one the push
    // started from (a server does ask): syncs into a folder take turns through a lock file of
    // its repository, and each looks at the branch first.
    FileLock remoteLock;
    const QString local = LocalRemotePath(url_);
    if (!local.isEmpty()) {
        if (const Result<> opened = remoteLock.Open(QFile::encodeName(local + "/qn520-sync.lock"));
            !opened)
            return RemoteFailure(
                QStringLiteral("The remote %1 cannot be written: %2").arg(url_, opened.message()));
        QElapsedTimer waited;
        waited.start();
        // Tries every 20 ms until the waiting time is over. The time is tested only after a failed
        // try, so the lock is tried at least once even with a waiting time of 0.
        for (;;) {
            const Result<bool> taken = remoteLock.TryLock();
            if (!taken)
                return RemoteFailure(taken.message());
            if (*taken)
                break;
            if (waited.elapsed() > settings_.lockWaitMs)
                return RemoteFailure(QStringLiteral("Another sync keeps sending to %1; sync "
                                                    "again later")
                                         .arg(url_));
            QThread::msleep(20);
        }
        // A sync killed while it pushed leaves its mark, and perhaps the lock file of the
        // branch that it was writing: nothing else writes that branch while the mark is held.
        const QString branchLock = local + u'/' + QString::fromUtf8(branch_) + ".lock";
        // The mark is read only once the lock is ours, so whoever left it is no longer pushing.
        // For the folder /srv/book and the branch refs/heads/main the file removed is
        // /srv/book/refs/heads/main.lock; left there, it would make git refuse to write the
        // branch. Without the mark the lock file may belong to another git program, so it stays.
        if (const Result<QByteArray> mark = remoteLock.Content(64);
            mark && mark->startsWith(kPushingMark) && QFileInfo::exists(branchLock))
            QFile::remove(branchLock);
        git_repository* bare = nullptr;
        if (git_repository_open_bare(&bare, QFile::encodeName(local).constData()) < 0)
            return RemoteFailure(
                QStringLiteral("The remote %1 cannot be opened: %2").arg(url_, GitError()));
        const Repository ownedBare(bare);
        const std::optional<git_oid> now = RefId(bare, branch_);
        // Whether both exist is compared first, so fetched is read only when it holds an id. A
        // branch that appeared or vanished since the fetch counts as moved, just like one with
        // another id.
        if (now.has_value() != fetched.has_value() || (now && !git_oid_equal(&*now, &*fetched)))
            return false;
    }
    // Created with force, so a reference left by a sync that was killed is simply overwritten.
    git_reference* sending = nullptr;
    if (git_reference_create(&sending, repository, kSendingRef, &id, 1, "sync: sending") < 0)
        return Failure{GitError()};
    git_reference_free(sending);
    git_remote* remote = nullptr;
    const QByteArray url = url_.toUtf8();
    if (git_remote_create_anonymous(&remote, repository, url.constData()) < 0)
        return RemoteFailure(access_->Problem(QStringLiteral("The address")));
    const Owned<git_remote, git_remote_free> owned(remote);
    git_push_options options;
    git_push_options_init(&options, GIT_PUSH_OPTIONS_VERSION);
    options.callbacks = access_->Callbacks();
    // For the branch main this reads refs/qn520-sync/sending:refs/heads/main. It has no plus sign,
    // so the push is not forced and may only move the remote's branch forward.
    QByteArray sent = QByteArray(kSendingRef) + ':' + branch_;
    char* wanted[] = {sent.data()};
    const git_strarray refspecs{wanted, 1};
    // The mark stands only around the push itself and is cleared whether the push worked or not.
    // If the process dies in between, it stays in the lock file, and the next sync finds it there.
    if (!local.isEmpty())
        if (const Result<> marked = remoteLock.Mark(QByteArray(kPushingMark) + "\n\n"); !marked)
            return RemoteFailure(
                QStringLiteral("The remote %1 cannot be written: %2").arg(url_, marked.message()));
    const int pushed = git_remote_push(remote, &refspecs, &options);
    if (!local.isEmpty()) [[maybe_unused]]
        const Result<> cleared = remoteLock.Mark({});
    // The temporary reference is removed before the outcome is examined, so a failed push does not
    // leave it behind either.
    git_reference* left = nullptr;
    if (git_reference_lookup(&left, repository, kSendingRef) == 0) {
        git_reference_delete(left);
        git_reference_free(left);
    }
    if (pushed < 0)
        return RemoteFailure(access_->Problem(QStringLiteral("Sending to")));
    // A push can succeed as a transfer while the server still rejects the update of the branch.
    // That rejection is reported through a callback and not by the return value, so it is tested
    // separately.
    if (!access_->pushRefused().isEmpty())
        return RemoteFailure(QStringLiteral("The remote %1 refused the new versions (%2)")
                                 .arg(url_, access_->pushRefused()));
    return true;
}

// Returns the first obstacle among the files, or an empty text. An error while looking also counts
// as an obstacle, so the sync stops when it cannot tell whether a file holds unrecorded work.
QString Sync::UncommittedProblem(const git_commit* head, const QStringList& files) const {
    for (const QString& file : files) {
        const QString path = folder_ + u'/' + file;
        if (const QString problem = NotPlainFile(path, file); !problem.isEmpty())
            return problem;
        const Result<LastFile> last = LastFileOf(repository_.get(), head, file.toUtf8());
        if (!last)
            return last.message();
        if (const QString work = UncommittedChanges(repository_.get(), *last, path, file);
            !work.isEmpty())
            return work;
    }
    return {};
}

Result<> Sync::Hold() {
    git_repository* repository = repository_.get();
    QStringList left;
    if (const Result<> taken = lock_.Take(repository, folder_, settings_.lockWaitMs, left); !taken)
        return taken;
    // Looked at under the lock and before anything is put back, so that a merge the user has begun
    // with git is not disturbed.
    if (git_repository_state(repository) != GIT_REPOSITORY_STATE_NONE)
        return Failure{QStringLiteral("git is in the middle of a merge or another operation in "
                                      "the book; finish it (git commit, or git merge --abort) "
                                      "and sync again"),
                       EBUSY};
    const Result<Commit> head = HeadCommit(repository);
    if (!head)
        return head.failure();
    // The names Take put into left are the files an interrupted run was changing. If they cannot
    // be put back, the record is kept for the next recording or sync; it is cleared only after
    // success, before this sync begins its own.
    if (const Result<> back = PutBackLeft(repository, head->get(), folder_, left); !back) {
        lock_.Keep();
        return back;
    }
    lock_.Clear();
    return {};
}

// Changes the book in a fixed order: files first, then the branch, then the index. Until the
// branch has moved, each failure puts the files back to the head version; false is returned only
// before anything was touched.
Result<bool> Sync::Move(const std::optional<git_oid>& ours, const git_oid& to, const Entries& from,
                        const Entries& files, const QString& summary) {
    git_repository* repository = repository_.get();
    RecordingLock& lock = lock_;
    const Result<Commit> head = HeadCommit(repository);
    if (!head)
        return head.failure();
    // In a book without versions, "unchanged" means that there is still none.
    const bool unchanged =
        *head ? ours && git_oid_equal(git_commit_id(head->get()), &*ours) : !ours.has_value();
    if (!unchanged)
        return false; // recorded meanwhile: combine again

    QStringList changed;
    // Files of both versions are looked at, since a removed one is only in from and a new one only
    // in files. From a.ini and b.ini to an unchanged a.ini and a new c.ini, the list is b.ini and
    // c.ini, and a.ini is not rewritten.
    for (const QString& file : QStringList(from.keys() + files.keys()))
        if (!changed.contains(file) && !Same(Find(from, file), Find(files, file)))
            changed.append(file);
    // Run has checked this before, but a push lies in between, and a file may have been edited
    // during that time. Only files about to be overwritten or removed matter here.
    if (const QString problem = UncommittedProblem(head->get(), changed); !problem.isEmpty())
        return Failure{QStringLiteral("Nothing was synced: %1").arg(problem), EBUSY};

    IndexLock indexLock;
    if (const Result<> locked = indexLock.Take(repository); !locked)
        return locked.failure();
    for (const QString& file : changed) {
        // The name is noted before the file is changed. In the other order, a sync killed between
        // the two steps would leave a changed file that the next one does not know of.
        if (const Result<> named = lock.Touching(file); !named)
            return named.failure();
        const QString path = folder_ + u'/' + file;
        const std::optional<Entry> entry = Find(files, file);
        Result<> done;
        // No entry means that the file goes away. One that is already missing from the folder is
        // no error.
        if (entry) {
            const Result<QByteArray> bytes = BlobBytes(repository, entry->id);
            done = bytes ? WriteBookFile(path, *bytes) : Result<>(bytes.failure());
        } else if (QFile gone(path); KindOf(path).exists && !gone.remove()) {
            done = Failure{QStringLiteral("%1 cannot be removed: %2").arg(path, gone.errorString()),
                           EACCES};
        }
        if (!done) {
            // Puts back all the files of the list, also those not reached yet, so no record of the
            // progress is needed. Failures of putting back are ignored in favour of the one that
            // caused it.
            for (const QString& back : changed)
                (void)PutBack(repository, head->get(), folder_, back, false);
            return done.failure();
        }
    }
    // The branch moves only from the version the sync combined.
    const QByteArray message = QByteArrayLiteral("sync: ") + summary.toUtf8();
    git_reference* moved = nullptr;
    // The first form may overwrite the branch, but only while it still points at ours. The second,
    // for a book without versions, is not forced and fails when the branch has come into being
    // meanwhile.
    const int set = ours ? git_reference_create_matching(&moved, repository, branch_.constData(),
                                                         &to, 1, &*ours, message.constData())
                         : git_reference_create(&moved, repository, branch_.constData(), &to, 0,
                                                message.constData());
    if (set < 0) {
        const QString why = GitError();
        for (const QString& back : changed)
            (void)PutBack(repository, head->get(), folder_, back, false);
        return Failure{QStringLiteral("The book's branch was not moved: %1").arg(why)};
    }
    git_reference_free(moved);
    // HEAD may still name another branch when Run took over the remote's: with HEAD on master and
    // only main on the remote, the book would otherwise go on showing no versions.
    if (!ours && git_repository_set_head(repository, branch_.constData()) < 0)
        return Failure{GitError()};
    indexLock.Release();
    // The branch has moved, so the new version stands, and a failure from here on no longer puts
    // files back. Only the index can lag behind.
    for (const QString& file : changed) {
        const std::optional<Entry> entry = Find(files, file);
        Result<> indexed;
        if (entry) {
            const Result<QByteArray> bytes = BlobBytes(repository, entry->id);
            indexed = bytes ? KeepIndexEntry(repository, file.toUtf8(), entry->id, *bytes, true)
                            : Result<>(bytes.failure());
        } else {
            indexed = DropIndexEntry(repository, file.toUtf8());
        }
        if (!indexed) {
            lock.Keep(); // the next recording or sync brings the index to this version
            return indexed.failure();
        }
    }
    return true;
}

Result<SyncOutcome> Sync::Run() {
    InitGit();
    // Tested before SiteBook::Open. Without a remote to make the book from, the sync ends here and
    // no folder is created.
    const bool made = !QFileInfo::exists(folder_);
    if (made && settings_.remote.isEmpty())
        return Failure{QStringLiteral("The book %1 does not exist: give the remote's address "
                                      "(--remote URL) to make it from the remote")
                           .arg(folder_),
                       ENOENT};
    Result<SiteBook> book = SiteBook::Open(folder_);
    if (!book)
        return book.failure();
    folder_ = book->folder();
    git_repository* opened = nullptr;
    // Without the search flag libgit2 would also accept a repository in a folder above, and the
    // sync would then work on a repository that is not the book.
    if (git_repository_open_ext(&opened, QFile::encodeName(folder_).constData(),
                                GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) < 0)
        return Failure{GitError()};
    repository_ = Share(opened);
    git_repository* repository = opened;
    if (const Result<> held = Hold(); !held)
        return held.failure();
    if (const Result<> remote = OpenRemote(); !remote)
        return remote.failure();
    // The branch HEAD names, also before its first version.
    git_reference* head = nullptr;
    // HEAD is looked up without being resolved, because in a book without versions it names a
    // branch that does not exist yet. A HEAD that points straight at a commit leaves no branch to
    // move, so that case is refused.
    if (git_reference_lookup(&head, repository, "HEAD") < 0)
        return Failure{GitError()};
    const bool symbolic = git_reference_type(head) == GIT_REFERENCE_SYMBOLIC;
    branch_ = symbolic ? QByteArray(git_reference_symbolic_target(head)) : QByteArray();
    git_reference_free(head);
    if (!symbolic)
        return Failure{QStringLiteral("The book %1 is on no branch (git checkout of a version): "
                                      "go back to its branch (git checkout master or main), then "
                                      "sync again")
                           .arg(folder_),
                       EINVAL};

    SyncOutcome outcome;
    outcome.remote = url_;
    // At least one round runs even when attempts is 0 or less. Each continue below starts a round
    // that fetches and reads both heads anew, so nothing combined earlier is carried over.
    for (int attempt = 1; attempt <= qMax(1, settings_.attempts); ++attempt) {
        outcome.attempts = attempt;
        if (const Result<> fetched = Fetch(); !fetched)
            return fetched.failure();
        const Result<Commit> ourHead = HeadCommit(repository);
        if (!ourHead)
            return ourHead.failure();
        // Maps a branch to its tracking reference by cutting off the 11 characters of
        // "refs/heads/": refs/heads/main becomes refs/remotes/origin/main.
        auto tracking = [](const QByteArray& branch) {
            return QByteArrayLiteral("refs/remotes/origin/") +
                   branch.mid(qsizetype(strlen("refs/heads/")));
        };
        // A book without versions takes the remote's branch of its name, else main or master.
        if (!*ourHead && !RefId(repository, tracking(branch_)))
            for (const char* name : {"refs/heads/main", "refs/heads/master"})
                if (RefId(repository, tracking(name))) {
                    // The push, the tracking lookups and Move follow this name from here on. When
                    // the remote has neither branch, the name from HEAD stays, and the push
                    // creates that branch.
                    branch_ = name;
                    break;
                }
        const std::optional<git_oid> theirId = RefId(repository, tracking(branch_));
        const Result<Commit> theirHead = LookupCommit(repository, theirId);
        if (!theirHead)
            return theirHead.failure();
        const std::optional<git_oid> ourId =
            *ourHead ? std::optional<git_oid>(*git_commit_id(ourHead->get())) : std::nullopt;

        const Result<Entries> theirs =
            FilesOf(theirHead->get(), QStringLiteral("The remote ") + url_);
        if (!theirs)
            return RemoteFailure(theirs.message());
        if (const QString problem = NotABook(repository, *theirs, url_); !problem.isEmpty())
            return RemoteFailure(problem);
        const Result<Entries> ours = FilesOf(ourHead->get(), QStringLiteral("The book ") + folder_);
        if (!ours)
            return ours.failure();
        // Stays empty when a side has no versions or the histories share no commit. Each file then
        // counts as added: one that only one side has comes in or goes out, and a controller on
        // both sides with different content goes to the later recording.
        std::optional<git_oid> baseId;
        if (ourId && theirId) {
            git_oid base;
            const int merged = git_merge_base(&base, repository, &*ourId, &*theirId);
            if (merged == 0)
                baseId = base;
            else if (merged != GIT_ENOTFOUND)
                return Failure{GitError()};
        }
        const Result<Commit> baseCommit = LookupCommit(repository, baseId);
        if (!baseCommit)
            return baseCommit.failure();
        const Result<Entries> base = FilesOf(baseCommit->get(), folder_);
        if (!base)
            return base.failure();

        Result<Combined> combined =
            Combine(repository, *base, *ours, *theirs, ourId ? &*ourId : nullptr,
                    theirId ? &*theirId : nullptr);
        if (!combined)
            return combined.failure();
        // Checked before anything is sent or written, so the book's branch and files and the
        // remote are still as they were.
        if (!combined->conflicts.isEmpty())
            return Failure{QStringLiteral("Nothing was synced: %1 changed here and on the remote "
                                          "in ways that cannot be combined. Take one of the two "
                                          "(with git), commit it, then sync again")
                               .arg(combined->conflicts.join(QStringLiteral(", "))),
                           EINVAL};

        // One controller per name whatever its case, as a Windows folder holds one file.
        const QStringList files = combined->files.keys();
        // Each side may be fine alone and still clash after combining, as when Pump.ini was added
        // here and PUMP.ini on the remote.
        for (qsizetype i = 0; i < files.size(); ++i)
            for (qsizetype j = i + 1; j < files.size(); ++j)
                if (IsController(files[i]) && files[i].compare(files[j], Qt::CaseInsensitive) == 0)
                    return Failure{QStringLiteral("Nothing was synced: the book and the remote "
                                                  "hold %1 and %2, names that differ only in "
                                                  "case, which a Windows book cannot hold apart. "
                                                  "Keep one name (git mv), then sync again")
                                       .arg(files[i], files[j]),
                                   EINVAL};
        // The combined version: one of the two sides as it is when it holds everything, else
        // a merge of both.
        const Result<git_oid> tree = WriteTree(repository, combined->files);
        if (!tree)
            return tree.failure();
        auto treeOf = [](const git_commit* commit) {
            return commit ? std::optional<git_oid>(*git_commit_tree_id(commit)) : std::nullopt;
        };
        // Unlike Same, two absent ids do not count as equal, so a missing base never passes for an
        // ancestor.
        auto is = [](const std::optional<git_oid>& a, const std::optional<git_oid>& b) {
            return a && b && git_oid_equal(&*a, &*b);
        };
        const std::optional<git_oid> treeId = *tree;
        std::optional<git_oid> result;
        if (!ourId && !theirId)
            return outcome; // nothing on either side
        // Equal trees are not enough to reuse a commit: the other side must also be its ancestor,
        // or that side's versions would fall out of the history. If the remote only went on from
        // our version, its commit is taken. If a remote version was refused, the tree may equal
        // ours, yet the remote is no ancestor, so a merge is made; it becomes the base of the next
        // sync, where the refusal is not decided again.
        if (theirId && is(treeOf(theirHead->get()), treeId) && (!ourId || is(baseId, ourId)))
            result = theirId;
        else if (ourId && is(treeOf(ourHead->get()), treeId) && (!theirId || is(baseId, theirId)))
            result = ourId;
        QStringList lines;
        for (const ControllerSync& sync : combined->controllers)
            lines.append(sync.text);
        if (!result) {
            QString message = QStringLiteral("Synced with %1\n").arg(url_);
            if (!lines.isEmpty())
                message += u'\n' + lines.join(u'\n') + u'\n';
            for (const QString& file : combined->otherFiles)
                message += file + u'\n';
            const Result<Signature> author = BookAuthor(repository);
            if (!author)
                return author.failure();
            git_tree* merged = nullptr;
            if (git_tree_lookup(&merged, repository, &*treeId) < 0)
                return Failure{GitError()};
            const Tree ownedTree(merged);
            // Only sides that exist become parents, ours first. A new book that refuses one of the
            // remote's files gets a commit with the remote as its single parent.
            const git_commit* parents[2];
            size_t count = 0;
            if (*ourHead)
                parents[count++] = ourHead->get();
            if (*theirHead)
                parents[count++] = theirHead->get();
            git_oid id;
            const QByteArray text = message.toUtf8();
            // No reference is given, so the commit belongs to no branch yet. The push publishes
            // it, and Move sets the book's branch to it afterwards.
            if (git_commit_create(&id, repository, nullptr, author->get(), author->get(), nullptr,
                                  text.constData(), merged, count, parents) < 0)
                return Failure{GitError()};
            result = id;
        }
        // Stop before sending when this book holds work that git does not.
        QStringList touched;
        // Controllers are checked even when the sync would not change them, so unrecorded work in
        // any of them stops it. Other files matter only when their content changes or, by the
        // second loop, when they disappear.
        for (auto file = combined->files.cbegin(); file != combined->files.cend(); ++file)
            if (IsController(file.key()) || !Same(Find(*ours, file.key()), *file))
                touched.append(file.key());
        for (auto file = ours->cbegin(); file != ours->cend(); ++file)
            if (!touched.contains(file.key()) &&
                (IsController(file.key()) || !combined->files.contains(file.key())))
                touched.append(file.key());
        if (const QString problem = UncommittedProblem(ourHead->get(), touched); !problem.isEmpty())
            return Failure{QStringLiteral("Nothing was synced: %1").arg(problem), EBUSY};

        // Nothing is sent when the result is the remote's own commit, whether the book merely
        // catches up or both sides are already equal.
        const bool send = !is(result, theirId);
        if (send) {
            if (settings_.progress)
                settings_.progress({SyncProgress::Step::Combining, 0, 0, 0});
            const Result<bool> pushed = Push(*result, theirId);
            if (pushed && !*pushed)
                continue; // another sync sent meanwhile: fetch and combine again
            if (!pushed) {
                // Someone else sent meanwhile: fetch and combine again.
                if (const Result<> again = Fetch(); !again)
                    return again.failure();
                // After the new fetch the branch is compared with the id this round combined. If
                // it moved, that explains the failed push and the round is repeated; if it did
                // not, the push failed for another reason, which is reported.
                const std::optional<git_oid> now = RefId(repository, tracking(branch_));
                if (now.has_value() != theirId.has_value() ||
                    (now && !git_oid_equal(&*now, &*theirId)))
                    continue;
                return pushed.failure();
            }
            // What the remote holds now, confirmed: a sync that sent at the same moment may
            // have put its versions over these.
            if (const Result<> again = Fetch(); !again)
                return again.failure();
            const std::optional<git_oid> now = RefId(repository, tracking(branch_));
            // The remote may hold exactly what was sent, or something built on it by a later sync.
            // Both tests are needed, since libgit2 does not count a commit as its own descendant.
            if (!now || (!git_oid_equal(&*now, &*result) &&
                         git_graph_descendant_of(repository, &*now, &*result) != 1))
                continue;
        }
        // Comes last, so that the book never points at a version the remote did not take. If it
        // fails after a push, the remote is ahead, and the next sync can take that version in as
        // an ordinary change.
        const Result<bool> moved =
            Move(ourId, *result, *ours, combined->files, QStringLiteral("with %1").arg(url_));
        if (!moved)
            return moved.failure();
        if (!*moved)
            continue; // a version was recorded here meanwhile
        for (const ControllerSync& sync : combined->controllers) {
            if (sync.kind == ControllerSync::Kind::Refused)
                outcome.refused = true;
        }
        outcome.controllers = combined->controllers;
        outcome.otherFiles = combined->otherFiles;
        // For an existing book, something came in when its tree changes; a new book has no tree to
        // compare with, so any file at all counts.
        outcome.cameIn = ourId ? !is(treeOf(ourHead->get()), treeId) : !combined->files.isEmpty();
        outcome.wentOut = send;
        return outcome;
    }
    // Reached only when each round ended early. The book's branch and files are untouched then,
    // because Move returns false before it changes anything.
    return RemoteFailure(QStringLiteral("Others kept sending to %1 while this book synced: it "
                                        "fetched and combined %2 times. Sync again")
                             .arg(url_)
                             .arg(outcome.attempts));
}

} // namespace

Result<SyncOutcome> SyncBook(const QString& folder, const SyncSettings& settings) {
    // Noted before Run, which may create the folder. Without it, the clean-up after a failure
    // could not tell a new folder from a book that was there before, and would delete that one
    // too.
    const bool made = !QFileInfo::exists(folder);
    Sync sync(folder, settings);
    Result<SyncOutcome> outcome = sync.Run();
    // A book that was to be made from the remote is not left behind half-made.
    if (!outcome && made && QFileInfo::exists(folder))
        QDir(folder).removeRecursively();
    return outcome;
}

// Returns an empty text both when the folder is no repository and when the book has no remote yet.
// The address is copied before the remote that owns its characters is freed.
QString BookRemote(const QString& folder) {
    InitGit();
    git_repository* repository = nullptr;
    if (git_repository_open_ext(&repository, QFile::encodeName(folder).constData(),
                                GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) < 0)
        return {};
    const Repository owned(repository);
    git_remote* remote = nullptr;
    if (git_remote_lookup(&remote, repository, kRemoteName) < 0)
        return {};
    const QString url = QString::fromUtf8(git_remote_url(remote));
    git_remote_free(remote);
    return url;
}

} // namespace qn520
