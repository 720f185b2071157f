// The site book as a library, with the real git program on the books it writes and a bare
// repository as the server two books share: the attributes that keep its files as written and
// have two versions of one controller conflict, files named NAME.INI, and versions named with
// "@" in the revision or in the file's name; a book attacked through links, a .git elsewhere,
// git's own attributes file and names, and many recordings taking turns.
#include "book/SiteBook.h"

#include "book/BookSystem.h"
#include "config/ConfigFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

using namespace qn520;

namespace {

struct Program {
    int exitCode = -1;
    QString out;
    QString err;
};

// A configuration that tells versions apart: a fault window, an arm time and two devices.
Configuration Site(int faultHours, int armHour, const QByteArray& text5, const QByteArray& text1) {
    Configuration site = Configuration::Blank();
    site.settings.faultHours = faultHours;
    site.settings.armHour = armHour;
    site.devices[1].deviceId = 11;
    StoreField(site.devices[1].text, text1);
    site.devices[5].deviceId = 55;
    StoreField(site.devices[5].text, text5);
    return site;
}

const Configuration kFirst = Site(4, 8, "Room 5 bath", "Hall");

QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestSiteBook : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

    Program Git(const QString& folder, const QStringList& arguments) const {
        QProcess git;
        git.setWorkingDirectory(folder);
        git.start("git", arguments);
        git.waitForFinished(60000);
        return {git.exitStatus() == QProcess::NormalExit ? git.exitCode() : -1,
                QString::fromUtf8(git.readAllStandardOutput()),
                QString::fromUtf8(git.readAllStandardError())};
    }
    void GitOk(const QString& folder, const QStringList& arguments) const {
        const Program r = Git(folder, arguments);
        QVERIFY2(r.exitCode == 0, qPrintable(arguments.join(' ') + ": " + r.out + r.err));
    }
    QString Status(const QString& folder) const {
        return Git(folder, {"status", "--porcelain"}).out;
    }
    // What git takes the line ends and the merge of a controller's file to be.
    QString Attributes(const QString& folder, const QString& file) const {
        return Git(folder, {"check-attr", "text", "merge", "--", file}).out;
    }
    static QString Unset(const QString& file) {
        return QStringLiteral("%1: text: unset\n%1: merge: unset\n").arg(file);
    }
    void Sound(const QString& folder) const {
        const Program fsck = Git(folder, {"fsck", "--full", "--strict"});
        QVERIFY2(fsck.exitCode == 0 && !fsck.err.contains("error"), qPrintable(fsck.err));
    }

    static Result<Recorded> Record(const QString& folder, const QString& name,
                                   const Configuration& configuration) {
        Result<SiteBook> book = SiteBook::Open(folder);
        if (!book)
            return book.failure();
        return book->Record(name, configuration, "Loaded from station 1 on COM1");
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // A git identity and the branch name for git and for the book alike.
        const QString home = path("home");
        QVERIFY(QDir().mkpath(home));
        Write(home + "/.gitconfig", "[user]\n\tname = Ann Tech\n\temail = ann@example.org\n"
                                    "[init]\n\tdefaultBranch = main\n");
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
    }

