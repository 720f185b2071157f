// The site book through the real qn520-cli against the real simulator, and the real git
// program on the books it writes.
#include "CliHarness.h"
#include "SimHarness.h"

#include "SimConfiguration.h"
#include "model/CodePage.h"
#include "model/ConfigCompare.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <thread>

#include <fcntl.h>

#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qn520;
using namespace qn520::clitest;
using qn520::sim::SampleSite;
using qn520::simtest::SimProcess;

namespace {

// Runs the command-line tool as a process of its own against simulator processes, and judges it by
// exit status, printed text, the bytes of the book's files and what git says of the repository.
// Most tests make a book with FirstBackup, disturb the book or the controller's configuration, run
// the tool again, and read the outcome back with Versions, Stored and Sound. The changed
// configurations differ from the sample in one device's text only, so one expected difference line
// can be worked out for them. The homes made in initTestCase must exist before any program runs,
// because git's identity and default branch come from there.
constexpr uid_t kNobody = 65534;

// Used for expected output that is compared whole, so that a missing or an extra line end fails
// the test too.
QString Line(const QString& text) {
    return text + u'\n';
}

// The sample site with one device's text changed.
Configuration Renamed(const QString& text) {
    // Starts from a fresh sample each time, so two results differ from each other in this one text
    // alone. The fourth used slot is also the one TextLine and SampleText look at; the three must
    // stay on the same slot, and the sample must have at least four used ones.
    Configuration site = SampleSite();
    StoreField(site.devices[UsedSlots(site.devices).at(3)].text, ToAnsi(text));
    return site;
}

// Builds the one line the tool prints for a changed text: TextLine("Room 5 bath", "Room 5 shower")
// ends in "Text for Device: Room 5 bath -> Room 5 shower". Both texts go in with a single arg
// call, so a percent sign in the first cannot be taken for a place to fill with the second.
QString TextLine(const QString& before, const QString& after) {
    const Configuration site = SampleSite();
    return QStringLiteral("Device %1: Text for Device: %2 -> %3")
        .arg(UsedSlots(site.devices).at(3))
        .arg(before, after);
}

// The text before any renaming. It is read from the sample, not written out here, so expected
// lines follow the sample if it changes.
QString SampleText() {
    const Configuration site = SampleSite();
    return FromAnsi(FieldValue(site.devices[UsedSlots(site.devices).at(3)].text));
}

// What a finished program left behind. The -1 cannot be mistaken for an exit status, which lies
// between 0 and 255.
struct Program {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// Qt Test runs initTestCase once and then each private slot, once per row where a _data slot
// exists. The helpers stand outside the slots section so that they are not run as tests. All tests
// share dir_, so a book's name must be its own to a test or row, unless backing up into it again
// is meant to change nothing.
class TestCliBook : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString home_;   // a home with a git identity
    QString noHome_; // a home without one
    // Only puts the name together and creates nothing, so a test can check afterwards that a
    // refused backup made no book at this path.
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Both the tool and git run with this, so the tool's own git calls and the test's see the same
    // settings. An empty locale leaves LC_ALL as NoDisplay gives it; a given one overrides the
    // other locale variables.
    QProcessEnvironment Environment(const QString& home, const QString& locale = {}) const {
        QProcessEnvironment env = NoDisplay();
        env.insert("HOME", home);
        // Git also reads a config file below this folder. Left at the tester's own value it could
        // bring in an identity, and the row without one in messageAndAuthor would fail.
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        // Shuts out the machine's system-wide git settings for the same reason.
        env.insert("GIT_CONFIG_NOSYSTEM", "1");
        if (!locale.isEmpty())
            env.insert("LC_ALL", locale);
        return env;
    }

    // Runs one program to its end. The arguments go to it as a list with no shell between, so
    // spaces, quotes and @ in them need no escaping. Tests that need several programs at once, a
    // kill or a child modifier use a QProcess of their own instead.
    static Program Run(const QString& program, const QStringList& arguments,
                       const QProcessEnvironment& env, const QString& workingDirectory = {}) {
        QProcess process;
        process.setProcessEnvironment(env);
        if (!workingDirectory.isEmpty())
            process.setWorkingDirectory(workingDirectory);
        process.start(program, arguments);
        const CliResult r = Finish(process);
        return {r.exitCode, r.out, r.err};
    }

    // Always uses the home with an identity; the test without one has to call Run with its own
    // environment.
    Program Cli(const QStringList& arguments, const QString& locale = {}) const {
        return Run(CliBinary(), arguments, Environment(home_, locale));
    }

    // The output keeps git's last line end, so callers either trim it or compare with Line.
    // Commits that a test makes through this carry the identity in home_.
    Program Git(const QString& folder, const QStringList& arguments) const {
        return Run("git", QStringList{"-C", folder} + arguments, Environment(home_));
    }

    // A file of the last version as it is stored.
    QByteArray Stored(const QString& book, const QString& revision = "HEAD") const {
        // Does not go through Run, which gives decoded text: the comparison with the file on disk
        // needs the exact bytes, line ends included. If git finds no such version it writes
        // nothing to standard output, so the result is empty and matches no real file.
        QProcess git;
        git.setProcessEnvironment(Environment(home_));
        // REV:PATH names the content of a file in a commit. The file is always north.ini, whatever
        // the book; the revision may also be a name such as MERGE_HEAD.
        git.start("git", {"-C", book, "show", revision + ":north.ini"});
        git.waitForFinished();
        return git.readAllStandardOutput();
    }

    // Counts all commits that HEAD reaches, over all controllers and with the commits a test made
    // by hand. Where git fails its output is empty and the count is 0.
    int Versions(const QString& book) const {
        return Git(book, {"rev-list", "--count", "HEAD"}).out.trimmed().toInt();
    }

    // git fsck finds the repository whole.
    void Sound(const QString& book) const {
        // A failed check here returns from this helper only: the test is marked failed but its
        // next lines still run. Objects that no version refers to, such as a killed commit can
        // leave, do not count as damage for fsck.
        const Program fsck = Git(book, {"fsck", "--full", "--strict"});
        QVERIFY2(fsck.exitCode == 0, qPrintable(fsck.out + fsck.err));
        // The text is looked through as well as the exit status, so an error that fsck only prints
        // still fails the test.
        QVERIFY2(!fsck.err.contains("error"), qPrintable(fsck.err));
    }

