/*
 * Keeps one .ini file per controller in the folder of a git repository and turns a changed
 * configuration into a commit. Open makes sure that the repository lies in the folder's own .git
 * and hands it to a SiteBook; Record and RecordAll both lead to RecordTogether, which does the
 * writing. There a recording passes from PrepareRecording through a row of checks to a file in the
 * folder and a commit on top of the one before. After the loop the objects, the branch and git's
 * index follow, in that order, so that the branch does not name a version that is not yet written.
 * A lock of the book and one of the index cover the turn, and files changed for a version that is
 * not committed are put back.
 */
#include "SiteBook.h"

#include "BookAttributes.h"
#include "BookFileChecks.h"
#include "BookFiles.h"
#include "BookGit.h"
#include "BookHistory.h"
#include "BookLocks.h"
#include "BookRevisions.h"
#include "BookSystem.h"
#include "config/ConfigFile.h"
#include "config/FileAccess.h"
#include "config/IniFile.h"
#include "config/TimeNotation.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <optional>

namespace qn520 {
using namespace book;
namespace {

// The trimmed event comes first, so that it is the summary line git shows. "Loaded" with one
// difference gives "Loaded", a blank line and the difference; with none it gives "Loaded" and a
// line end alone.
QString MessageOf(const QString& whatHappened, const QList<Difference>& differences) {
    QString message = whatHappened.trimmed() + u'\n';
    if (!differences.isEmpty()) {
        message += u'\n';
        for (const Difference& difference : differences)
            message += DifferenceLine(difference) + u'\n';
    }
    return message;
}

// A book keeps its repository in the folder .git of its own folder. Empty when it does (or has
// none yet), else why it cannot be used.
QString GitFolderProblem(const QString& folder, const QString& shown) {
    const QString git = folder + QStringLiteral("/.git");
    const PathKind kind = KindOf(git);
    // A link that leads to a folder must not pass for one, so both marks are tested; no .git at
    // all is fine, since Open then makes it.
    if (!kind.exists || (kind.folder && !kind.symbolicLink))
        return {};
    const QString clone = QStringLiteral("A book keeps its versions in a folder .git of its own: "
                                         "clone the book into a folder of its own (git clone) "
                                         "and use the clone");
    if (kind.symbolicLink)
        return QStringLiteral("The site book %1 cannot be used: its .git is a link (to %2), so "
                              "its versions, index and lock would be written outside the book. "
                              "%3")
            .arg(shown, QFileInfo(git).symLinkTarget(), clone);
    // Answered before the read below, so that only a regular file is opened there.
    if (!kind.regular)
        return QStringLiteral("The site book %1 cannot be used: its .git is no folder. %2")
            .arg(shown, clone);
    // The bytes serve the message alone: a file that cannot be read is refused just the same, with
    // nothing between the quotes. An empty file splits into one empty piece, so constFirst has
    // something to take.
    const Result<QByteArray> bytes = ReadWholeFile(git);
    const QByteArray line = bytes ? bytes->split('\n').constFirst().trimmed() : QByteArray();
    return QStringLiteral("The site book %1 cannot be used: its .git is a file (\"%2\") that "
                          "sends git to another folder, so its versions, index and lock would "
                          "be written there. %3")
        .arg(shown, QString::fromUtf8(line.left(200)), clone);
}

// The repository that was opened is the book's own .git, objects and references included.
QString OwnRepositoryProblem(git_repository* repository, const QString& folder,
                             const QString& shown) {
    // Canonical paths have links and ".." resolved, so two spellings of one folder compare equal.
    const QString own = QFileInfo(folder + QStringLiteral("/.git")).canonicalFilePath();
    auto canonical = [](const char* path) {
        return QFileInfo(FromGitPath(path)).canonicalFilePath();
    };
    // In a linked worktree the two paths differ: the first holds its HEAD and index, the second
    // the objects and branches. Both have to be the book's own .git.
    if (canonical(git_repository_path(repository)) == own &&
        canonical(git_repository_commondir(repository)) == own)
        return {};
    return QStringLiteral("The site book %1 cannot be used: its repository keeps its versions "
                          "in another folder (%2). A book keeps its versions in a folder .git "
                          "of its own: clone the book into a folder of its own (git clone) and "
                          "use the clone")
        .arg(shown, QDir::toNativeSeparators(FromGitPath(git_repository_commondir(repository))));
}

// Names Windows keeps for its devices, with or without an extension.
bool IsDeviceName(const QString& name) {
    // Built once, on the first call: 4 fixed names and, for COM and LPT, 9 digits and 3
    // superscripts each, 28 names in all.
    static const QStringList devices = [] {
        QStringList list{"CON", "PRN", "AUX", "NUL"};
        for (const char* port : {"COM", "LPT"}) {
            for (char digit = '1'; digit <= '9'; ++digit)
                list.append(QString::fromLatin1(port) + QChar::fromLatin1(digit));
            // Windows takes the superscript digits 1, 2 and 3 for port numbers too.
            for (const QChar superscript : {u'\u00B9', u'\u00B2', u'\u00B3'})
                list.append(QString::fromLatin1(port) + superscript);
        }
        return list;
    }();
    // Only the text before the first dot counts, without blanks around it: "nul.old" gives "nul"
    // and is refused, while "COM10" is not in the list and passes.
    const QString base = name.section(u'.', 0, 0).trimmed();
    return devices.contains(base, Qt::CaseInsensitive);
}

} // namespace

// The first rule that is broken gives the answer. RecordTogether asks this before it builds a path
// from the name, so a name such as "../x" never reaches the file functions of a recording.
QString BookNameProblem(const QString& name) {
    if (name.trimmed().isEmpty())
        return QStringLiteral("A controller's name may not be empty.");
    // Files that start with a dot are hidden on Unix, and Names reads the folder without the
    // hidden ones.
    if (name.startsWith(u'.'))
        return QStringLiteral("A controller's name may not start with a dot: \"%1\"").arg(name);
    for (const QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QStringLiteral("A controller's name may not hold a folder separator or a "
                                  "control character: \"%1\"")
                .arg(name);
    // Books travel between systems: a name is one that Windows can hold as a file's too.
    for (const QChar c : name)
        if (QStringView(u"<>:\"|?*").contains(c))
            return QStringLiteral("A controller's name may not hold any of < > : \" | ? *, which "
                                  "Windows does not allow in a file's name: \"%1\"")
                .arg(name);
    if (name.endsWith(u'.') || name.endsWith(u' '))
        return QStringLiteral("A controller's name may not end in a dot or a blank, which "
                              "Windows does not keep in a file's name: \"%1\"")
            .arg(name);
    if (IsDeviceName(name))
        return QStringLiteral("\"%1\" cannot be a controller's name: Windows keeps it for a "
                              "device, so no file of that name can be made there. Choose "
                              "another name")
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
    // Tested before mkpath and git touch the folder, so that an unfit .git is refused with nothing
    // made.
    if (const QString problem = GitFolderProblem(absolute, folder); !problem.isEmpty())
        return Failure{problem, EINVAL};
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(absolute))
        return Failure{QStringLiteral("The site book %1 cannot be made: the folder cannot be "
                                      "created")
                           .arg(folder)};
    const QByteArray path = GitPath(absolute);
    git_repository* repository = nullptr;
    auto open = [&] {
        // Without NO_SEARCH libgit2 would walk up through the parent folders, and a new book
        // inside another repository would open that one instead of getting its own.
        return git_repository_open_ext(&repository, path.constData(), GIT_REPOSITORY_OPEN_NO_SEARCH,
                                       nullptr);
    };
    int opened = open();
    // Two programs that make the book at once take turns through a lock of its folder: the
    // second finds the repository the first made.
    std::optional<FolderLock> folderLock;
    if (opened == GIT_ENOTFOUND) {
        // Declared outside this block so that it lives until Open returns and still covers
        // git_repository_init below.
        folderLock.emplace(absolute);
        if (folderLock->held())
            opened = open();
    }
    // Only "not found" leads to a new repository. Any other error, such as a damaged .git, is
    // reported and nothing is made over it.
    if (opened == GIT_ENOTFOUND) {
        if (git_repository_init(&repository, path.constData(), 0) < 0)
            return Failure{
                QStringLiteral("The site book %1 cannot be made: %2").arg(folder, GitError())};
    } else if (opened < 0) {
        return Failure{
            QStringLiteral("The site book %1 cannot be opened: %2").arg(folder, GitError())};
    }
    // Until Share takes the repository over at the end, this function owns the bare pointer, so
    // each return before that has to free it.
    if (git_repository_is_bare(repository)) {
        git_repository_free(repository);
        return Failure{QStringLiteral("The site book %1 is a bare repository: clone it and use "
                                      "the clone")
                           .arg(folder)};
    }
    // The folder is looked at again because .git may have appeared since the first test. Only when
    // that finds nothing does the second test compare where libgit2 really went; its text lands in
    // the same variable.
    if (QString problem = GitFolderProblem(absolute, folder);
        !problem.isEmpty() ||
        !(problem = OwnRepositoryProblem(repository, absolute, folder)).isEmpty()) {
        git_repository_free(repository);
        return Failure{problem, EINVAL};
    }
    return SiteBook(absolute, Share(repository));
}

// The commit is read before the folder, so a committed spelling comes first. Letters are compared
// without case but duplicates with it: north.ini in the commit and North.INI in the folder give
// two entries, which RecordTogether refuses.
QStringList SiteBook::FilesOf(const QString& name) const {
    const QString exact = name + QStringLiteral(".ini");
    QStringList found;
    auto add = [&](const QString& file) {
        if (file.compare(exact, Qt::CaseInsensitive) == 0 && !found.contains(file))
            found.append(file);
    };
    // The first test fails when HEAD cannot be read, the second when the book has no commit yet;
    // in both cases the folder alone counts.
    if (const Result<Commit> head = HeadCommit(repository_.get()); head && *head) {
        const Tree tree = TreeOf(head->get());
        for (size_t i = 0; tree && i < git_tree_entrycount(tree.get()); ++i)
            add(QString::fromUtf8(git_tree_entry_name(git_tree_entry_byindex(tree.get(), i))));
    }
    // Folders, hidden entries and links that lead nowhere are listed too, so that whatever stands
    // in the place of the controller's file is noticed.
    const QDir::Filters every =
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& file : QDir(folder_).entryList(every, QDir::Name))
        add(file);
    return found;
}