    // The book's .gitattributes keeps every configuration file as written, whatever lines the
    // user has: a new book gets it with its first version, an older one with its next
    // recording (a commit of its own when nothing changed), a user's "*.ini text" before or
    // after it is no matter, and git shows the book clean after each recording. A user's
    // changes of the file that are not committed are left as they are.
    void attributes_data() {
        QTest::addColumn<QString>("book");
        QTest::addColumn<QByteArray>("userLines"); // committed with git before the recording
        QTest::addColumn<QByteArray>("kept");      // the user's line that stays
        QTest::addColumn<QString>("status");       // after each recording
        QTest::newRow("a new book") << "new" << QByteArray() << QByteArray() << "";
        QTest::newRow("a book made before") << "before" << QByteArray() << QByteArray() << "";
        // git stored the file with LF line ends, the folder holds it with CR LF: no change.
        QTest::newRow("a book made before, the user's *.ini text")
            << "before-text" << QByteArray("*.ini text\n") << QByteArray("*.ini text\n") << "";
        QTest::newRow("the user's *.ini text")
            << "text" << QByteArray("*.ini text\n") << QByteArray("*.ini text\n") << "";
        QTest::newRow("the user's line after the book's")
            << "after"
            << QByteArray("# Controllers' configuration files are kept byte for byte as "
                          "written (CR LF), and two\n*.[iI][nN][iI] -text -merge\n"
                          "*.ini text eol=lf\n")
            << QByteArray("*.ini text eol=lf\n") << "";
        QTest::newRow("the user's changes not committed")
            << "uncommitted" << QByteArray() << QByteArray() << "?? .gitattributes\n";
    }
    void attributes() {
        QFETCH(QString, book);
        QFETCH(QByteArray, userLines);
        QFETCH(QByteArray, kept);
        QFETCH(QString, status);
        const QString folder = path("attributes-" + book);
        QVERIFY(SiteBook::Open(folder));
        if (!userLines.isEmpty()) {
            Write(folder + "/.gitattributes", userLines);
            GitOk(folder, {"add", ".gitattributes"});
            GitOk(folder, {"commit", "-qm", "The user's attributes"});
        }
        if (book.startsWith("before")) {
            // As the book wrote its files before it had attributes.
            QVERIFY(SaveNewConfiguration(folder + "/north.ini", kFirst.settings, kFirst.zones,
                                         kFirst.devices, TimeNotation::FromSystem()));
            GitOk(folder, {"add", "north.ini"});
            GitOk(folder, {"commit", "-qm", "Loaded before"});
        }
        if (book == "uncommitted")
            Write(folder + "/.gitattributes", "*.txt text\n");
        const int before = Git(folder, {"rev-list", "--count", "--all"}).out.trimmed().toInt();

        const Result<Recorded> first = Record(folder, "north", kFirst);
        QVERIFY2(first, qPrintable(first.message()));
        QCOMPARE(first->recorded, !book.startsWith("before"));
        QCOMPARE(Status(folder), status);
        const Result<Recorded> second = Record(folder, "north", Site(4, 9, "Room 5 bath", "Hall"));
        QVERIFY2(second, qPrintable(second.message()));
        QVERIFY(second->recorded);
        QCOMPARE(Status(folder), status);
        // The rule goes with the first version when there is one to record.
        QCOMPARE(Git(folder, {"rev-list", "--count", "--all"}).out.trimmed().toInt() - before, 2);
        Sound(folder);
        if (book == "uncommitted") {
            QCOMPARE(Bytes(folder + "/.gitattributes"), QByteArray("*.txt text\n"));
            return;
        }
        const QByteArray attributes = Git(folder, {"show", "HEAD:.gitattributes"}).out.toUtf8();
        QVERIFY2(attributes.endsWith("\n*.[iI][nN][iI] -text -merge\n"), attributes.constData());
        QCOMPARE(attributes.count("-text -merge"), 1);
        QVERIFY(attributes.contains(kept));
        for (const QString file : {"north.ini", "SOUTH.INI", "east.Ini"})
            QCOMPARE(Attributes(folder, file), Unset(file));
        // Byte for byte as the book wrote it, with its CR LF.
        QVERIFY(Bytes(folder + "/north.ini").contains("\r\n"));
        QCOMPARE(Git(folder, {"show", "HEAD:north.ini"}).out.toUtf8(),
                 Bytes(folder + "/north.ini"));
    }