    // A book with the sample site as its first version, from a simulator that holds it.
    QString FirstBackup(const QString& name, const QString& locale = {}) {
        // Ends with exit status 0, as a first version has nothing to differ from. Called again
        // with the same name it finds the same configuration and adds no version. The simulator
        // ends with this function, so a later backup comes from another one.
        const QString book = path(name);
        SimProcess sim({});
        const Program r =
            Cli({"backup", "--book", book, "--name", "north", "--port", sim.path()}, locale);
        // QVERIFY2 cannot stand here because it holds a return without a value and this function
        // returns a QString. The failure is noted and the test goes on with the path.
        if (r.exitCode != 0)
            QTest::qFail(qPrintable(r.err), __FILE__, __LINE__);
        return book;
    }

    // Backs up a simulator holding configuration into the book as north.
    Program BackUp(const QString& book, const Configuration& configuration,
                   const QString& locale = {}) {
        // The held file lies beside the book and is named after it: book "versions" gives
        // "versions-held.ini". Inside the book it would show up as an untracked file in git
        // status.
        const QString file = path(QFileInfo(book).fileName() + "-held.ini");
        WriteFile(file, configuration);
        SimProcess sim({"--config", file});
        // The exit status tells the callers what happened: 1 when a new version replaced a
        // differing one, 0 when nothing changed or it was the first.
        return Cli({"backup", "--book", book, "--name", "north", "--port", sim.path()}, locale);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        home_ = path("home");
        noHome_ = path("no-identity");
        // The second home stays empty: with no .gitconfig in it, git has no identity to give.
        QVERIFY(QDir().mkpath(home_) && QDir().mkpath(noHome_));
        QFile config(home_ + "/.gitconfig");
        QVERIFY(config.open(QIODevice::WriteOnly));
        // Several expected results rest on these lines: the author in the history and log tests,
        // and the branch name main in the lock path of refusedWithNothingChanged. The file is
        // closed, and so written out, when config goes out of scope.
        config.write("[user]\n\tname = Ann Tech\n\temail = ann@example.org\n"
                     "[init]\n\tdefaultBranch = main\n");
    }