// The exact spelling wins, then the first one found. With only North.INI in the book "north" gives
// North.INI; with no file at all it gives north.ini.
QString SiteBook::FileName(const QString& name) const {
    const QString exact = name + QStringLiteral(".ini");
    const QStringList found = FilesOf(name);
    return found.isEmpty() || found.contains(exact) ? exact : found.constFirst();
}

QString SiteBook::FilePath(const QString& name) const {
    return folder_ + u'/' + FileName(name);
}

QStringList SiteBook::Names() const {
    QStringList names;
    auto add = [&names](const QString& file) {
        // Both callers pass names that end in ".ini" in some case, so four characters can go. A
        // file called just ".ini" leaves an empty name and is left out.
        const QString name = file.chopped(4);
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    };
    if (const Result<Commit> head = HeadCommit(repository_.get()); head && *head) {
        const Tree tree = TreeOf(head->get());
        for (size_t i = 0; tree && i < git_tree_entrycount(tree.get()); ++i) {
            const git_tree_entry* entry = git_tree_entry_byindex(tree.get(), i);
            const QString file = QString::fromUtf8(git_tree_entry_name(entry));
            // A folder may be called x.ini as well; only blobs, git's file contents, count as
            // controllers.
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
    // One recording gives one result, whatever happens, so constFirst has something to take. The
    // two empty members are filled by PrepareRecording.
    return RecordTogether({{name, configuration, whatHappened, {}, {}}}, lockWaitMs, false)
        .constFirst();
}

// Parts that are already there are kept, so calling it again in RecordTogether costs nothing for
// recordings prepared beforehand. A failure in content is kept too and reported only if the file
// has to be written.
void PrepareRecording(Recording& recording) {
    const Configuration& configuration = recording.configuration;
    if (!recording.content)
        recording.content =
            NewConfigurationContent(configuration.settings, configuration.zones,
                                    configuration.devices, TimeNotation::FromSystem());
    if (!recording.readBack) {
        // The new version as its file will read back, compared with the last version as its
        // file reads: a time written under other settings, or other line ends, is no change.
        IniFile written;
        WriteConfiguration(written, configuration.settings, configuration.zones,
                           configuration.devices, TimeNotation::FromSystem());
        recording.readBack = ReadBytes(written.ToBytes());
    }
}

QList<Result<Recorded>> SiteBook::RecordAll(QList<Recording> recordings, int lockWaitMs) {
    return RecordTogether(std::move(recordings), lockWaitMs, true);
}

// Entry i of results belongs to entry i of recordings throughout. A result that holds a failure is
// passed over by later steps and keeps its first message, so one refused controller does not stop
// the others.
QList<Result<Recorded>> SiteBook::RecordTogether(QList<Recording> recordings, int lockWaitMs,
                                                 bool inMemory) {
    for (Recording& recording : recordings)
        PrepareRecording(recording);
    QList<Result<Recorded>> results;
    for (const Recording& recording : recordings) {
        const QString problem = BookNameProblem(recording.name);
        results.append(problem.isEmpty() ? Result<Recorded>(Recorded())
                                         : Result<Recorded>(Failure{problem, EINVAL}));
    }
    // For a failure that already speaks of the whole book: it is given unchanged to the recordings
    // still standing. failed below words one for each controller instead.
    auto everyOne = [&](const Failure& failure) {
        for (Result<Recorded>& result : results)
            if (result)
                result = failure;
        return results;
    };
    auto failedFor = [&](const QString& name, const QString& why) {
        return Failure{QStringLiteral("%1 was not recorded in the site book %2: %3")
                           .arg(name, QDir::toNativeSeparators(folder_), why)};
    };
    auto failed = [&](const QString& why) {
        for (qsizetype i = 0; i < results.size(); ++i)
            if (results[i])
                results[i] = failedFor(recordings[i].name, why);
        return results;
    };
    // A SiteBook may live long after Open, and .git may have been exchanged for a link or a file
    // since.
    if (const QString problem = GitFolderProblem(folder_, folder_); !problem.isEmpty())
        return everyOne(Failure{problem, EINVAL});
    Result<ObjectBatch> batch = ObjectBatch::Open(repository_.get(), folder_, inMemory);
    if (!batch)
        return failed(batch.message());
    // From here on the batch's repository is used, so that later steps find the objects made in
    // this turn. FilesOf still reads through repository_, which is enough because the branch does
    // not move before the loop is over.
    git_repository* repository = batch->repository();
    RecordingLock lock;
    QStringList left;
    if (const Result<> taken = lock.Take(repository, folder_, lockWaitMs, left); !taken)
        return everyOne(taken.failure());

    // Tested before anything is put back, so that the files of an unfinished merge stay as they
    // are.
    if (git_repository_state(repository) != GIT_REPOSITORY_STATE_NONE)
        return failed(QStringLiteral("git is in the middle of a merge or another operation in "
                                     "the book; finish it (git commit, or git merge --abort) "
                                     "and record again"));
    // Read only now that the lock is held: a version another program added during the wait has to
    // be the parent of ours.
    const Result<Commit> head = HeadCommit(repository);
    if (!head)
        return failed(head.message());
    // What a killed recording had begun to change goes back to the last version, file and
    // index; a version it committed is the last version.
    if (const Result<> back = PutBackLeft(repository, head->get(), folder_, left); !back) {
        // The mark stays, so that the next recording tries again to put these files back.
        lock.Keep();
        return failed(back.message());
    }
    // The old names are dealt with, and the mark starts empty for the files of this turn. The
    // index is locked only after PutBackLeft, which has to change it.
    lock.Clear();
    IndexLock indexLock;
    if (const Result<> locked = indexLock.Take(repository); !locked)
        return failed(locked.message());

    // Each controller's version is a commit of its own on top of the one before, made in
    // memory; the objects, the branch, the files' folder and the index are then written once
    // for them all.
    Commit tip;
    // tip moves on with each version while head stays the state to return to, so tip gets a copy
    // of its own. In a book without commits both are empty.
    if (*head) {
        git_commit* copy = nullptr;
        if (git_commit_dup(&copy, head->get()) < 0)
            return failed(GitError());
        tip.reset(copy);
    }
    QList<IndexEntry> entries;
    // The files changed so far, each named in the lock's mark before it is changed and put
    // back should its version not be committed.
    QStringList changedFiles;
    // A failure is kept until a commit is really needed, so an unchanged configuration passes
    // without a usable identity.
    const Result<Signature> author = BookAuthor(repository);
    for (qsizetype i = 0; i < recordings.size(); ++i) {
        if (!results[i])
            continue;
        const QString& name = recordings[i].name;
        auto fail = [&](const QString& why) {
            results[i] = failedFor(name, why);
        };
        const QStringList found = FilesOf(name);
        if (found.size() > 1) {
            fail(QStringLiteral("the book holds %1, names that differ only in case, which a "
                                "Windows clone of the book cannot hold apart. Keep one (git mv "
                                "or git rm the others, then git commit), then record again")
                     .arg(found.join(QStringLiteral(" and "))));
            continue;
        }
        // An existing North.INI is carried on under its own spelling; a new north.ini beside it
        // would be the second file refused above.
        const QString fileName =
            found.isEmpty() ? name + QStringLiteral(".ini") : found.constFirst();
        const QByteArray gitPath = fileName.toUtf8();
        const QString path = folder_ + u'/' + fileName;
        if (const QString problem = NotPlainFile(path, fileName); !problem.isEmpty()) {
            fail(problem);
            continue;
        }
        // The folder may hold a plain file while the last version holds something else under the
        // name, so the tree is tested as well. A name it does not hold is no problem: that is a
        // first version.
        if (const Tree tree = TreeOf(tip.get())) {
            git_tree_entry* entry = nullptr;
            if (git_tree_entry_bypath(&entry, tree.get(), gitPath.constData()) == 0) {
                const TreeEntry owned(entry);
                // An executable file is let through; its next version is stored with the plain
                // file mode.
                if (git_tree_entry_filemode(entry) != GIT_FILEMODE_BLOB &&
                    git_tree_entry_filemode(entry) != GIT_FILEMODE_BLOB_EXECUTABLE) {
                    fail(QStringLiteral("%1 is no plain file in the book's last version (a "
                                        "symbolic link or a folder); put the controller's file "
                                        "in its place and commit it, then record again")
                             .arg(fileName));
                    continue;
                }
            }
        }
        const Result<LastFile> last = LastFileOf(repository, tip.get(), gitPath);
        if (!last) {
            fail(last.message());
            continue;
        }
        const IniFile lastFile = IniFile::FromBytes(last->bytes);
        if (const Result<> one = RefuseRepeatedKeys(fileName, lastFile); !one) {
            fail(one.message());
            continue;
        }
        // git's own attributes file outranks the book's .gitattributes: it gets the rule too,
        // and git's lookup then says whether the file is kept as written.
        if (const Result<> info = KeepInfoAttributes(repository); !info) {
            fail(info.message());
            continue;
        }
        if (const QString problem = AttributesProblem(repository, gitPath); !problem.isEmpty()) {
            fail(problem);
            continue;
        }
        const Result<QByteArray>& content = *recordings[i].content;
        if (const QString work = UncommittedChanges(repository, *last, path, fileName,
                                                    content ? *content : QByteArray());
            !work.isEmpty()) {
            fail(work);
            continue;
        }
        // Asked of tip rather than head, so that an attributes file committed earlier in this turn
        // counts. Empty bytes mean that there is nothing to commit for it.
        const Result<QByteArray> attributes = AttributesToCommit(repository, tip.get(), folder_);
        if (!attributes) {
            fail(attributes.message());
            continue;
        }

        // This refers into results. Once fail or undo has put a failure there it must not be used,
        // which is why each of those calls is followed by continue.
        Recorded& result = *results[i];
        result.first = !last->id;
        if (last->id)
            result.differences = CompareConfigurations(ReadFile(lastFile), *recordings[i].readBack);
        // A first version has no differences to list but still has to be made, so it counts as
        // changed.
        const bool changed = result.first || !result.differences.isEmpty();
        if (!changed) {
            // The controller's last version, not the book's last commit (another one's).
            const Result<QList<BookVersion>> versions = Versions(repository, gitPath, 1);
            // Unchanged means that the file has a last version, so tip is set and can be read
            // here.
            result.id = versions && !versions->isEmpty() ? versions->constFirst().id
                                                         : Hex(*git_commit_id(tip.get()));
        }
        // Unchanged with no attributes due ends here. Unchanged with attributes due goes on to a
        // commit of the attributes file alone, and a changed controller writes its own file, with
        // the attributes file in the same commit when due.
        if (!changed && attributes->isEmpty()) {
            // A file removed from the folder is brought back.
            const Result<bool> kept = KeepFile(path, last->bytes, false);
            if (!kept) {
                fail(kept.message());
                continue;
            }
            entries.append({gitPath, *last->id, last->bytes, *kept});
            continue;
        }

        struct Written {
            QString fileName;
            QByteArray bytes;
            git_oid id;
        };
        QList<Written> files;
        // Goes back to tip, not head, so that what earlier recordings of this turn committed
        // stays. Errors of PutBack are dropped, since the first failure is the one to report.
        auto undo = [&](const QString& why) {
            for (const Written& file : files)
                (void)PutBack(repository, tip.get(), folder_, file.fileName, false);
            fail(why);
        };
        auto write = [&](const QString& file, const QByteArray& bytes) -> Result<> {
            // The name goes into the mark before the file changes: a program killed in between
            // leaves a trace for the next recording. It also joins files before the write, so that
            // undo covers a write that failed halfway.
            if (const Result<> named = lock.Touching(file); !named)
                return named;
            files.append({file, bytes, {}});
            const Result<bool> kept = KeepFile(folder_ + u'/' + file, bytes, false);
            return kept ? Result<>() : Result<>(kept.failure());
        };
        // Content that could not be made matters only when there is a version to write.
        if (changed && !content) {
            fail(content.message());
            continue;
        }
        if (changed)
            if (const Result<> saved = write(fileName, *content); !saved) {
                undo(saved.message());
                continue;
            }
        if (!attributes->isEmpty())
            if (const Result<> saved = write(QString::fromLatin1(kAttributesName), *attributes);
                !saved) {
                undo(saved.message());
                continue;
            }

        const Tree parentTree = TreeOf(tip.get());
        git_treebuilder* builder = nullptr;
        // The builder starts with the parent's entries, so the files of the other controllers pass
        // into the new version untouched; without a parent it starts empty.
        if (git_treebuilder_new(&builder, repository, parentTree.get()) < 0) {
            undo(GitError());
            continue;
        }
        const TreeBuilder ownedBuilder(builder);
        bool built = true;
        for (Written& file : files) {
            const QByteArray filePath = file.fileName.toUtf8();
            // After a first failure no further git call is made, so GitError still tells of that
            // one.
            built = built &&
                    git_blob_create_from_buffer(&file.id, repository, file.bytes.constData(),
                                                size_t(file.bytes.size())) == 0 &&
                    git_treebuilder_insert(nullptr, builder, filePath.constData(), &file.id,
                                           GIT_FILEMODE_BLOB) == 0;
        }
        git_oid treeId, commitId;
        git_tree* tree = nullptr;
        if (!built || git_treebuilder_write(&treeId, builder) < 0 ||
            git_tree_lookup(&tree, repository, &treeId) < 0) {
            undo(GitError());
            continue;
        }
        const Tree ownedTree(tree);
        if (!author) {
            undo(author.message());
            continue;
        }
        const QByteArray message =
            changed ? MessageOf(recordings[i].whatHappened, result.differences).toUtf8()
                    : QByteArray(kAttributesMessage);
        // In a book without commits the array holds a null pointer, but the count passed below is
        // then 0 and it is not read.
        const git_commit* parents[] = {tip.get()};
        git_commit* made = nullptr;
        // The null reference name makes a commit that no branch points to yet. Should a later step
        // fail, the branch still names the old version; MoveBranch moves it once for the whole
        // turn.
        if (git_commit_create(&commitId, repository, nullptr, author->get(), author->get(), nullptr,
                              message.constData(), tree, tip ? 1 : 0, parents) < 0 ||
            git_commit_lookup(&made, repository, &commitId) < 0) {
            undo(GitError());
            continue;
        }
        // The next recording builds on this commit. From here on undo no longer covers these
        // files; changedFiles does, back to head.
        tip.reset(made);
        // A commit of the attributes file alone is no version of the controller: recorded stays
        // false and id keeps the controller's last version.
        result.recorded = changed;
        if (changed)
            result.id = Hex(commitId);
        for (const Written& file : files) {
            entries.append({file.fileName.toUtf8(), file.id, file.bytes, true});
            changedFiles.append(file.fileName);
        }
        if (!changed) {
            // The file as the last version holds it, which the new attributes compare byte for
            // byte (git may have stored it with other line ends).
            const Result<bool> kept = KeepFile(path, last->bytes, false);
            if (!kept) {
                fail(kept.message());
                continue;
            }
            entries.append({gitPath, *last->id, last->bytes, *kept});
        }
    }

    // Every version is on the disk before the branch names the last of them.
    const bool committed =
        tip && (!*head || !git_oid_equal(git_commit_id(tip.get()), git_commit_id(head->get())));
    // Goes back to head, since none of the turn's commits will be on the branch. A recording that
    // found its controller unchanged keeps its result, because that last version still stands.
    auto putBack = [&](const QString& why) {
        for (const QString& file : changedFiles)
            (void)PutBack(repository, head->get(), folder_, file, false);
        for (qsizetype i = 0; i < results.size(); ++i)
            if (results[i] && (results[i]->recorded || results[i]->first))
                results[i] = failedFor(recordings[i].name, why);
        return results;
    };
    // The files' new names go to the disk once, before the versions that hold them.
    if (const Result<> flushed = FlushFolder(folder_); !flushed)
        return putBack(flushed.message());
    if (committed) {
        // Objects first, then the branch: a stop between the two leaves objects that nothing
        // names, while the other order could leave a branch that names a missing commit.
        if (const Result<> written = batch->Write(); !written)
            return putBack(written.message());
        if (const Result<> moved =
                MoveBranch(repository, *git_commit_id(tip.get()), git_commit_summary(tip.get()));
            !moved)
            return putBack(moved.message());
    }

    // The index follows, so that git sees the folder as clean.
    indexLock.Release();
    if (const Result<> indexed = KeepIndexEntries(repository, entries); !indexed) {
        // The next recording brings the index to the versions.
        lock.Keep();
        // The branch has already moved, so no file is put back. The message for a new version says
        // that it is recorded, with the first seven digits of its id, so that nobody takes the
        // version for lost.
        for (qsizetype i = 0; i < results.size(); ++i)
            if (results[i])
                results[i] = failedFor(recordings[i].name,
                                       results[i]->recorded
                                           ? QStringLiteral("version %1 is recorded, but %2")
                                                 .arg(results[i]->id.left(7), indexed.message())
                                           : indexed.message());
    }
    return results;
}

} // namespace qn520