    // Two books that recorded one controller after different changes (the arm time and device
    // 5 in one, the fault window and device 1 in the other) meet as a conflict, never as a
    // mix of both: the file keeps the book's own version, whole. With the book's attributes
    // overruled, git's marks of a conflict are refused by every reader, naming the line.
    void divergentVersionsConflict() {
        const QString remote = path("remote.git");
        GitOk(dir_.path(), {"init", "-q", "--bare", remote});
        const QString a = path("book-a");
        QVERIFY(Record(a, "lobby", kFirst));
        GitOk(a, {"remote", "add", "origin", remote});
        GitOk(a, {"push", "-q", "-u", "origin", "HEAD"});
        const QString b = path("book-b");
        GitOk(dir_.path(), {"clone", "-q", remote, b});

        const Configuration mine = Site(4, 10, "Room 5 shower", "Hall");
        const Configuration theirs = Site(9, 8, "Room 5 bath", "Front hall");
        QVERIFY(Record(a, "lobby", mine));
        QVERIFY(Record(b, "lobby", theirs));
        GitOk(b, {"push", "-q"});
        const QByteArray held = Bytes(a + "/lobby.ini");
        const Program pull = Git(a, {"pull", "--no-rebase", "--no-edit"});
        QVERIFY2(pull.exitCode != 0, qPrintable(pull.out + pull.err));
        QVERIFY2(pull.out.contains("CONFLICT"), qPrintable(pull.out + pull.err));
        QCOMPARE(Status(a), QString("UU lobby.ini\n"));
        QCOMPARE(Bytes(a + "/lobby.ini"), held);
        const Result<Configuration> read = ReadConfigurationVersion(a + "/lobby.ini");
        QVERIFY2(read, qPrintable(read.message()));
        QCOMPARE(CompareConfigurations(*read, mine), QList<Difference>());
        const Result<Recorded> during = Record(a, "lobby", mine);
        QVERIFY(!during);
        QVERIFY2(during.message().contains("in the middle of a merge"),
                 qPrintable(during.message()));
        GitOk(a, {"merge", "--abort"});

        // Merged line by line against the book's wish (a line after the rule the recording
        // keeps last in git's own attributes file): git leaves its marks in the file.
        const QString info = a + "/.git/info/attributes";
        Write(info, Bytes(info) + "*.ini merge\n");
        QVERIFY(Git(a, {"pull", "-q", "--no-rebase", "--no-edit"}).exitCode == 0);
        QVERIFY(Record(a, "lobby", Site(4, 10, "Room 5 sauna", "Hall")));
        QVERIFY(Record(b, "lobby", Site(4, 10, "Room 5 steam", "Hall")));
        GitOk(b, {"push", "-q"});
        Write(info, Bytes(info) + "*.ini merge\n");
        QVERIFY(Git(a, {"pull", "-q", "--no-rebase", "--no-edit"}).exitCode != 0);
        const QList<QByteArray> lines = Bytes(a + "/lobby.ini").split('\n');
        int markLine = 0;
        while (markLine < lines.size() && !lines[markLine].startsWith("<<<<<<< "))
            ++markLine;
        QVERIFY(markLine < lines.size());
        ++markLine; // counted from 1
        const QString conflict =
            QStringLiteral(" holds a merge conflict at line %1: ").arg(markLine);
        const Result<Configuration> marked = ReadConfigurationVersion(a + "/lobby.ini");
        QVERIFY(!marked);
        QVERIFY2(marked.message().startsWith(a + "/lobby.ini" + conflict),
                 qPrintable(marked.message()));
        // Committed as it is, the version is refused too, by the command line's reader and by
        // the book's.
        GitOk(a, {"commit", "-qam", "Merged"});
        const Result<Configuration> version = ReadConfigurationVersion(a + "/lobby.ini@HEAD");
        QVERIFY(!version);
        QVERIFY2(version.message().startsWith(a + "/lobby.ini@HEAD" + conflict),
                 qPrintable(version.message()));
        Result<SiteBook> book = SiteBook::Open(a);
        QVERIFY(book);
        const Result<Configuration> inBook = book->Version("lobby", "HEAD");
        QVERIFY(!inBook);
        QVERIFY2(inBook.message().contains(conflict), qPrintable(inBook.message()));
        QVERIFY(!FileBytesAt(a + "/lobby.ini", "HEAD"));
    }

