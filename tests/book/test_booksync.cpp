// Books of several users shared through a bare repository in a folder: versions recorded on one
// side come and go as they are, a controller recorded on both sides keeps the later recording
// current and both in the history, notes are merged as git merges text, and what git merged
// line by line, another kind of repository, or work not committed stops the sync. The real git
// program checks every repository afterwards.
#include "book/BookSync.h"
#include "book/SiteBook.h"

#include "config/ConfigFile.h"

#include "GitProgram.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <optional>
#include <thread>

using namespace qn520;
using namespace qn520::gittest;

namespace {

// A blank configuration that differs from any other one made here in two values, the fault hours
// and the text of device 5. The tests read the fault hours back to learn whose recording is
// current: 4 is Ann's and 3 is Sam's in bothRecorded.
Configuration Site(int faultHours, const QByteArray& text5) {
    Configuration site = Configuration::Blank();
    site.settings.faultHours = faultHours;
    site.devices[5].deviceId = 55;
    StoreField(site.devices[5].text, text5);
    return site;
}

// A file that cannot be opened reads as "<missing>", so it never equals a recorded file. Two such
// files do equal each other, so a comparison alone does not prove that either exists.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces the whole file, without text mode, so the \r\n line ends of a controller's file stay as
// given. The file is closed on return, before git is next run on it.
void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Commit times are whole seconds: the next recording is a later one.
void NextSecond() {
    // 1100 ms crosses a second boundary wherever it starts: from 10.00 to 11.10, or from 10.95 to
    // 12.05. A shorter wait could leave two recordings with equal times and no later one.
    QThread::msleep(1100);
}

} // namespace