    // A version is recorded only when the controller holds another configuration, compared
    // field by field: the same values, a time in another locale's spelling, or the last
    // version rewritten with other line ends are no change.
    void recordedOnlyWhenChanged_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        // Counted so that 1 means no version was added and 2 means one was.
        QTest::addColumn<int>("versions");
        QTest::newRow("same") << "same" << 0 << QString() << 1;
        QTest::newRow("a changed field")
            << "field" << 1 << Line(TextLine(SampleText(), "Room 5 shower")) << 2;
        QTest::newRow("time in another locale's spelling") << "locale" << 0 << QString() << 1;
        QTest::newRow("last version with LF line ends") << "lf" << 0 << QString() << 1;
    }
    void recordedOnlyWhenChanged() {
        QFETCH(QString, change);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(int, versions);
        const bool otherLocale = change == "locale";
        const QString book =
            FirstBackup("same-" + change, otherLocale ? "de_DE.UTF-8" : "en_US.UTF-8");
        const QByteArray first = Bytes(book + "/north.ini");
        // Makes sure the two locales really spell the time differently. If the German one did not
        // take effect, the row would compare two equal spellings and prove nothing.
        QVERIFY(first.contains(otherLocale ? "Arm Time=22:30:00\r\n" : "Arm Time=10:30:00 PM\r\n"));
        if (change == "lf") {
            QFile file(book + "/north.ini");
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The copy is needed because replace changes the array it is called on, and first must
            // stay as it was.
            file.write(QByteArray(first).replace("\r\n", "\n"));
            file.close();
            // Has to be committed: a changed file that is not committed would be refused as a
            // person's work, as the "edited by hand" row elsewhere shows.
            QCOMPARE(Git(book, {"commit", "-qam", "Line ends of another system"}).exitCode, 0);
        }
        // Taken after the setup, since the LF row has already added a commit by hand.
        const int before = Versions(book);
        const Program r = BackUp(book, change == "field" ? Renamed("Room 5 shower") : SampleSite(),
                                 "en_US.UTF-8");
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.out, out);
        // Leaves out versions from the setup. With LF line ends the count is 2 before and 2 after,
        // so 2 - 2 + 1 = 1; with a changed field it is 1 and then 2, so 2 - 1 + 1 = 2.
        QCOMPARE(Versions(book) - before + 1, versions);
        if (otherLocale)
            QCOMPARE(Bytes(book + "/north.ini"), first); // not rewritten
        // A version that is recorded is written in the locale of the program that records it.
        if (versions == 2)
            QVERIFY(Bytes(book + "/north.ini").contains("Arm Time=10:30:00 PM\r\n"));
        // Empty output means that the file, git's index and the last version agree.
        QCOMPARE(Git(book, {"status", "--porcelain"}).out, QString());
        Sound(book);
    }

    // The message says what happened and lists the differences; author and committer are the
    // user's git identity, else the login name at the host name.
    void messageAndAuthor_data() {
        QTest::addColumn<bool>("identity");
        QTest::newRow("with a git identity") << true;
        QTest::newRow("without one") << false;
    }
    void messageAndAuthor() {
        QFETCH(bool, identity);
        const QString book = path(identity ? "author-set" : "author-unset");
        const QString file = path("author.ini");
        WriteFile(file, Renamed("Room 5 bath"));
        SimProcess sim({"--config", file});
        const QProcessEnvironment env = Environment(identity ? home_ : noHome_);
        const QStringList backup{"backup", "--book", book, "--name", "north", "--port", sim.path()};
        // Exit status 0 although this configuration is not the sample: the book is new, so there
        // is no earlier version to differ from.
        QCOMPARE(Run(CliBinary(), backup, env).exitCode, 0);
        Configuration shower = Renamed("Room 5 shower");
        WriteFile(file, shower);
        // A second simulator, with a path of its own, is started on the rewritten file. The
        // message must therefore name this path and not the first one's.
        SimProcess changed({"--config", file});
        const Program r =
            Run(CliBinary(),
                {"backup", "--book", book, "--name", "north", "--port", changed.path(), "--quiet"},
                env);
        // With --quiet standard error stays empty, while the differences still go to standard
        // output and the status is still 1.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.out, Line(TextLine("Room 5 bath", "Room 5 shower")));

        // The name is looked up by user id in the system's user list, not taken from an
        // environment variable.
        const passwd* user = ::getpwuid(::getuid());
        QVERIFY(user);
        char host[256] = {};
        // One byte is held back so that the zero at the end of the array stays, even if the host
        // name is cut off.
        QCOMPARE(::gethostname(host, sizeof host - 1), 0);
        // Without an identity the login name serves twice: a login "tech" on a host "pc1" gives
        // "tech <tech@pc1>".
        const QString expected = identity ? QStringLiteral("Ann Tech <ann@example.org>")
                                          : QStringLiteral("%1 <%1@%2>")
                                                .arg(QString::fromLocal8Bit(user->pw_name),
                                                     QString::fromLocal8Bit(host));
        const Program log = Git(book, {"log", "-1", "--format=%an <%ae>%n%cn <%ce>%n%B"});
        // Author and committer come first and must be equal. Then follow the subject, an empty
        // line and the difference; the last empty line is there because %B keeps the message's own
        // line end and git log adds another.
        QCOMPARE(log.out, Line(expected) + Line(expected) +
                              Line("Loaded from station 1 on " + changed.path()) + Line("") +
                              Line(TextLine("Room 5 bath", "Room 5 shower")) + Line(""));
    }

    // history lists the versions newest first; FILE@REV names a version in every command that
    // reads a file.
    void historyAndVersions() {
        const QString book = FirstBackup("versions");
        QCOMPARE(BackUp(book, Renamed("Room 5 shower")).exitCode, 1);
        const QString file = book + "/north.ini";

        Program r = Cli({"history", file});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // Anchored at both ends, so the whole line has to fit. The one group catches the
        // seven-digit short id, which the later steps use to name versions.
        static const QRegularExpression shape(
            "^([0-9a-f]{7})  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d  Ann Tech  Loaded from station 1 "
            "on /dev/\\S+$");
        for (const QString& line : lines)
            QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
        const QString newest = shape.match(lines[0]).captured(1);
        const QString oldest = shape.match(lines[1]).captured(1);
        // Proves that the first line is the newest version, not only that two different ids were
        // listed.
        QCOMPARE(Git(book, {"rev-parse", "--short=7", "HEAD"}).out.trimmed(), newest);

        r = Cli({"history", file, "--json"});
        QCOMPARE(r.exitCode, 0);
        const QJsonArray list = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].toObject()["shortId"].toString(), newest);
        QCOMPARE(list[0].toObject()["author"].toString(), QString("Ann Tech"));
        QVERIFY(list[0].toObject()["message"].toString().contains(
            TextLine(SampleText(), "Room 5 shower")));
        // The JSON id begins with the short id that the plain listing shows for the same version.
        QVERIFY(list[1].toObject()["id"].toString().startsWith(oldest));

        // diff between two versions, by a relative revision and by a short id.
        r = Cli({"diff", file + "@HEAD~1", file + "@" + newest});
        // Here 1 means that differences were found, not that the command failed.
        QCOMPARE(r.exitCode, 1);
        // The older version is given first, so its text stands on the left of the arrow.
        QCOMPARE(r.out, Line(TextLine(SampleText(), "Room 5 shower")));
        WriteFile(path("sample.ini"), SampleSite());
        r = Cli({"diff", file + "@" + oldest, path("sample.ini")});
        QCOMPARE(r.exitCode, 0);

        // export-csv of a version is the export of a file that holds it.
        const QString versionCsv = path("version.csv"), fileCsv = path("file.csv");
        QCOMPARE(Cli({"export-csv", file + "@HEAD~1", "-o", versionCsv}).exitCode, 0);
        QCOMPARE(Cli({"export-csv", path("sample.ini"), "-o", fileCsv}).exitCode, 0);
        QCOMPARE(Bytes(versionCsv), Bytes(fileCsv));
        QVERIFY(Bytes(versionCsv).contains(SampleText().toUtf8()));

        const QString pdf = path("version.pdf");
        QCOMPARE(Cli({"report", file + "@" + oldest, "-o", pdf}).exitCode, 0);
        // Checks only that a PDF was made, by its first bytes; its content is not looked at.
        QVERIFY(Bytes(pdf).startsWith("%PDF"));

        // send of the older version leaves it in the controller.
        const QString record = path("sent.ini");
        // The controller must hold the newer configuration at first, or sending the older one
        // would change nothing and the comparison below would pass without it.
        WriteFile(path("held.ini"), Renamed("Room 5 shower"));
        SimProcess changed({"--config", path("held.ini"), "--save", record});
        r = Cli({"send", file + "@HEAD~1", "--port", changed.path()});
        QCOMPARE(r.exitCode, 0);
        // The simulator is another process and writes the record itself, so its log line is
        // awaited before the record is read.
        QVERIFY2(changed.waitForLog("configuration replaced"), qPrintable(changed.log()));
        // Compared by fields and not by bytes; an empty list means no field differs.
        QCOMPARE(CompareConfigurations(ReadFile(record), SampleSite()), QList<Difference>());

        // A revision the book does not have is a file problem.
        r = Cli({"diff", file + "@nosuch", file});
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.err.contains("has no version \"nosuch\""), qPrintable(r.err));
    }

    // A revision the book does not have is said in the tool's words, with what to give.
    void versionNotFound_data() {
        QTest::addColumn<QString>("revision");
        QTest::addColumn<QString>("why");
        const QString notAnId = "give a version's id as the file's history lists it, or HEAD for "
                                "the last";
        const QString tooFar = "it does not go back that far";
        QTest::newRow("a word") << "nosuch" << notAnId;
        QTest::newRow("an id the book lacks") << "abcdef1" << notAnId;
        // The book has one version only, so even one step back is too far.
        QTest::newRow("before the first") << "HEAD~1" << tooFar;
        // An ordinary commit has a single parent; a second one exists only where two lines of
        // versions were merged.
        QTest::newRow("a second parent") << "HEAD^2" << tooFar;
    }
    void versionNotFound() {
        QFETCH(QString, revision);
        QFETCH(QString, why);
        // Each row uses the same book. From the second row on the backup finds the sample already
        // recorded and adds nothing, so HEAD~1 stays before the first version.
        const QString file = FirstBackup("unknown-version") + "/north.ini";
        const Program r = Cli({"diff", file + "@" + revision, file});
        QCOMPARE(r.exitCode, 4);
        // The file's name is filled in twice, once with the revision and once alone: "Cannot read
        // F@nosuch: F: the book has no version "nosuch": ..." for a file F.
        QCOMPARE(r.err, Line(QStringLiteral("Cannot read %1@%2: %1: the book has no version "
                                            "\"%2\": %3")
                                 .arg(file, revision, why)));
    }

    // A --list that cannot be used is a file problem that says what is wrong with it.
    void listProblems_data() {
        QTest::addColumn<QString>("list"); // the file's content; empty: /dev/null itself
        QTest::addColumn<QString>("problem");
        QTest::newRow("a device") << QString()
                                  << "Cannot read /dev/null: it is a device or a pipe, not a file";
        // A comment line and an empty line are passed over, which leaves no controller at all.
        QTest::newRow("no controller") << "# none yet\n\n"
                                       << "LIST names no controller";
        QTest::newRow("a name alone") << "north 1\nsouth\n"
                                      << "LIST line 2: give NAME PORT [STATION], not \"south\"";
        // 16 is the first number above the range.
        QTest::newRow("station 16") << "north 1 16\n"
                                    << "LIST line 1: the station is a number from 1 to 15, not "
                                       "\"16\"";
    }
    void listProblems() {
        QFETCH(QString, list);
        QFETCH(QString, problem);
        QString file = "/dev/null";
        if (!list.isEmpty()) {
            file = path(QString("list-%1.txt").arg(QTest::currentDataTag()));
            // Closed at the end of this block, so the content is on disk before the tool reads it.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(list.toUtf8());
        }
        const Program r = Cli({"backup", "--book", path("list-book"), "--list", file});
        QCOMPARE(r.exitCode, 4);
        // The path is known only at run time, so the rows write LIST in its place. The copy is
        // needed because replace changes the string itself.
        QCOMPARE(r.err, Line(QString(problem).replace("LIST", file)));
        // The list is checked before anything is created, so no row may leave a book behind.
        QVERIFY(!QFileInfo::exists(path("list-book")));
    }

    // One controller per name whatever its case: two names that differ only in case are one
    // name given twice, refused before the book is made or a port opened.
    void namesInTwoCases() {
        const QString book = path("two-cases");
        // "1" and "2" need not be real ports, as the command line is refused before they matter.
        const Program r = Cli({"backup", "--book", book, "--name", "north", "--port", "1", "--name",
                               "North", "--port", "2"});
        QCOMPARE(r.exitCode, 2);
        // Names the first spelling given, "north", not the repeated "North".
        QCOMPARE(r.err, Line("qn520-cli backup: the name \"north\" is given twice"));
        QVERIFY(!QFileInfo::exists(book));
    }

    // send and verify with --book record what the controller holds afterwards.
    void sendAndVerifyRecord() {
        const QString book = FirstBackup("send");
        const QString site = path("send-site.ini");
        WriteFile(site, Renamed("Room 5 shower"));
        SimProcess sim({});
        Program r = Cli(
            {"send", site, "--port", sim.path(), "--verify", "--book", book, "--name", "north"});
        QCOMPARE(r.exitCode, 0);
        // Unlike backup, send ends with 0 and prints no differences although it records a new
        // version; what it recorded is told on standard error.
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains("north: version "), qPrintable(r.err));
        // The subject names the file without its folder.
        QCOMPARE(Git(book, {"log", "-1", "--format=%s"}).out,
                 Line("Sent from send-site.ini to station 1 on " + sim.path() +
                      "; verified: the controller holds what was sent"));
        r = Cli({"verify", site, "--port", sim.path(), "--book", book, "--name", "north"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.contains("north: unchanged since version "), qPrintable(r.err));
        // One version from the first backup and one from the send; verify found the same
        // configuration and added none.
        QCOMPARE(Versions(book), 2);
    }

    // Two programs recording into one book at once both record.
    void twoAtOnce() {
        // The book does not exist yet, so the two programs also meet while the repository is being
        // made.
        const QString book = path("together");
        SimProcess a({}), b({});
        const QProcessEnvironment env = Environment(home_);
        QProcess first, second;
        // Starts both before waiting for either; waiting inside this loop would run them one after
        // the other. Naming std::tuple on the first entry gives the compiler the type for the
        // second.
        for (auto [process, name, sim] :
             {std::tuple{&first, "north", &a}, {&second, "south", &b}}) {
            process->setProcessEnvironment(env);
            process->start(CliBinary(),
                           {"backup", "--book", book, "--name", name, "--port", sim->path()});
        }
        for (QProcess* process : {&first, &second}) {
            const CliResult r = Finish(*process);
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        }
        QCOMPARE(Versions(book), 2);
        QVERIFY(QFile::exists(book + "/north.ini") && QFile::exists(book + "/south.ini"));
        QCOMPARE(Git(book, {"status", "--porcelain"}).out, QString());
        Sound(book);
    }

    // --list backs up several controllers side by side, each at its own station, one version
    // each; a controller that does not answer is reported and the others are recorded.
    void backupOfAList() {
        const QString book = path("estate");
        // The three stand for a controller at the default station, one at station 3, and one that
        // gives no answer.
        SimProcess north({}), south({"--station", "3"}), silent({"--silent"});
        const QString list = path("estate.txt");
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Holds a comment, an empty line and runs of several spaces, all of which the tool has to
        // accept; north leaves its station out.
        file.write(QStringLiteral("# the estate\nnorth %1\n\nsouth  %2  3\n")
                       .arg(north.path(), south.path())
                       .toUtf8());
        // The text must be on disk before the tool reads it. The same QFile is opened again below
        // to add a line.
        file.close();
        Program r = Cli({"backup", "--book", book, "--list", list});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(Versions(book), 2);
        QVERIFY(Bytes(book + "/south.ini").startsWith("[General]\r\nStation=3\r\n"));
        // Limited to south.ini because the order in which the two versions were recorded is not
        // fixed, so the last commit may be north's.
        QCOMPARE(Git(book, {"log", "-1", "--format=%s", "--", "south.ini"}).out,
                 Line("Loaded from station 3 on " + south.path()));

        QVERIFY(file.open(QIODevice::Append));
        file.write(QStringLiteral("east %1\n").arg(silent.path()).toUtf8());
        file.close();
        r = Run(CliBinary(), {"backup", "--book", book, "--list", list, "--reply-timeout", "300"},
                Environment(home_));
        // One silent controller decides the exit status, although the other two were dealt with as
        // usual.
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains("north: unchanged since version "), qPrintable(r.err));
        QVERIFY2(r.err.contains("east (" + silent.path() + "): "), qPrintable(r.err));
        QCOMPARE(Versions(book), 2);
    }

    // More ports than the process may have files open for: those that cannot be opened say so
    // each on a line of its own, the others are loaded and recorded.
    void beyondTheOpenFileLimit() {
        constexpr int kPorts = 24;
        // The expected message below contains this number, so the two must change together. It has
        // to be too small for all 24 ports and yet large enough for some, since the test wants
        // both outcomes.
        constexpr rlim_t kOpenFiles = 48;
        const QString book = path("many");
        std::vector<std::unique_ptr<SimProcess>> sims;
        QStringList arguments{"backup", "--book", book};
        for (int i = 0; i < kPorts; ++i) {
            sims.push_back(std::make_unique<SimProcess>(QStringList{}));
            arguments << "--name" << QStringLiteral("c%1").arg(i) << "--port"
                      << sims.back()->path();
        }
        QProcess process;
        process.setProcessEnvironment(Environment(home_));
        // Runs in the child before the tool starts, so the limit binds the tool and the programs
        // it starts, but not the test or its simulators. If it cannot be set, the child ends with
        // 99 and the check for 3 fails.
        process.setChildProcessModifier([] {
            const rlimit limit{kOpenFiles, kOpenFiles};
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                ::_exit(99);
        });
        process.start(CliBinary(), arguments);
        const CliResult r = Finish(process);
        QVERIFY2(r.exitCode == 3, qPrintable(QString::number(r.exitCode) + ": " + r.err));
        int recorded = 0;
        int refused = 0;
        for (int i = 0; i < kPorts; ++i) {
            const QString name = QStringLiteral("c%1").arg(i);
            // The colon straight after the name keeps c1 from being found in the line for c11. The
            // other message does the same with " (".
            if (r.err.contains(name + ": first version "))
                ++recorded;
            else if (r.err.contains(name + " (" + sims[std::size_t(i)]->path() +
                                    "): Not opened: the ports before it take all the files this "
                                    "program may have open (48); give fewer ports at once, or "
                                    "raise the limit (ulimit -n); nothing recorded\n"))
                ++refused;
            else
                QFAIL(qPrintable(name + " has no line of its own:\n" + r.err));
        }
        QVERIFY2(recorded > 0 && refused > 0, qPrintable(r.err));
        // One version for each controller recorded, and none for the refused ones.
        QCOMPARE(Versions(book), recorded);
        Sound(book);
    }

    // A backup killed at any moment leaves a sound repository and the file old or new; the
    // next backup records what is missing.
    void killedWhileRecording() {
        const QString book = FirstBackup("killed");
        const QByteArray sample = Bytes(book + "/north.ini");
        const QString other = path("killed-other.ini");
        WriteFile(other, Renamed("Room 5 shower"));
        // Simulator a holds the sample and b the renamed text, so a backup from one after the
        // other has a change to record.
        SimProcess a({}), b({"--config", other});
        const QProcessEnvironment env = Environment(home_);
        // Only starts the backup and does not wait, so that the caller can kill it while it runs.
        auto start = [&](SimProcess& sim, QProcess& process) {
            process.setProcessEnvironment(env);
            process.start(CliBinary(),
                          {"backup", "--book", book, "--name", "north", "--port", sim.path()});
        };
        // How long a whole backup takes here, to kill within it and just after.
        QElapsedTimer timer;
        timer.start();
        {
            QProcess process;
            start(b, process);
            // The book held the sample and b differs, so the timed run covers the whole work of
            // recording a new version.
            QCOMPARE(Finish(process).exitCode, 1);
        }
        const int wholeMs = int(timer.elapsed());
        const QByteArray shower = Bytes(book + "/north.ini");
        QVERIFY(shower != sample);
        // Even rounds load the sample and odd ones the renamed text, so a round that follows a
        // completed one has a change to record.
        for (int round = 0; round < 12; ++round) {
            QProcess process;
            start(round % 2 ? b : a, process);
            // The upper bound is not included. If a whole backup takes 300 ms, the kill comes
            // after 100 to 309 ms: while it works, or just after it should have ended.
            QThread::msleep(QRandomGenerator::global()->bounded(wholeMs / 3, wholeMs + 10));
            ::kill(pid_t(process.processId()), SIGKILL);
            process.waitForFinished();
            // The file on disk and the last version are checked apart, as a kill can fall between
            // writing the one and committing the other. Each must be one of the two whole
            // contents, not a part or a mixture.
            const QByteArray held = Bytes(book + "/north.ini");
            QVERIFY2(held == sample || held == shower, qPrintable(QString::number(round)));
            Sound(book);
            const QByteArray last = Stored(book);
            QVERIFY(last == sample || last == shower);
        }
        QProcess last;
        start(a, last);
        const CliResult r = Finish(last);
        // Which status comes depends on where the last kill fell: 0 if the sample is already the
        // last version, 1 if it has to be recorded again.
        QVERIFY2(r.exitCode == 0 || r.exitCode == 1, qPrintable(r.err));
        QCOMPARE(Bytes(book + "/north.ini"), sample);
        QCOMPARE(Stored(book), sample);
        QCOMPARE(Git(book, {"status", "--porcelain"}).out, QString());
        Sound(book);
    }

    // What a recording killed half-way leaves is put right by the next one: a newer file not
    // yet committed, git's index behind the last version, lock files of a killed recording.
    // The recording's mark in the book's lock file names the files it had begun to change.
    void leftOversPutRight_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<int>("exitCode");
        // The controller then holds the sample, which is the last version, so putting the book
        // right is no change and gives 0. In the row with lock files it holds another text, which
        // gives 1.
        QTest::newRow("file not committed") << "file" << 0;
        QTest::newRow("index behind") << "index" << 0;
        QTest::newRow("lock files") << "locks" << 1;
    }
    void leftOversPutRight() {
        QFETCH(QString, left);
        QFETCH(int, exitCode);
        const QString book = FirstBackup("left-" + left);
        const QByteArray sample = Bytes(book + "/north.ini");
        // This mark makes the difference: the same changed north.ini without it counts as a
        // person's edit and is refused with exit status 4 in refusedWithNothingChanged. The second
        // line names the file the recording had begun to change.
        if (left != "locks") {
            QFile mark(book + "/.git/qn520-book.lock");
            QVERIFY(mark.open(QIODevice::WriteOnly));
            mark.write("recording\nnorth.ini\n");
        }
        if (left == "file") {
            WriteFile(book + "/north.ini", Renamed("Room 5 shower"));
        } else if (left == "index") {
            // Takes the file out of git's index only; it stays on disk and in the last version.
            QCOMPARE(Git(book, {"rm", "-q", "--cached", "north.ini"}).exitCode, 0);
        } else {
            // Here the lock files hold the word "recording", and the index lock must be gone
            // afterwards. The empty index.lock in refusedWithNothingChanged must stay.
            for (const char* name : {"/.git/qn520-book.lock", "/.git/index.lock"}) {
                QFile lock(book + name);
                QVERIFY(lock.open(QIODevice::WriteOnly));
                lock.write("recording\n");
            }
        }
        // Checks that the setup did disturb the book. Lock files lie inside .git, where git status
        // does not report them.
        QVERIFY(!Git(book, {"status", "--porcelain"}).out.isEmpty() || left == "locks");
        const Program r = BackUp(book, left == "locks" ? Renamed("Room 5 shower") : SampleSite());
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
        if (left != "locks")
            QCOMPARE(Bytes(book + "/north.ini"), sample);
        QVERIFY(!QFile::exists(book + "/.git/index.lock"));
        QCOMPARE(Git(book, {"status", "--porcelain"}).out, QString());
        Sound(book);
    }

    // A backup never writes through a link, never records over a person's work that git does
    // not hold yet, and stops before changing anything when git's index is locked: exit 4, a
    // message that says why, the file, the versions and git's index as they were. Another
    // controller's changes do not stop it and stay as they are.
    void refusedWithNothingChanged_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("name");
        // 4 is for a problem with the book or its files, 2 for a name that is refused as a wrong
        // command line, and 0 for the one row in which the backup goes through.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status"); // git status --porcelain afterwards
        QTest::newRow("a link to a file outside the book")
            << "link"
            << "south" << 4 << "south.ini is a symbolic link (to "
            << "?? south.ini\n";
        // The link is part of the last version here, so git status has nothing to report, yet it
        // must be refused like the one not committed.
        QTest::newRow("a link that came with a pull")
            << "committed link"
            << "south" << 4 << "south.ini is a symbolic link (to "
            << "";
        QTest::newRow("edited by hand")
            << "edited"
            << "north" << 4 << "north.ini has changes that are not committed"
            << " M north.ini\n";
        // The letter's column tells the rows apart: "M " is a change in git's index, " M" above
        // one in the working file only.
        QTest::newRow("changes staged")
            << "staged"
            << "north" << 4 << "north.ini has changes that are not committed"
            << "M  north.ini\n";
        QTest::newRow("a file never committed")
            << "untracked"
            << "south" << 4 << "south.ini is in the book's folder but was never "
            << "?? south.ini\n";
        QTest::newRow("git's index locked, a new controller")
            << "index lock"
            << "south" << 4 << "git's index of the book is locked"
            << "";
        QTest::newRow("git's index locked, a new version")
            << "index lock"
            << "north" << 4 << "git's index of the book is locked"
            << "";
        QTest::newRow("git's branch locked") << "branch lock"
                                             << "north" << 4 << "refs/heads/main.lock"
                                             << "";
        // The backup of east succeeds while north.ini is edited, and the edit is still there
        // afterwards, not committed along with it.
        QTest::newRow("another controller's file edited") << "edited"
                                                          << "east" << 0 << "east: first version "
                                                          << " M north.ini\n";
        QTest::newRow("a link at the book's lock file")
            << "lock link"
            << "north" << 4 << "qn520-book.lock is a symbolic link, which the book never follows"
            << "";
        QTest::newRow("a hard link at the book's lock file")
            << "lock hard link"
            << "north" << 4 << "qn520-book.lock is no file of its own"
            << "";
        QTest::newRow(".git a file that sends git to another book")
            << "git file"
            << "north" << 4 << "its .git is a file (\"gitdir: "
            << "";
        QTest::newRow(".git a link to another book's") << "git link"
                                                       << "north" << 4 << "its .git is a link (to "
                                                       << "";
        QTest::newRow("a name Windows keeps for a device")
            << "name"
            << "CON" << 2 << "\"CON\" cannot be a controller's name: Windows keeps it for a device"
            << "";
        QTest::newRow("a name with a colon")
            << "name"
            << "north:wing" << 2 << "may not hold any of < > : \" | ? *"
            << "";
    }
    void refusedWithNothingChanged() {
        QFETCH(QString, setup);
        QFETCH(QString, name);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, status);
        // Setup and name together make the book's name, since a setup such as "edited" occurs with
        // two names and each row needs a fresh book.
        const QString book = FirstBackup("refused-" + setup + "-" + name);
        const QString outside = path("outside-" + setup + "-" + name + ".ini");
        // The target for the links. Its text differs from the one the controller will hold, so a
        // write through a link would show in its bytes.
        WriteFile(outside, Renamed("Room 5 outside"));
        const QByteArray outsideBytes = Bytes(outside);
        if (setup == "link" || setup == "committed link")
            QVERIFY(QFile::link(outside, book + "/south.ini"));
        if (setup == "committed link") {
            QCOMPARE(Git(book, {"add", "south.ini"}).exitCode, 0);
            QCOMPARE(Git(book, {"commit", "-qm", "A link"}).exitCode, 0);
        }
        if (setup == "edited" || setup == "staged")
            WriteFile(book + "/north.ini", Renamed("Room 5 by hand"));
        if (setup == "staged")
            QCOMPARE(Git(book, {"add", "north.ini"}).exitCode, 0);
        if (setup == "untracked")
            WriteFile(book + "/south.ini", Renamed("Room 5 by hand"));
        const QString lock =
            book + (setup == "branch lock" ? "/.git/refs/heads/main.lock" : "/.git/index.lock");
        // True for "index lock" and "branch lock" only; "lock link" and "lock hard link" end in
        // another word. Opening the file for writing is enough to create it, empty.
        if (setup.endsWith("lock")) {
            QFile file(lock);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString lockFile = book + "/.git/qn520-book.lock";
        if (setup == "lock link" || setup == "lock hard link") {
            // The first backup has left a lock file here, so it must be removed before a link can
            // take its name.
            QVERIFY(QFile::remove(lockFile));
            // A hard link is the same file under a second name, so writing a mark into the lock
            // file would overwrite the outside file.
            QVERIFY(setup == "lock link" ? QFile::link(outside, lockFile)
                                         : ::link(QFile::encodeName(outside).constData(),
                                                  QFile::encodeName(lockFile).constData()) == 0);
        }
        const QByteArray north = Bytes(book + "/north.ini");
        const QByteArray south = Bytes(book + "/south.ini");
        // Read after the setup, so that the commit made for the link is counted as the starting
        // state.
        const QString head = Git(book, {"rev-parse", "HEAD"}).out;
        // The book's own repository set aside, and .git sending git to another book.
        const QString other = setup.startsWith("git ") ? FirstBackup("refused-other-" + setup) : "";
        const QString otherHead = other.isEmpty() ? "" : Git(other, {"rev-parse", "HEAD"}).out;
        if (!other.isEmpty()) {
            // Kept under another name so that it can be put back for the checks at the end.
            QVERIFY(QDir(book).rename(".git", ".git-own"));
            if (setup == "git link") {
                QVERIFY(QFile::link(other + "/.git", book + "/.git"));
            } else {
                QFile git(book + "/.git");
                QVERIFY(git.open(QIODevice::WriteOnly));
                git.write("gitdir: " + QFile::encodeName(other) + "/.git\n");
            }
        }

        WriteFile(path("refused-held.ini"), Renamed("Room 5 shower"));
        SimProcess changed({"--config", path("refused-held.ini")});
        const QString simLog = changed.log();
        const Program r = Cli({"backup", "--book", book, "--name", name, "--port", changed.path()});
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.err));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        if (setup == "name") { // refused before any transfer
            // A transfer begun by mistake could reach the log a little late, so the log gets time
            // before it is compared.
            QThread::msleep(200);
            QCOMPARE(changed.log(), simLog);
        }
        // The other book must be as it was. Then the book's own .git comes back: without that, the
        // git calls below would look at the other repository.
        if (!other.isEmpty()) {
            QCOMPARE(Git(other, {"rev-parse", "HEAD"}).out, otherHead);
            QCOMPARE(Git(other, {"status", "--porcelain"}).out, QString());
            Sound(other);
            QVERIFY(QFile::remove(book + "/.git"));
            QVERIFY(QDir(book).rename(".git-own", ".git"));
        }
        QCOMPARE(Bytes(outside), outsideBytes);
        // Shows that no file was made under the refused name or a part of it.
        if (setup == "name")
            QCOMPARE(QDir(book).entryList({"*.ini"}, QDir::Files), QStringList{"north.ini"});
        QCOMPARE(Bytes(book + "/north.ini"), north);
        QCOMPARE(Bytes(book + "/south.ini"), south);
        // Left out for the other statuses because the backup of east moves HEAD with its new
        // version.
        if (exitCode == 4)
            QCOMPARE(Git(book, {"rev-parse", "HEAD"}).out, head);
        if (setup.endsWith("lock")) {
            QVERIFY2(r.err.contains(lock), qPrintable(r.err));
            QVERIFY(QFile::exists(lock)); // another program's: not removed
            QVERIFY(QFile::remove(lock));
        }
        QCOMPARE(Git(book, {"status", "--porcelain"}).out, status);
        Sound(book);
    }

    // Many backups into one book at once all take their turns, also behind programs that keep
    // the book busy for longer than one recording may (here the test itself, a new holder's
    // mark each second for 6 s): each records its version.
    void manyAtOnce() {
        constexpr int kPrograms = 64;
        const QString book = FirstBackup("many-at-once");
        const QProcessEnvironment env = Environment(home_);
        std::vector<std::unique_ptr<SimProcess>> sims;
        std::vector<std::unique_ptr<QProcess>> backups;
        for (int i = 0; i < kPrograms; ++i) {
            sims.push_back(std::make_unique<SimProcess>(QStringList{}));
            // All simulators are running before the lock is taken, so that the time they need to
            // start is not part of the 6 seconds.
            QVERIFY(!sims.back()->path().isEmpty());
        }
        // Without O_CREAT, so this also needs the lock file left by the first backup. O_CLOEXEC
        // matters: the lock belongs to the open file, and a backup that inherited the descriptor
        // would keep it locked after the thread closes it.
        const int lock = ::open(QFile::encodeName(book + "/.git/qn520-book.lock").constData(),
                                O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX), 0);
        // The holding runs in a thread so that the test can start the backups meanwhile and they
        // find the book busy. The thread owns the descriptor from here on and closes it.
        std::thread holders([lock] {
            for (int turn = 0; turn < 6; ++turn) {
                // The number changes with each turn, so the mark looks like that of a new holder.
                // All marks have the same length, so writing at offset 0 replaces the one before
                // completely.
                const QByteArray mark = "recording other-" + QByteArray::number(turn) + "\n\n";
                (void)!::pwrite(lock, mark.constData(), std::size_t(mark.size()), 0);
                QThread::msleep(1000);
            }
            ::close(lock); // the lock ends with it
        });
        for (int i = 0; i < kPrograms; ++i) {
            backups.push_back(std::make_unique<QProcess>());
            backups.back()->setProcessEnvironment(env);
            backups.back()->start(CliBinary(), {"backup", "--book", book, "--name",
                                                QStringLiteral("site-%1").arg(i), "--port",
                                                sims[std::size_t(i)]->path()});
        }
        // Failures are counted and not checked in the loop, so every backup is waited for and the
        // thread is joined before a check can leave the function.
        int turnedAway = 0;
        QString why;
        for (auto& backup : backups) {
            const CliResult r = Finish(*backup);
            if (r.exitCode != 0) {
                ++turnedAway;
                why = r.err;
            }
        }
        // Must come before the next check that can return: destroying a std::thread that is not
        // joined ends the whole program.
        holders.join();
        QVERIFY2(turnedAway == 0, qPrintable(QString::number(turnedAway) + ": " + why));
        // 64 backups and the first version make 65.
        QCOMPARE(Versions(book), kPrograms + 1);
        QCOMPARE(Git(book, {"status", "--porcelain"}).out, QString());
        Sound(book);
    }

    // A book that may not be written: the send is done and reported, the book's failure gives
    // exit status 4.
    void readOnlyBook() {
        const QString book = FirstBackup("read-only");
        const QString site = path("read-only-site.ini");
        WriteFile(site, Renamed("Room 5 shower"));
        SimProcess sim({});
        QProcess process;
        process.setProcessEnvironment(Environment(home_));
        QString program = CliBinary();
        if (::geteuid() == 0) {
            // Root writes whatever the modes say: the tool runs as nobody, who may read the
            // book and use the line. The build may sit where nobody cannot go (a clone in
            // root's own home), so nobody runs a copy of the program from the test's folder;
            // it links only the system's libraries.
            QVERIFY(::chmod(QFile::encodeName(dir_.path()).constData(), 0755) == 0);
            // Nobody needs the folder to pass through, the site file to read, and the simulator's
            // line to read and write.
            QVERIFY(::chmod(QFile::encodeName(site).constData(), 0644) == 0);
            QVERIFY(::chmod(QFile::encodeName(sim.path()).constData(), 0666) == 0);
            program = path("qn520-cli");
            QVERIFY(QFile::copy(CliBinary(), program));
            QVERIFY(::chmod(QFile::encodeName(program).constData(), 0755) == 0);
            // The tool must start in a folder that nobody may enter, which the test's own working
            // directory need not be.
            process.setWorkingDirectory(dir_.path());
            process.setChildProcessModifier([] {
                // The order matters: once the user id is given up, the process may no longer
                // change its groups, so setuid comes last. A tool still running as root could
                // write the book and the test would prove nothing, hence the exit on failure.
                if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
                    ::setuid(kNobody) != 0)
                    ::_exit(99);
            });
        } else {
            QCOMPARE(Run("chmod", {"-R", "a-w", book}, Environment(home_)).exitCode, 0);
        }
        process.start(program,
                      {"send", site, "--port", sim.path(), "--book", book, "--name", "north"});
        const CliResult r = Finish(process);
        // Gives the write permission back so that the temporary folder can be removed at the end.
        // As root the modes were not changed.
        if (::geteuid() != 0)
            (void)Run("chmod", {"-R", "u+w", book}, Environment(home_));
        QCOMPARE(r.exitCode, 4);
        // The send is reported as done first and the book's failure follows on the next line, so
        // the user can tell that the controller did get the data.
        QVERIFY2(r.err.startsWith(Line(sim.path() + ": Done Sending all Data") + "north: "),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains("cannot be written"), qPrintable(r.err));
        QCOMPARE(Versions(book), 1);
    }

    // Books shared through a git server (here a bare repository): versions of different
    // controllers from two clones both arrive; versions of one controller from both clones
    // meet as a merge conflict that git reports, and neither is lost.
    void sharedThroughARemote() {
        const QString remote = path("remote.git");
        QCOMPARE(Run("git", {"init", "-q", "--bare", remote}, Environment(home_)).exitCode, 0);
        const QString one = FirstBackup("clone-one");
        QCOMPARE(Git(one, {"remote", "add", "origin", remote}).exitCode, 0);
        // The -u ties the branch to the remote, so the later push and pull need no names.
        QCOMPARE(Git(one, {"push", "-q", "-u", "origin", "HEAD"}).exitCode, 0);
        const QString two = path("clone-two");
        // The clone checks out the branch that the bare repository's HEAD names. That is main by
        // the home's init.defaultBranch, the branch that was pushed.
        QCOMPARE(Run("git", {"clone", "-q", remote, two}, Environment(home_)).exitCode, 0);

        SimProcess south({});
        QCOMPARE(Cli({"backup", "--book", two, "--name", "south", "--port", south.path()}).exitCode,
                 0);
        QCOMPARE(BackUp(one, Renamed("Room 5 shower")).exitCode, 1);
        QCOMPARE(Git(one, {"push", "-q"}).exitCode, 0);
        // --no-rebase makes git merge the two lines of versions and --no-edit keeps it from
        // opening an editor. They changed different files, so the merge needs no help.
        Program pull = Git(two, {"pull", "-q", "--no-rebase", "--no-edit"});
        QVERIFY2(pull.exitCode == 0, qPrintable(pull.err));
        QCOMPARE(Git(two, {"push", "-q"}).exitCode, 0);
        QCOMPARE(Git(one, {"pull", "-q", "--no-rebase", "--no-edit"}).exitCode, 0);
        for (const QString& book : {one, two}) {
            // The history is that of one file: north has its first version and the new one, south
            // its single one. The merge commit is in neither list.
            QCOMPARE(Cli({"history", book + "/north.ini"}).out.count(u'\n'), 2);
            QCOMPARE(Cli({"history", book + "/south.ini"}).out.count(u'\n'), 1);
            QCOMPARE(CompareConfigurations(ReadFile(book + "/north.ini"), Renamed("Room 5 shower")),
                     QList<Difference>());
        }

        // One controller recorded in both clones.
        QCOMPARE(BackUp(one, Renamed("Room 5 bath")).exitCode, 1);
        // Both clones start from the same version of north.ini and change the same device's text,
        // so git cannot merge the two by itself.
        QCOMPARE(BackUp(two, Renamed("Room 5 sauna")).exitCode, 1);
        const QString mine = Git(two, {"rev-parse", "HEAD"}).out.trimmed();
        QCOMPARE(Git(one, {"push", "-q"}).exitCode, 0);
        // Without -q this time, so that git's report of the conflict can be looked at.
        pull = Git(two, {"pull", "--no-rebase", "--no-edit"});
        QVERIFY(pull.exitCode != 0);
        QVERIFY2((pull.out + pull.err).contains("CONFLICT"), qPrintable(pull.out + pull.err));
        // UU means that both sides changed the file and the conflict is not settled yet.
        QCOMPARE(Git(two, {"status", "--porcelain"}).out, Line("UU north.ini"));
        // Both versions are there: the clone's own, and the one pulled.
        QCOMPARE(Git(two, {"rev-parse", "HEAD"}).out.trimmed(), mine);
        // While a merge is open, MERGE_HEAD names the commit being brought in, here the version
        // from the other clone.
        QVERIFY(Stored(two, "MERGE_HEAD").contains("Room 5 bath"));
        QVERIFY(Stored(two).contains("Room 5 sauna"));
    }
};

// Makes a main function with an application object but no graphical part, so the test runs without
// a display. The moc file is included below because the class with Q_OBJECT is declared in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestCliBook)
#include "test_cli_book.moc"