    // A controller's file named with ".INI" in another case is that controller's: listed once
    // with its versions, and recorded into, with no second file beside it.
    void upperCaseExtension() {
        const QString folder = path("upper");
        QVERIFY(SiteBook::Open(folder));
        QVERIFY(SaveNewConfiguration(folder + "/north.INI", kFirst.settings, kFirst.zones,
                                     kFirst.devices, TimeNotation::FromSystem()));
        QVERIFY2(!QFile::exists(folder + "/north.ini"), "the file system tells cases apart");
        GitOk(folder, {"add", "north.INI"});
        GitOk(folder, {"commit", "-qm", "From the Windows tool"});

        Result<SiteBook> book = SiteBook::Open(folder);
        QVERIFY(book);
        QCOMPARE(book->Names(), QStringList{"north"});
        QCOMPARE(book->History("north")->size(), 1);
        QCOMPARE(book->FilePath("north"), book->folder() + "/north.INI");
        const Configuration changed = Site(7, 8, "Room 5 bath", "Hall");
        const Result<Recorded> recorded = book->Record("north", changed, "Recorded");
        QVERIFY2(recorded, qPrintable(recorded.message()));
        QVERIFY(recorded->recorded && !recorded->first);
        QCOMPARE(recorded->differences.size(), 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{".gitattributes", "north.INI"}));
        QCOMPARE(book->Names(), QStringList{"north"});
        QCOMPARE(book->History("north")->size(), 2);
        const Result<Configuration> last = book->Version("north", "HEAD");
        QVERIFY2(last, qPrintable(last.message()));
        QCOMPARE(CompareConfigurations(*last, changed), QList<Difference>());
        QCOMPARE(Status(folder), QString());
    }

    // A recording goes over no work of a person's, but a file that holds just what it records
    // (the configuration saved there by hand) is no work lost: it is recorded.
    void savedByHand_data() {
        QTest::addColumn<bool>("asRecorded");
        QTest::newRow("the configuration being recorded") << true;
        QTest::newRow("another one") << false;
    }
    void savedByHand() {
        QFETCH(bool, asRecorded);
        const QString folder = path(asRecorded ? "saved-same" : "saved-other");
        QVERIFY(Record(folder, "north", kFirst));
        const Configuration next = Site(6, 8, "Room 5 bath", "Hall");
        const Configuration saved = asRecorded ? next : Site(6, 8, "Room 5 edited", "Hall");
        QVERIFY(SaveNewConfiguration(folder + "/north.ini", saved.settings, saved.zones,
                                     saved.devices, TimeNotation::FromSystem()));
        const QByteArray held = Bytes(folder + "/north.ini");
        const Result<Recorded> recorded = Record(folder, "north", next);
        QCOMPARE(recorded.ok(), asRecorded);
        QCOMPARE(Bytes(folder + "/north.ini"), held);
        QCOMPARE(Status(folder), QString(asRecorded ? "" : " M north.ini\n"));
        if (!asRecorded)
            QVERIFY2(recorded.message().contains("north.ini has changes that are not committed"),
                     qPrintable(recorded.message()));
    }

    // FILE@REV: the revision may hold "@" (git's reflog), and so may the file's name.
    void fileVersions_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("revision");
        QTest::newRow("a file") << "site.ini"
                                << "site.ini"
                                << "";
        QTest::newRow("a relative revision") << "site.ini@HEAD~1"
                                             << "site.ini"
                                             << "HEAD~1";
        QTest::newRow("HEAD's reflog") << "site.ini@HEAD@{1}"
                                       << "site.ini"
                                       << "HEAD@{1}";
        QTest::newRow("a branch's reflog") << "site.ini@main@{1}"
                                           << "site.ini"
                                           << "main@{1}";
        QTest::newRow("the short reflog") << "site.ini@@{1}"
                                          << "site.ini"
                                          << "@{1}";
        QTest::newRow("an @ in the name") << "a@b.ini@HEAD~1"
                                          << "a@b.ini"
                                          << "HEAD~1";
        QTest::newRow("an @ in the name, as it is") << "a@b.ini"
                                                    << "a@b.ini"
                                                    << "";
        QTest::newRow("an @ in the name and the revision") << "a@b.ini@HEAD@{2}"
                                                           << "a@b.ini"
                                                           << "HEAD@{2}";
        QTest::newRow("a file no longer in the folder") << "gone.INI@HEAD@{1}"
                                                        << "gone.INI"
                                                        << "HEAD@{1}";
        QTest::newRow("a file no longer there, an @ in its name") << "gone@x.ini@HEAD"
                                                                  << "gone@x.ini"
                                                                  << "HEAD";
        QTest::newRow("no revision after the @") << "site.ini@"
                                                 << "site.ini@"
                                                 << "";
    }
    void fileVersions() {
        QFETCH(QString, argument);
        QFETCH(QString, file);
        QFETCH(QString, revision);
        const QString folder = path("at");
        QVERIFY(QDir().mkpath(folder));
        // "a" exists too: the name that goes on to ".ini" is the file.
        for (const char* name : {"site.ini", "a@b.ini", "a"})
            Write(folder + "/" + name, "[General]\r\n");
        const FileVersion split = SplitFileVersion(folder + "/" + argument);
        QCOMPARE(split.path, folder + "/" + file);
        QCOMPARE(split.revision, revision);
    }

    // Versions named through git's reflog read as the versions they name.
    void revisionsWithAt() {
        const QString folder = path("reflog");
        const Configuration second = Site(5, 8, "Room 5 bath", "Hall");
        QVERIFY(Record(folder, "a@b", kFirst));
        QVERIFY(Record(folder, "a@b", second));
        const QString file = folder + "/a@b.ini";
        for (const QString revision : {"HEAD~1", "HEAD@{1}", "main@{1}", "@{1}"}) {
            const Result<Configuration> read = ReadConfigurationVersion(file + "@" + revision);
            QVERIFY2(read, qPrintable(revision + ": " + read.message()));
            QCOMPARE(CompareConfigurations(*read, kFirst), QList<Difference>());
        }
        const Result<Configuration> now = ReadConfigurationVersion(file + "@HEAD@{0}");
        QVERIFY2(now, qPrintable(now.message()));
        QCOMPARE(CompareConfigurations(*now, second), QList<Difference>());
    }

    // A link swapped in at NAME.ini while recordings run, absent when one looks and there when
    // it writes: the book replaces the link, never writes through it, and the file outside
    // stays as it was.
    void raceWithLinks_data() {
        QTest::addColumn<bool>("hard");
        QTest::newRow("a symbolic link") << false;
        QTest::newRow("a hard link") << true;
    }
    void raceWithLinks() {
        QFETCH(bool, hard);
        const QString folder = path(hard ? "race-hard" : "race-symbolic");
        QVERIFY(Record(folder, "north", kFirst));
        const QString outside = path(hard ? "race-hard-outside.ini" : "race-symbolic-outside.ini");
        Write(outside, "[General]\r\nStation=9\r\n");
        const QByteArray outsideBytes = Bytes(outside);
        const QByteArray target = QFile::encodeName(folder + "/south.ini");
        const QByteArray swap = QFile::encodeName(folder + "/swap");
        const QByteArray from = QFile::encodeName(outside);
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            auto pause = [] {
                std::this_thread::sleep_for(
                    std::chrono::microseconds(QRandomGenerator::global()->bounded(400)));
            };
            while (!stop) {
                ::unlink(target.constData());
                pause();
                const int made = hard ? ::link(from.constData(), swap.constData())
                                      : ::symlink(from.constData(), swap.constData());
                if (made == 0)
                    ::rename(swap.constData(), target.constData());
                pause();
            }
        });
        int recorded = 0;
        for (int round = 0; round < 200 && Bytes(outside) == outsideBytes; ++round)
            if (Record(folder, "south",
                       Site(4, 8, "Room 5 bath", "Round " + QByteArray::number(round))))
                ++recorded;
        stop = true;
        swapper.join();
        QCOMPARE(Bytes(outside), outsideBytes);
        QVERIFY2(recorded > 0, "no recording got through");
        ::unlink(target.constData());
        Sound(folder);
    }

    // A book's repository is the folder .git of its own folder: a .git file that sends git
    // elsewhere, or a link, is refused before anything is written, and the other book is
    // untouched.
    void gitElsewhere_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("a gitdir file to another book") << "file"
                                                       << "its .git is a file";
        QTest::newRow("a link to another book's .git") << "link"
                                                       << "its .git is a link";
        QTest::newRow("a link to a missing folder") << "missing"
                                                    << "its .git is a link";
    }
    void gitElsewhere() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        const QString other = path("elsewhere-other-" + kind);
        QVERIFY(Record(other, "north", kFirst));
        const QString otherGit = kind == "missing" ? path("elsewhere-none/.git") : other + "/.git";
        const QString head = Git(other, {"rev-parse", "HEAD"}).out;
        const QByteArray index = Bytes(other + "/.git/index");
        const QStringList held = QDir(other + "/.git").entryList(QDir::AllEntries | QDir::Hidden);
        const QString folder = path("elsewhere-" + kind);
        QVERIFY(QDir().mkpath(folder));
        if (kind == "file")
            Write(folder + "/.git", "gitdir: " + QFile::encodeName(otherGit) + "\n");
        else
            QVERIFY(QFile::link(otherGit, folder + "/.git"));
        const Result<SiteBook> opened = SiteBook::Open(folder);
        QVERIFY(!opened);
        QVERIFY2(opened.message().contains(message), qPrintable(opened.message()));
        const Result<Recorded> recorded =
            Record(folder, "north", Site(5, 8, "Room 5 bath", "Hall"));
        QVERIFY(!recorded);
        QVERIFY2(recorded.message().contains(message), qPrintable(recorded.message()));
        QCOMPARE(Git(other, {"rev-parse", "HEAD"}).out, head);
        QCOMPARE(Bytes(other + "/.git/index"), index);
        QCOMPARE(QDir(other + "/.git").entryList(QDir::AllEntries | QDir::Hidden), held);
        QVERIFY(!QFileInfo::exists(path("elsewhere-none")));
        QVERIFY(!QFileInfo::exists(folder + "/north.ini"));
        Sound(other);
    }

    // A link or a hard link planted at the book's lock file: refused, and the file it leads
    // to keeps its content.
    void lockFileLinked_data() {
        QTest::addColumn<bool>("hard");
        QTest::newRow("a symbolic link") << false;
        QTest::newRow("a hard link") << true;
    }
    void lockFileLinked() {
        QFETCH(bool, hard);
        const QString folder = path(hard ? "lock-hard" : "lock-symbolic");
        QVERIFY(Record(folder, "north", kFirst));
        const QString outside = path(hard ? "lock-hard-outside.txt" : "lock-symbolic-outside.txt");
        Write(outside, "a person's notes\n");
        const QString lock = folder + "/.git/qn520-book.lock";
        QVERIFY(QFile::remove(lock));
        QVERIFY(hard ? ::link(QFile::encodeName(outside).constData(),
                              QFile::encodeName(lock).constData()) == 0
                     : QFile::link(outside, lock));
        const Result<Recorded> recorded =
            Record(folder, "north", Site(5, 8, "Room 5 bath", "Hall"));
        QVERIFY(!recorded);
        QVERIFY2(recorded.message().contains(hard ? "is no file of its own" : "is a symbolic link"),
                 qPrintable(recorded.message()));
        QCOMPARE(Bytes(outside), QByteArray("a person's notes\n"));
        QCOMPARE(Git(folder, {"rev-list", "--count", "HEAD"}).out.trimmed(), QString("1"));
        Sound(folder);
    }

    // The book writes git's own attributes file only in a folder .git/info of its own: a link
    // there to a folder outside is refused, and that folder's files stay as they were.
    void infoFolderLinked() {
        const QString folder = path("info-linked");
        QVERIFY(Record(folder, "north", kFirst));
        const QString outside = path("info-outside");
        QVERIFY(QDir().mkpath(outside));
        Write(outside + "/attributes", "*.txt text\n");
        QVERIFY(QDir(folder + "/.git/info").removeRecursively());
        QVERIFY(QFile::link(outside, folder + "/.git/info"));
        const Result<Recorded> recorded =
            Record(folder, "north", Site(5, 8, "Room 5 bath", "Hall"));
        QVERIFY(!recorded);
        QVERIFY2(recorded.message().contains(".git/info is no folder of the book's own"),
                 qPrintable(recorded.message()));
        QCOMPARE(QDir(outside).entryList(QDir::Files | QDir::Hidden), QStringList{"attributes"});
        QCOMPARE(Bytes(outside + "/attributes"), QByteArray("*.txt text\n"));
        Sound(folder);
    }

    // git's own attributes file outranks the book's .gitattributes: the book puts its rule
    // there too, so that git pull of two versions of one controller conflicts instead of
    // merging them with merge=union. Where a person's line after it has git merge them all
    // the same, the merged file (Text twice in Device 5) is refused by the recording and by
    // every reader of a version, naming the file, the section and the key.
    void unionMergeOutranked() {
        const QString remote = path("union.git");
        GitOk(dir_.path(), {"init", "-q", "--bare", remote});
        const QString a = path("union-a");
        QVERIFY(Record(a, "lobby", kFirst));
        GitOk(a, {"remote", "add", "origin", remote});
        GitOk(a, {"push", "-q", "-u", "origin", "HEAD"});
        const QString b = path("union-b");
        GitOk(dir_.path(), {"clone", "-q", remote, b});
        const QString info = a + "/.git/info/attributes";
        Write(info, "*.ini merge=union\n");

        const Configuration mine = Site(4, 8, "Room 5 shower", "Hall");
        QVERIFY(Record(a, "lobby", mine));
        QVERIFY(Record(b, "lobby", Site(4, 8, "Room 5 sauna", "Hall")));
        GitOk(b, {"push", "-q"});
        QCOMPARE(Attributes(a, "lobby.ini"), Unset("lobby.ini"));
        const QByteArray held = Bytes(a + "/lobby.ini");
        const Program pull = Git(a, {"pull", "--no-rebase", "--no-edit"});
        QVERIFY2(pull.exitCode != 0, qPrintable(pull.out + pull.err));
        QCOMPARE(Status(a), QString("UU lobby.ini\n"));
        QCOMPARE(Bytes(a + "/lobby.ini"), held);
        GitOk(a, {"merge", "--abort"});

        Write(info, Bytes(info) + "*.ini merge=union\n");
        GitOk(a, {"pull", "-q", "--no-rebase", "--no-edit"});
        QVERIFY(Bytes(a + "/lobby.ini").contains("Room 5 sauna"));
        const QString twice = "holds the key \"Text\" twice in its section [Device 5]: ";
        const Result<Recorded> recorded = Record(a, "lobby", mine);
        QVERIFY(!recorded);
        QVERIFY2(recorded.message().contains("lobby.ini " + twice), qPrintable(recorded.message()));
        const Result<Configuration> version = ReadConfigurationVersion(a + "/lobby.ini@HEAD");
        QVERIFY(!version);
        QVERIFY2(version.message().startsWith(a + "/lobby.ini@HEAD " + twice),
                 qPrintable(version.message()));
        Result<SiteBook> book = SiteBook::Open(a);
        QVERIFY(book);
        QVERIFY(!book->Version("lobby", "HEAD"));
        QVERIFY(!FileBytesAt(a + "/lobby.ini", "HEAD"));
        QVERIFY(FileBytesAt(a + "/lobby.ini", "HEAD~1"));
        Sound(a);
    }

    // Attributes that the book's rule does not cover, asked of git's own lookup at every
    // recording: a file git would convert is not recorded.
    void attributesChecked_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("message");
        QTest::newRow("a filter") << QByteArray("*.ini filter=lfs\n")
                                  << "git would pass it through a filter (its attribute filter is "
                                     "lfs)";
        QTest::newRow("ident") << QByteArray("north.ini ident\n")
                               << "git would write its id into it (its attribute ident is set)";
        QTest::newRow("an encoding")
            << QByteArray("*.ini working-tree-encoding=UTF-16\n")
            << "git would convert its text to another encoding (its attribute "
               "working-tree-encoding is UTF-16)";
    }
    void attributesChecked() {
        QFETCH(QByteArray, line);
        QFETCH(QString, message);
        const QString folder = path(QString("checked-%1").arg(QTest::currentDataTag()));
        QVERIFY(Record(folder, "north", kFirst));
        Write(folder + "/.git/info/attributes", line);
        const Result<Recorded> recorded =
            Record(folder, "north", Site(6, 8, "Room 5 bath", "Hall"));
        QVERIFY(!recorded);
        QVERIFY2(recorded.message().contains("north.ini would not be kept as the book writes it: " +
                                             message),
                 qPrintable(recorded.message()));
        QCOMPARE(Git(folder, {"rev-list", "--count", "HEAD"}).out.trimmed(), QString("1"));
    }

    // One controller per name whatever its case: North.ini is north's file, no second file is
    // made beside it, and a book that holds both is refused.
    void nameInAnotherCase() {
        const QString folder = path("case");
        QVERIFY(Record(folder, "North", kFirst));
        const Result<Recorded> recorded =
            Record(folder, "north", Site(7, 8, "Room 5 bath", "Hall"));
        QVERIFY2(recorded, qPrintable(recorded.message()));
        QVERIFY(recorded->recorded && !recorded->first);
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"North.ini"});
        Result<SiteBook> book = SiteBook::Open(folder);
        QVERIFY(book);
        QCOMPARE(book->Names(), QStringList{"North"});
        QCOMPARE(book->History("north")->size(), 2);

        // Made by hand on a system that tells cases apart.
        Write(folder + "/NORTH.ini", Bytes(folder + "/North.ini"));
        GitOk(folder, {"add", "NORTH.ini"});
        GitOk(folder, {"commit", "-qm", "A second file"});
        const Result<Recorded> both = Record(folder, "north", kFirst);
        QVERIFY(!both);
        QVERIFY2(both.message().contains("the book holds ") &&
                     both.message().contains("names that differ only in case"),
                 qPrintable(both.message()));
        QCOMPARE(Status(folder), QString());
    }

    // Names a Windows folder cannot hold are refused on every system, since books travel.
    void windowsNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("problem"); // empty: a fit name
        const QString device = "Windows keeps it for a device";
        const QString character = "may not hold any of < > : \" | ? *";
        const QString end = "may not end in a dot or a blank";
        for (const char* name : {"CON", "con", "Prn", "AUX", "NUL", "COM1", "com9", "LPT1", "LPT9",
                                 "NUL.north", "con.txt", "COM\u00B9", "AUX .x"})
            QTest::newRow(name) << QString::fromUtf8(name) << device;
        for (const char* name : {"a<b", "a>b", "a:b", "a\"b", "a|b", "a?b", "a*b"})
            QTest::newRow(name) << QString(name) << character;
        QTest::newRow("a trailing dot") << "north." << end;
        QTest::newRow("a trailing blank") << "north " << end;
        for (const char* name : {"COM10", "console", "north-wing", "LPT", "nul-room", "a.b"})
            QTest::newRow(name) << QString(name) << QString();
    }
    void windowsNames() {
        QFETCH(QString, name);
        QFETCH(QString, problem);
        QCOMPARE(BookNameProblem(name).contains(problem), true);
        QCOMPARE(BookNameProblem(name).isEmpty(), problem.isEmpty());
        const QString folder = path("names");
        const Result<Recorded> recorded = Record(folder, name, kFirst);
        QCOMPARE(recorded.ok(), problem.isEmpty());
        QVERIFY(problem.isEmpty() || !QFileInfo::exists(folder + "/" + name + ".ini"));
    }

    // Many programs recording at once take turns: a recording waits as long as the book keeps
    // changing hands, and gives up only when one holder keeps it longer than the wait.
    void lockTakesTurns_data() {
        QTest::addColumn<bool>("changingHands");
        QTest::newRow("the book changes hands") << true;
        QTest::newRow("one holder keeps it") << false;
    }
    void lockTakesTurns() {
        QFETCH(bool, changingHands);
        const QString folder = path(changingHands ? "turns-changing" : "turns-kept");
        QVERIFY(Record(folder, "north", kFirst));
        std::atomic<bool> holding{false};
        std::thread holders([&] {
            FileLock lock;
            if (!lock.Open(QFile::encodeName(folder + "/.git/qn520-book.lock")) || !*lock.TryLock())
                return;
            holding = true;
            // Each turn a holder of its own, as the recordings of many programs mark it.
            for (int turn = 0; turn < 8; ++turn) {
                const QByteArray holder = changingHands ? QByteArray::number(turn) : "one";
                (void)lock.Mark("recording " + holder + "\n");
                QThread::msleep(200);
            }
            (void)lock.Mark({});
        });
        while (!holding)
            QThread::msleep(5);
        Result<SiteBook> book = SiteBook::Open(folder);
        QVERIFY(book);
        QElapsedTimer waited;
        waited.start();
        const Result<Recorded> recorded =
            book->Record("north", Site(8, 8, "Room 5 bath", "Hall"), "Recorded", 700);
        const qint64 waitedMs = waited.elapsed();
        holders.join();
        QCOMPARE(recorded.ok(), changingHands);
        if (changingHands) {
            QVERIFY2(waitedMs >= 1400, qPrintable(QString::number(waitedMs)));
        } else {
            QVERIFY2(recorded.message().contains("is busy: another program has been recording "
                                                 "into it for 0.7 s"),
                     qPrintable(recorded.message()));
        }
        Sound(folder);
    }

    // A controller whose configuration is unchanged is said to be so since its own last
    // version, not since the book's last commit (another controller's).
    void unchangedSinceItsOwnVersion() {
        const QString folder = path("unchanged");
        const Result<Recorded> north = Record(folder, "north", kFirst);
        QVERIFY(north);
        QVERIFY(Record(folder, "south", Site(9, 8, "Room 5 bath", "Hall")));
        const Result<Recorded> again = Record(folder, "north", kFirst);
        QVERIFY2(again, qPrintable(again.message()));
        QVERIFY(!again->recorded);
        QCOMPARE(again->id, north->id);
        QVERIFY(again->id != Git(folder, {"rev-parse", "HEAD"}).out.trimmed());
    }

    // Controllers recorded in one turn each get a commit of their own, one on top of the
    // other in the order given, with their own message and only their own file; one that is
    // refused stops none of the others; the book is sound and clean after it, and a turn in
    // which nothing changed names each controller's own version.
    void recordedTogether() {
        const QString folder = path("together");
        QVERIFY(Record(folder, "north", kFirst));
        QVERIFY(Record(folder, "east", kFirst));
        const QString before = Git(folder, {"rev-parse", "HEAD"}).out.trimmed();
        const QString outside = path("together-outside.ini");
        Write(outside, "outside\n");
        QVERIFY(QFile::remove(folder + "/east.ini"));
        QVERIFY(QFile::link(outside, folder + "/east.ini"));
        Result<SiteBook> book = SiteBook::Open(folder);
        QVERIFY(book);
        const Configuration changed = Site(9, 8, "Room 5 shower", "Hall");
        const QList<Result<Recorded>> results = book->RecordAll({
            {"north", changed, "Loaded from station 1 on COM1", {}, {}},
            {"south", kFirst, "Loaded from station 1 on COM2", {}, {}},
            {"east", changed, "Loaded from station 1 on COM3", {}, {}},
            {"west", changed, "Loaded from station 1 on COM4", {}, {}},
        });
        QCOMPARE(results.size(), 4);
        for (const int i : {0, 1, 3})
            QVERIFY2(results[i], qPrintable(results[i].message()));
        QVERIFY(results[0]->recorded && !results[0]->first);
        QCOMPARE(results[0]->differences.size(), 2);
        QVERIFY(results[1]->recorded && results[1]->first);
        QVERIFY(results[3]->recorded && results[3]->first);
        QVERIFY(!results[2]);
        QVERIFY2(results[2].message().contains("east.ini is a symbolic link"),
                 qPrintable(results[2].message()));
        QCOMPARE(Bytes(outside), QByteArray("outside\n"));

        const QStringList log =
            Git(folder, {"log", "--format=%H %s", before + "..HEAD"}).out.trimmed().split('\n');
        QCOMPARE(log, QStringList({results[3]->id + " Loaded from station 1 on COM4",
                                   results[1]->id + " Loaded from station 1 on COM2",
                                   results[0]->id + " Loaded from station 1 on COM1"}));
        for (const auto& [id, file] :
             {std::pair{results[0]->id, "north.ini"}, std::pair{results[1]->id, "south.ini"},
              std::pair{results[3]->id, "west.ini"}})
            QCOMPARE(Git(folder, {"show", "--name-only", "--format=", id}).out.trimmed(),
                     QString::fromLatin1(file));
        const QString message = Git(folder, {"show", "--format=%B", "-s", results[0]->id}).out;
        QVERIFY2(message.contains("Device 5: Text for Device: Room 5 bath -> Room 5 shower"),
                 qPrintable(message));
        const Result<QList<BookVersion>> north = book->History("north");
        QVERIFY(north);
        QCOMPARE(north->size(), 2);
        QCOMPARE(north->constFirst().id, results[0]->id);
        Sound(folder);
        QCOMPARE(Status(folder), QString(" T east.ini\n"));

        const QList<Result<Recorded>> again = book->RecordAll({
            {"south", kFirst, "Loaded from station 1 on COM2", {}, {}},
            {"north", changed, "Loaded from station 1 on COM1", {}, {}},
        });
        QCOMPARE(again.size(), 2);
        QVERIFY(again[0] && !again[0]->recorded);
        QVERIFY(again[1] && !again[1]->recorded);
        QCOMPARE(again[0]->id, results[1]->id);
        QCOMPARE(again[1]->id, results[0]->id);
        QCOMPARE(Git(folder, {"rev-parse", "HEAD"}).out.trimmed(), results[3]->id);
    }
};

QTEST_GUILESS_MAIN(TestSiteBook)
#include "test_sitebook.moc"