// All tests share one temporary folder. Each test run gets an empty bare remote from init(), makes
// its books with Book(), fills them with Record() and exchanges them with Sync(), then compares
// files and commit ids.
class TestBookSync : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Goes into the name of each remote, book and clone, so that no two tests or data rows meet in
    // the same folder of dir_.
    int serial_ = 0;
    // Set anew by init() before each test run; Sync() reads it at the time of the call.
    QString remote_;

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Porcelain status prints a line for each changed, staged or untracked file, so empty output
    // also means that the sync left no stray files in the book.
    void Clean(const QString& folder) const {
        const Program status = Git(folder, {"status", "--porcelain"});
        QCOMPARE(status.out, QString());
    }
    // A user's book, with the user's git identity.
    QString Book(const QString& user) {
        // In the first test the remote takes number 1, so the books become "Ann Field-2" and "Sam
        // Tech-3". The space in the name also puts every git call on such a folder to the test.
        const QString folder = path(QStringLiteral("%1-%2").arg(user).arg(++serial_));
        const Result<SiteBook> book = SiteBook::Open(folder);
        if (!book)
            return {};
        // Written to the book's own git config, so it has to follow Open(), which provides the
        // repository. The name set here is the one the sync texts quote, as in "recorded by Sam
        // Tech".
        Git(folder, {"config", "user.name", user});
        Git(folder, {"config", "user.email", user.section(' ', 0, 0).toLower() + "@example.com"});
        return folder;
    }
    // Opens the book afresh for each recording, as a separate run of the program would. The port
    // ends the note, which is why tests can expect a sync text to end with " on COM3".
    static Result<Recorded> Record(const QString& folder, const QString& name,
                                   const Configuration& configuration, const QString& port) {
        Result<SiteBook> book = SiteBook::Open(folder);
        if (!book)
            return book.failure();
        return book->Record(name, configuration, "Loaded from station 1 on " + port);
    }
    // Names the current remote on every call. Tests that need the stored address, a progress
    // callback or a limit on attempts call SyncBook() with settings of their own.
    Result<SyncOutcome> Sync(const QString& folder) const {
        SyncSettings settings;
        settings.remote = remote_;
        return SyncBook(folder, settings);
    }
    // Ann records the controller and shares the book; Sam's book takes it.
    void Shared(const QString& ann, const QString& sam, const QString& name) const {
        // The order matters: the remote is empty until Ann's sync. Afterwards both books stand on
        // a common commit, so what a test records next counts as a change on one side or on both.
        QVERIFY(Record(ann, name, Site(2, "Ann"), "COM1"));
        QVERIFY(Sync(ann));
        QVERIFY(Sync(sam));
    }
    // A commit id covers the files and all the history behind them, so equal heads prove more than
    // equal files: both books hold the same versions in the same order.
    static QString Head(const QString& folder) {
        return Git(folder, {"rev-parse", "HEAD"}).out.trimmed();
    }
    static QStringList Lines(const SyncOutcome& outcome) {
        QStringList lines;
        for (const ControllerSync& sync : outcome.controllers)
            lines.append(sync.text);
        return lines;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Nothing of the user's own git settings.
        qputenv("HOME", QFile::encodeName(dir_.path()));
        // Leaves out the system-wide settings; HOME and XDG_CONFIG_HOME cover the two places for
        // the user's own.
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(".config")));
    }

    // Qt Test calls this before each test function and again before each data row, so no row sees
    // what another one sent.
    void init() {
        remote_ = path(QStringLiteral("remote-%1.git").arg(++serial_));
        GitOk(dir_.path(), {"init", "--bare", "-q", remote_});
    }

    // One side's recordings go out as they are; the other's come in; a sync with nothing new
    // changes nothing.
    void oneSideOnly() {
        const QString ann = Book("Ann Field"), sam = Book("Sam Tech");
        QVERIFY(Record(ann, "north", Site(4, "Bath"), "COM3"));
        Result<SyncOutcome> first = Sync(ann);
        QVERIFY2(first, qPrintable(first.message()));
        QVERIFY(first->wentOut);
        QVERIFY(!first->cameIn);
        QCOMPARE(first->controllers.size(), 1);
        QCOMPARE(first->controllers[0].kind, ControllerSync::Kind::WentOut);
        // The date and time in the middle change from run to run, so only the start and the end of
        // the text are checked.
        QVERIFY2(first->controllers[0].text.startsWith("north: went out, recorded here on "),
                 qPrintable(first->controllers[0].text));
        QVERIFY(first->controllers[0].text.endsWith(" on COM3"));
        // The sync has stored the address it was given in the book. The third sync below depends
        // on it, since its settings name no remote.
        QCOMPARE(BookRemote(ann), remote_);

        // Sam's book was started on its own and already holds a recording when it first meets the
        // remote, so one sync has to take north in and send south out.
        QVERIFY(Record(sam, "south", Site(6, "Hall"), "COM4"));
        Result<SyncOutcome> second = Sync(sam);
        QVERIFY2(second, qPrintable(second.message()));
        QVERIFY(second->cameIn);
        QVERIFY(second->wentOut);
        QCOMPARE(Bytes(sam + "/north.ini"), Bytes(ann + "/north.ini"));

        // The stored address is used from now on.
        SyncSettings stored;
        Result<SyncOutcome> third = SyncBook(ann, stored);
        QVERIFY2(third, qPrintable(third.message()));
        // Ann recorded nothing since her first sync, so her book just moves forward to Sam's
        // commit. A commit of its own would count as going out and make the two heads differ
        // below.
        QVERIFY(third->cameIn);
        QVERIFY(!third->wentOut);
        QCOMPARE(third->controllers.size(), 1);
        const QString cameIn = third->controllers[0].text;
        QVERIFY2(cameIn.startsWith("south: came in, recorded by Sam Tech on ") &&
                     cameIn.endsWith(" on COM4"),
                 qPrintable(cameIn));
        QCOMPARE(Bytes(ann + "/south.ini"), Bytes(sam + "/south.ini"));
        QCOMPARE(Head(ann), Head(sam));
        Result<SyncOutcome> nothing = SyncBook(ann, stored);
        QVERIFY(nothing);
        QVERIFY(!nothing->cameIn && !nothing->wentOut && nothing->controllers.isEmpty());
        for (const QString& folder : {ann, sam, remote_})
            Sound(folder);
        Clean(ann);
        Clean(sam);
    }

    // Two users record the same controller; whichever syncs first, the later recording is
    // current on both sides afterwards and both are in the history.
    void bothRecorded_data() {
        // Ann's recording is the later one in both rows; just the order of the syncs changes.
        QTest::addColumn<bool>("laterSyncsFirst");
        QTest::newRow("earlier recording syncs first") << false;
        QTest::newRow("later recording syncs first") << true;
    }
    void bothRecorded() {
        QFETCH(bool, laterSyncsFirst);
        const QString ann = Book("Ann Field"), sam = Book("Sam Tech");
        Shared(ann, sam, "lobby");
        QCOMPARE(Bytes(sam + "/lobby.ini"), Bytes(ann + "/lobby.ini"));

        // Sam records 3 hours first and Ann 4 hours at least a second later, so Ann's file is the
        // one expected everywhere at the end. Without the pause the two times could be equal.
        const Result<Recorded> samVersion = Record(sam, "lobby", Site(3, "Sam's"), "COM4");
        QVERIFY(samVersion);
        NextSecond();
        const Result<Recorded> annVersion = Record(ann, "lobby", Site(4, "Ann's"), "COM3");
        QVERIFY(annVersion);
        const QByteArray later = Bytes(ann + "/lobby.ini");

        // The second user to sync is the one who finds both recordings and combines them, so the
        // outcome is checked from that side.
        const QString first = laterSyncsFirst ? ann : sam, second = laterSyncsFirst ? sam : ann;
        Result<SyncOutcome> one = Sync(first);
        QVERIFY2(one, qPrintable(one.message()));
        QVERIFY(one->wentOut);
        Result<SyncOutcome> two = Sync(second);
        QVERIFY2(two, qPrintable(two.message()));
        QCOMPARE(two->controllers.size(), 1);
        const ControllerSync& both = two->controllers[0];
        QCOMPARE(both.kind, ControllerSync::Kind::BothRecorded);
        // "Ours" is the side that syncs. When Sam goes first, Ann combines and her own later file
        // stays current: true. When Ann goes first, Sam combines and hers replaces his: false.
        QCOMPARE(both.oursCurrent, laterSyncsFirst == false);
        QVERIFY2(both.text.startsWith("lobby: recorded here on "), qPrintable(both.text));
        QVERIFY2(both.text.endsWith(laterSyncsFirst
                                        ? "; Ann's is current, yours is in the history"
                                        : "; yours is current, Sam's is in the history"),
                 qPrintable(both.text));
        QVERIFY(
            both.text.contains(laterSyncsFirst ? " and by Ann Field on " : " and by Sam Tech on "));
        QVERIFY(both.text.contains(laterSyncsFirst ? " on COM3" : " on COM4"));
        // The first user has not yet seen the commit that combined the two; without this sync the
        // heads would differ.
        QVERIFY(Sync(first));

        for (const QString& folder : {ann, sam}) {
            QCOMPARE(Bytes(folder + "/lobby.ini"), later);
            Result<SiteBook> book = SiteBook::Open(folder);
            QVERIFY(book);
            const Result<QList<BookVersion>> history = book->History("lobby");
            QVERIFY2(history, qPrintable(history.message()));
            QStringList ids;
            for (const BookVersion& version : *history)
                ids.append(version.id);
            // The ids handed out when recording must still be found, so the recording that lost is
            // kept as its original commit, not copied or rewritten.
            QVERIFY2(ids.contains(samVersion->id) && ids.contains(annVersion->id),
                     qPrintable(ids.join(' ')));
            // Never merged line by line: the current file is Ann's, byte for byte.
            const Result<Configuration> current = book->Version("lobby", "HEAD");
            QVERIFY(current);
            QCOMPARE(current->settings.faultHours, 4);
            Sound(folder);
            Clean(folder);
        }
        QCOMPARE(Head(ann), Head(sam));
        Sound(remote_);
    }

    // A third user syncs in between: each sync takes what the ones before sent.
    void thirdUserBetween() {
        const QString ann = Book("Ann Field"), sam = Book("Sam Tech"), lee = Book("Lee Wire");
        Shared(ann, sam, "lobby");
        QVERIFY(Sync(lee));
        // Sam records first but syncs after Lee. What decides is the time of recording, so Lee's 5
        // hours must win over Sam's 3 although Lee's version reached the remote earlier.
        QVERIFY(Record(sam, "lobby", Site(3, "Sam"), "COM2"));
        NextSecond();
        QVERIFY(Record(lee, "lobby", Site(5, "Lee"), "COM5"));
        QVERIFY(Record(lee, "garage", Site(6, "Lee"), "COM5"));
        Result<SyncOutcome> leeSync = Sync(lee);
        QVERIFY2(leeSync, qPrintable(leeSync.message()));
        // Sam's recording is still in his own book only, so there is nothing for Lee to take in.
        QVERIFY(!leeSync->cameIn);
        Result<SyncOutcome> samSync = Sync(sam);
        QVERIFY2(samSync, qPrintable(samSync.message()));
        QVERIFY(samSync->cameIn);
        // Lee's garage comes in with the same sync, so the lobby text is looked for among all
        // lines and not at a fixed place.
        QVERIFY2(Lines(*samSync).contains(QRegularExpression("^lobby: recorded here .* and by "
                                                             "Lee Wire .*; Lee's is current, "
                                                             "yours is in the history$")),
                 qPrintable(Lines(*samSync).join('\n')));
        Result<SyncOutcome> annSync = Sync(ann);
        QVERIFY(annSync);
        QVERIFY(annSync->cameIn && !annSync->wentOut);
        // Lee's book lacks the commit with which Sam combined the two versions. After this sync
        // all three heads can be equal.
        QVERIFY(Sync(lee));
        for (const QString& folder : {ann, sam, lee}) {
            QCOMPARE(Bytes(folder + "/lobby.ini"), Bytes(lee + "/lobby.ini"));
            QCOMPARE(Bytes(folder + "/garage.ini"), Bytes(lee + "/garage.ini"));
            QCOMPARE(Head(folder), Head(ann));
            Sound(folder);
        }
        const Result<Configuration> current = SiteBook::Open(ann)->Version("lobby", "HEAD");
        QVERIFY(current);
        QCOMPARE(current->settings.faultHours, 5);
    }

    // Removed on one side, recorded on the other: the recording is kept, on both sides.
    void removedAndRecorded() {
        const QString ann = Book("Ann Field"), sam = Book("Sam Tech");
        Shared(ann, sam, "lobby");
        // Plain git takes the file out, so the sync meets an ordinary commit that deletes it.
        GitOk(ann, {"rm", "-q", "lobby.ini"});
        GitOk(ann, {"commit", "-q", "-m", "lobby taken out"});
        // No pause comes before this recording: it is to be kept because it is a recording,
        // whatever the two commit times are.
        QVERIFY(Record(sam, "lobby", Site(7, "Sam"), "COM2"));
        QVERIFY(Sync(sam));
        Result<SyncOutcome> annSync = Sync(ann);
        QVERIFY2(annSync, qPrintable(annSync.message()));
        QCOMPARE(annSync->controllers.size(), 1);
        QCOMPARE(annSync->controllers[0].kind, ControllerSync::Kind::RemovedKept);
        QVERIFY2(annSync->controllers[0].text.contains("the recording is kept"),
                 qPrintable(annSync->controllers[0].text));
        QCOMPARE(Bytes(ann + "/lobby.ini"), Bytes(sam + "/lobby.ini"));
        Clean(ann);
        Sound(ann);
    }

    // Other files are merged as git merges text; where they conflict nothing changes on
    // either side and the sync names the file.
    void notes_data() {
        QTest::addColumn<QByteArray>("annNotes");
        QTest::addColumn<QByteArray>("samNotes");
        QTest::addColumn<QByteArray>("merged"); // empty: a conflict
        // Starting from one, two, three, Ann changes the first line and Sam the last. The
        // unchanged line between them keeps the changes apart; git reports a conflict for changes
        // to neighbouring lines.
        QTest::newRow("other lines")
            << QByteArray("one ann\ntwo\nthree\n") << QByteArray("one\ntwo\nthree sam\n")
            << QByteArray("one ann\ntwo\nthree sam\n");
        QTest::newRow("the same line") << QByteArray("one ann\ntwo\nthree\n")
                                       << QByteArray("one sam\ntwo\nthree\n") << QByteArray();
    }
    void notes() {
        QFETCH(QByteArray, annNotes);
        QFETCH(QByteArray, samNotes);
        QFETCH(QByteArray, merged);
        const QString ann = Book("Ann Field"), sam = Book("Sam Tech");
        QVERIFY(Record(ann, "lobby", Site(2, "Ann"), "COM1"));
        Write(ann + "/notes.txt", "one\ntwo\nthree\n");
        GitOk(ann, {"add", "notes.txt"});
        GitOk(ann, {"commit", "-q", "-m", "notes"});
        QVERIFY(Sync(ann));
        QVERIFY(Sync(sam));
        // Commit with -a takes only files git already tracks. Sam's book has notes.txt from the
        // sync above, so both commits build on the same three lines.
        for (const auto& [folder, text] : {std::pair{ann, annNotes}, std::pair{sam, samNotes}}) {
            Write(folder + "/notes.txt", text);
            GitOk(folder, {"commit", "-q", "-am", "notes changed"});
        }
        // Sam's notes reach the remote first, which leaves the merging, or the conflict, to Ann's
        // sync.
        QVERIFY(Sync(sam));
        const QString before = Head(ann), remoteBefore = Git(remote_, {"rev-parse", "HEAD"}).out;
        Result<SyncOutcome> annSync = Sync(ann);
        if (merged.isEmpty()) {
            QVERIFY(!annSync);
            QVERIFY2(annSync.message().contains("notes.txt"), qPrintable(annSync.message()));
            // A conflict has a code other than that of a remote that cannot be used, so a caller
            // can tell the two apart.
            QVERIFY(annSync.code() != kSyncRemoteProblem);
            // Neither head has moved and Ann's notes are as she wrote them, without conflict
            // marks: the merge is tried without touching her folder.
            QCOMPARE(Head(ann), before);
            QCOMPARE(Git(remote_, {"rev-parse", "HEAD"}).out, remoteBefore);
            QCOMPARE(Bytes(ann + "/notes.txt"), annNotes);
        } else {
            QVERIFY2(annSync, qPrintable(annSync.message()));
            QCOMPARE(annSync->otherFiles, QStringList{"notes.txt: combined"});
            QCOMPARE(Bytes(ann + "/notes.txt"), merged);
            QVERIFY(Sync(sam));
            QCOMPARE(Bytes(sam + "/notes.txt"), merged);
        }
        Clean(ann);
        Sound(ann);
    }

    // A controller's file that plain git merged line by line and pushed is never made current:
    // the book's own stays, and the sync names it.
    void lineMergedOnTheRemote_data() {
        QTest::addColumn<bool>("conflictMarks");
        QTest::newRow("a key twice in one section") << false;
        QTest::newRow("conflict marks") << true;
    }
    void lineMergedOnTheRemote() {
        QFETCH(bool, conflictMarks);
        const QString ann = Book("Ann Field");
        QVERIFY(Record(ann, "lobby", Site(2, "Ann"), "COM1"));
        QVERIFY(Sync(ann));
        const QByteArray ours = Bytes(ann + "/lobby.ini");
        // An ordinary clone stands for someone who works with git alone, so nothing of the book's
        // own rules applies to what is pushed from it.
        const QString plain = path(QStringLiteral("plain-%1").arg(++serial_));
        GitOk(dir_.path(), {"clone", "-q", remote_, plain});
        QByteArray merged = ours;
        // The start of the second line. The first row inserts a copy of that line before itself:
        // if it starts at 10 and its \r\n is at 24, 24 - 10 + 2 = 16 bytes are copied, line end
        // included.
        const qsizetype at = merged.indexOf("\r\n") + 2;
        merged.insert(at, conflictMarks
                              ? QByteArray("<<<<<<< HEAD\r\nFaultHours=2\r\n=======\r\n"
                                           "FaultHours=3\r\n>>>>>>> theirs\r\n")
                              : QByteArray(merged.mid(at, merged.indexOf("\r\n", at) - at + 2)));
        Write(plain + "/lobby.ini", merged);
        // The clone has no identity and the user's settings are shut out, so the name is given for
        // this one commit; the sync text quotes it later.
        GitOk(plain, {"-c", "user.name=Pat Plain", "-c", "user.email=pat@example.com", "commit",
                      "-q", "-am", "merged by hand"});
        GitOk(plain, {"push", "-q", "origin", "HEAD"});

        Result<SyncOutcome> sync = Sync(ann);
        QVERIFY2(sync, qPrintable(sync.message()));
        // The sync as a whole succeeds; a refused version is reported by this flag and by the
        // controller's entry, not as a failure.
        QVERIFY(sync->refused);
        QCOMPARE(sync->controllers.size(), 1);
        QCOMPARE(sync->controllers[0].kind, ControllerSync::Kind::Refused);
        QVERIFY2(sync->controllers[0].text.contains("lobby: the version recorded by Pat Plain"),
                 qPrintable(sync->controllers[0].text));
        QVERIFY(sync->controllers[0].text.contains("merged line by line"));
        QCOMPARE(Bytes(ann + "/lobby.ini"), ours);
        // The remote's current file is the book's again; the merged one is in the history.
        QVERIFY(sync->wentOut);
        GitOk(plain, {"pull", "-q"});
        QCOMPARE(Bytes(plain + "/lobby.ini"), ours);
        Sound(ann);
        Sound(remote_);
    }

    // A repository that is no site book is refused before anything is combined.
    void notABook() {
        const QString other = path(QStringLiteral("project-%1").arg(++serial_));
        GitOk(dir_.path(), {"init", "-q", other});
        QDir().mkpath(other + "/src");
        Write(other + "/README.md", "# A project\n");
        // This puts a subfolder in the repository. The flat one further down has none and is
        // refused with another message.
        Write(other + "/src/main.c", "int main(void) { return 0; }\n");
        GitOk(other, {"add", "."});
        GitOk(other, {"-c", "user.name=Dev", "-c", "user.email=dev@example.com", "commit", "-q",
                      "-m", "project"});
        // Pushes by address to a named branch, as the project has no remote set up. The bare
        // repository is empty, so the push needs no force.
        GitOk(other, {"push", "-q", remote_, "HEAD:refs/heads/master"});
        const QString ann = Book("Ann Field");
        QVERIFY(Record(ann, "lobby", Site(2, "Ann"), "COM1"));
        const QString before = Head(ann);
        const Result<SyncOutcome> sync = Sync(ann);
        QVERIFY(!sync);
        QCOMPARE(sync.code(), kSyncRemoteProblem);
        QVERIFY2(sync.message().contains("is no site book"), qPrintable(sync.message()));
        QCOMPARE(Head(ann), before);
        QVERIFY(!QFileInfo::exists(ann + "/README.md"));

        // Files only, but none of them a controller's.
        const QString flat = path(QStringLiteral("flat-%1").arg(++serial_));
        GitOk(dir_.path(), {"init", "-q", flat});
        Write(flat + "/README.md", "# A project\n");
        GitOk(flat, {"add", "."});
        GitOk(flat, {"-c", "user.name=Dev", "-c", "user.email=dev@example.com", "commit", "-q",
                     "-m", "project"});
        // The flat repository shares no history with the project already there, so git would turn
        // down the push without --force.
        GitOk(flat, {"push", "-q", "--force", remote_, "HEAD:refs/heads/master"});
        const Result<SyncOutcome> again = Sync(ann);
        QVERIFY(!again);
        QVERIFY2(again.message().contains("holds no controller's file"),
                 qPrintable(again.message()));
        QCOMPARE(Head(ann), before);
    }

    // The same controller under names that differ in case on the two sides is refused.
    void namesInOtherCase() {
        const QString ann = Book("Ann Field"), sam = Book("Sam Tech");
        // A shared controller comes first so that both books have a common start and the names are
        // the only thing in the way.
        Shared(ann, sam, "base");
        QVERIFY(Record(ann, "north", Site(2, "Ann"), "COM1"));
        QVERIFY(Sync(ann));
        // North.ini and north.ini are two files to git but one on a file system that ignores case,
        // where one would overwrite the other.
        QVERIFY(Record(sam, "North", Site(3, "Sam"), "COM2"));
        const QString before = Head(sam);
        const Result<SyncOutcome> sync = Sync(sam);
        QVERIFY(!sync);
        QVERIFY2(sync.message().contains("North.ini and north.ini"), qPrintable(sync.message()));
        QCOMPARE(Head(sam), before);
    }

    // Work that git does not hold stops the sync before anything is sent or changed.
    void uncommittedStops() {
        const QString ann = Book("Ann Field"), sam = Book("Sam Tech");
        Shared(ann, sam, "lobby");
        QVERIFY(Record(sam, "lobby", Site(3, "Sam"), "COM2"));
        QVERIFY(Sync(sam));
        // Sam's newer version of the same file waits on the remote, so a sync that went ahead
        // would have to overwrite this line, which no commit holds.
        Write(ann + "/lobby.ini", Bytes(ann + "/lobby.ini") + "Edited=by hand\r\n");
        const QString before = Head(ann);
        const Result<SyncOutcome> sync = Sync(ann);
        QVERIFY(!sync);
        QVERIFY2(sync.message().contains("lobby.ini has changes that are not committed"),
                 qPrintable(sync.message()));
        QCOMPARE(Head(ann), before);
        QVERIFY(Bytes(ann + "/lobby.ini").endsWith("Edited=by hand\r\n"));
    }

    // A book folder that does not exist is made from the remote; a remote that cannot be
    // reached leaves no folder behind.
    void clone() {
        const QString ann = Book("Ann Field");
        QVERIFY(Record(ann, "lobby", Site(2, "Ann"), "COM1"));
        QVERIFY(Sync(ann));
        const QString fresh = path(QStringLiteral("fresh-%1").arg(++serial_));
        SyncSettings settings;
        // The same folder as a URL, where the other tests give a plain path. BookRemote() must
        // return it exactly as given.
        settings.remote = QStringLiteral("file://") + remote_;
        const Result<SyncOutcome> made = SyncBook(fresh, settings);
        QVERIFY2(made, qPrintable(made.message()));
        QVERIFY(made->cameIn);
        QCOMPARE(Bytes(fresh + "/lobby.ini"), Bytes(ann + "/lobby.ini"));
        // Equal heads show that a new book starts as a plain copy, with no commit of its own.
        QCOMPARE(Head(fresh), Head(ann));
        QCOMPARE(BookRemote(fresh), settings.remote);
        Clean(fresh);
        Sound(fresh);

        const QString nowhere = path(QStringLiteral("nowhere-%1").arg(++serial_));
        settings.remote = path("no such remote.git");
        const Result<SyncOutcome> failed = SyncBook(nowhere, settings);
        QVERIFY(!failed);
        QCOMPARE(failed.code(), kSyncRemoteProblem);
        QVERIFY(!QFileInfo::exists(nowhere));
    }

    // Another sync sends while this one is sending: this one fetches and combines again, and
    // nothing either recorded is lost.
    void otherSendsMeanwhile() {
        const QString ann = Book("Ann Field"), sam = Book("Sam Tech");
        Shared(ann, sam, "base");
        QVERIFY(Record(ann, "north", Site(2, "Ann"), "COM1"));
        QVERIFY(Record(sam, "south", Site(3, "Sam"), "COM2"));
        SyncSettings settings;
        settings.remote = remote_;
        bool samSent = false;
        // SyncBook() calls this from inside the sync, after the fetch and before the send, so
        // Sam's complete sync moves the remote under Ann's. The flag is needed because the step
        // comes again on the second attempt, when Sam has nothing left to send.
        settings.progress = [&](const SyncProgress& progress) {
            if (progress.step == SyncProgress::Step::Combining && !samSent) {
                samSent = true;
                const Result<SyncOutcome> other = Sync(sam);
                QVERIFY2(other && other->wentOut, qPrintable(other.message()));
            }
        };
        const Result<SyncOutcome> annSync = SyncBook(ann, settings);
        QVERIFY2(annSync, qPrintable(annSync.message()));
        QVERIFY(samSent);
        // The first attempt cannot be sent because the remote has moved to Sam's commit; the
        // second fetches it and combines again.
        QCOMPARE(annSync->attempts, 2);
        QVERIFY(annSync->cameIn && annSync->wentOut);
        QVERIFY(Sync(sam));
        QCOMPARE(Head(ann), Head(sam));
        QCOMPARE(Git(remote_, {"rev-parse", "HEAD"}).out.trimmed(), Head(ann));
        for (const char* name : {"north", "south"}) {
            QCOMPARE(Bytes(ann + "/" + name + ".ini"), Bytes(sam + "/" + name + ".ini"));
            QVERIFY(QFileInfo::exists(ann + "/" + name + ".ini"));
        }
        Sound(remote_);
    }

    // Another sync starts while this one is sending: it waits its turn, finds the remote
    // moved, and combines again; the remote then holds what both recorded.
    void sendsTakeTurns() {
        const QString ann = Book("Ann Field"), sam = Book("Sam Tech");
        Shared(ann, sam, "base");
        QVERIFY(Record(ann, "north", Site(2, "Ann"), "COM1"));
        QVERIFY(Record(sam, "south", Site(3, "Sam"), "COM2"));
        SyncSettings settings;
        settings.remote = remote_;
        std::optional<std::thread> other;
        // Starts as a failure, so the check at the end cannot pass unless the thread has stored a
        // real outcome.
        Result<SyncOutcome> samSync = Failure{};
        // Read by the waiting loop while the other thread may be writing it, hence atomic. samSync
        // itself is read only after the join.
        std::atomic<bool> samDone = false;
        settings.progress = [&](const SyncProgress& progress) {
            // Starts the other sync once, at the first send; a later send finds the thread already
            // there.
            if (progress.step != SyncProgress::Step::Sending || other)
                return;
            other.emplace([&] {
                samSync = Sync(sam);
                samDone = true;
            });
            // Long enough for the other sync to send, were it not waiting for this one.
            for (int waited = 0; waited < 500 && !samDone; waited += 10)
                QThread::msleep(10);
        };
        const Result<SyncOutcome> annSync = SyncBook(ann, settings);
        QVERIFY(other);
        // Joined before any outcome is checked: a failed check returns from the test, and
        // destroying a thread that is still joinable ends the program.
        other->join();
        QVERIFY2(annSync, qPrintable(annSync.message()));
        QVERIFY2(samSync, qPrintable(samSync.message()));
        // Sam's first attempt was built on the remote as it was before Ann's send, so it takes a
        // second one to include north.
        QCOMPARE(samSync->attempts, 2);
        const QString files = Git(remote_, {"ls-tree", "--name-only", "HEAD"}).out;
        QVERIFY2(files.contains("north.ini") && files.contains("south.ini"), qPrintable(files));
        Sound(remote_);
    }

    // The remote goes away after the fetch: nothing here changes, and the next sync sends.
    void remoteGoneBeforeSending() {
        const QString ann = Book("Ann Field"), sam = Book("Sam Tech");
        Shared(ann, sam, "base");
        QVERIFY(Record(sam, "south", Site(3, "Sam"), "COM2"));
        QVERIFY(Sync(sam));
        QVERIFY(Record(ann, "north", Site(2, "Ann"), "COM1"));
        const QString away = remote_ + ".away";
        SyncSettings settings;
        settings.remote = remote_;
        // South is fetched by now, but north can no longer be sent. The rename works only once, so
        // the check also fails if the sync goes on to combine a second time.
        settings.progress = [&](const SyncProgress& progress) {
            if (progress.step == SyncProgress::Step::Combining)
                QVERIFY(QDir().rename(remote_, away));
        };
        const QString before = Head(ann);
        const Result<SyncOutcome> cut = SyncBook(ann, settings);
        QVERIFY(!cut);
        QCOMPARE(cut.code(), kSyncRemoteProblem);
        QCOMPARE(Head(ann), before);
        // South was already fetched, yet it must not appear in the folder: what came in becomes
        // visible only once the send has worked.
        QVERIFY(!QFileInfo::exists(ann + "/south.ini"));
        Clean(ann);
        Sound(ann);
        QVERIFY(QDir().rename(away, remote_));
        const Result<SyncOutcome> again = Sync(ann);
        QVERIFY2(again, qPrintable(again.message()));
        QVERIFY(again->cameIn && again->wentOut);
        QVERIFY(QFileInfo::exists(ann + "/south.ini"));
        Clean(ann);
    }

    // A sync that runs out of attempts says so, and changes nothing here.
    void boundedAttempts() {
        const QString ann = Book("Ann Field"), sam = Book("Sam Tech");
        Shared(ann, sam, "base");
        QVERIFY(Record(ann, "north", Site(2, "Ann"), "COM1"));
        SyncSettings settings;
        settings.remote = remote_;
        settings.attempts = 2;
        int round = 0;
        settings.progress = [&](const SyncProgress& progress) {
            if (progress.step == SyncProgress::Step::Combining) {
                // Someone else sends every time this sync does.
                QVERIFY(Record(sam, "south", Site(10 + ++round, "Sam"), "COM2"));
                QVERIFY(Sync(sam));
            }
        };
        const QString before = Head(ann);
        const Result<SyncOutcome> annSync = SyncBook(ann, settings);
        QVERIFY(!annSync);
        QCOMPARE(annSync.code(), kSyncRemoteProblem);
        QVERIFY2(annSync.message().contains("fetched and combined 2 times"),
                 qPrintable(annSync.message()));
        QCOMPARE(Head(ann), before);
        QVERIFY(!QFileInfo::exists(ann + "/south.ini"));
        Clean(ann);
        Sound(ann);
    }

    // Two syncs that send at the same moment: each ends with everything both recorded.
    void racingSyncs() {
        const QString ann = Book("Ann Field"), sam = Book("Sam Tech");
        Shared(ann, sam, "base");
        for (int round = 0; round < 3; ++round) {
            // Each round uses new names, so the two sides never record the same controller and all
            // six files must be there at the end.
            QVERIFY(Record(ann, QStringLiteral("ann%1").arg(round), Site(2, "Ann"), "COM1"));
            QVERIFY(Record(sam, QStringLiteral("sam%1").arg(round), Site(3, "Sam"), "COM2"));
            Result<SyncOutcome> annSync = Failure{}, samSync = Failure{};
            std::thread a([&] { annSync = Sync(ann); });
            std::thread s([&] { samSync = Sync(sam); });
            // Both threads are joined before either outcome is read or checked, since each writes
            // to a variable of this round.
            a.join();
            s.join();
            QVERIFY2(annSync, qPrintable(annSync.message()));
            QVERIFY2(samSync, qPrintable(samSync.message()));
        }
        // The side that sent first in the last round may lack the other's file. Ann takes what is
        // on the remote, then Sam does, and the heads meet.
        QVERIFY(Sync(ann));
        QVERIFY(Sync(sam));
        QCOMPARE(Head(ann), Head(sam));
        for (const char* name : {"ann0", "ann1", "ann2", "sam0", "sam1", "sam2"}) {
            QVERIFY2(QFileInfo::exists(ann + "/" + name + ".ini"), name);
            QVERIFY2(QFileInfo::exists(sam + "/" + name + ".ini"), name);
        }
        Sound(remote_);
    }
};

// Runs the tests with a core application, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBookSync)
#include "test_booksync.moc"
