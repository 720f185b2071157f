/*
 * Checks that a document is handed to xdg-open and that a failure to open it is reported with the
 * document's path and the exit status. Each row of open() writes small shell scripts into a
 * temporary directory, makes that directory the whole PATH, and then watches the opener from
 * outside: its return value, the arguments the script wrote down and the failed signal. PATH
 * belongs to the whole test process, so it is saved once at the start and put back after every
 * test row. The wording of the error message is tested apart from this, without running a program.
 */
#include "app/DesktopHandler.h"
#include "app/Help.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qn520;

// Runs with a PATH that holds only a scripted xdg-open (or none), which records its arguments,
// and an xdg-mime that knows no program for any type: xdg-open alone decides.
class TestDesktopHandler : public QObject {
    Q_OBJECT
    QByteArray path_;

    // The interpreter is given by its absolute path, so the script starts even though PATH no
    // longer leads to a shell. Without the execute permission added at the end it could not be run
    // as a program.
    static bool WriteScript(const QString& path, const QString& body) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        file.close();
        return file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    // A file that is not there yet reads as empty, which lets the caller poll until the script has
    // written it. Trimming takes off the line break that echo adds.
    static QByteArray Recorded(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }

private slots:
    void initTestCase() { path_ = qgetenv("PATH"); }
    // Runs after a failed row too, so no later row inherits a PATH to a deleted directory.
    void cleanup() { qputenv("PATH", path_); }

    void open_data() {
        QTest::addColumn<QString>("script"); // xdg-open's last line, empty: no xdg-open
        QTest::addColumn<bool>("started");
        QTest::addColumn<int>("failure"); // the exit status reported, 0: none
        QTest::newRow("opened") << "exit 0" << true << 0;
        QTest::newRow("opened, the browser still open") << "sleep 5" << true << 0;
        QTest::newRow("no program") << "exit 3" << true << 3;
        QTest::newRow("the program failed") << "exit 4" << true << 4;
        // Here Open() itself returns false, and the test ends there: nothing was started that
        // could record arguments or fail later.
        QTest::newRow("no xdg-open") << "" << false << 0;
    }
    void open() {
        QFETCH(QString, script);
        QFETCH(bool, started);
        QFETCH(int, failure);
        QTemporaryDir dir;
        const QString guide = dir.filePath("user-guide.html");
        QFile file(guide);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html></html>");
        file.close();
        const QString args = dir.filePath("args");
        QVERIFY(WriteScript(dir.filePath("xdg-mime"), "exit 0"));
        // The arguments are written before the script's last line runs, so they are on record
        // whatever the exit status. Both placeholders are filled in one arg() call, so a percent
        // sign in the path is not taken for a placeholder.
        if (!script.isEmpty())
            QVERIFY(WriteScript(dir.filePath("xdg-open"),
                                QStringLiteral("echo \"$@\" > '%1'\n%2").arg(args, script)));
        qputenv("PATH", dir.path().toLocal8Bit());

        // Held by pointer so that the opener can be destroyed at a chosen moment, before the
        // temporary directory goes.
        auto opener = std::make_unique<DesktopOpener>();
        QSignalSpy failed(opener.get(), &DesktopOpener::failed);
        QCOMPARE(opener->Open(guide), started);
        if (!started)
            return;
        // xdg-open runs as a separate process, so the record is polled for. It must equal the path
        // alone: one argument and no options.
        QTRY_COMPARE(Recorded(args), guide.toLocal8Bit());
        if (failure != 0) {
            QTRY_COMPARE(failed.count(), 1);
            QCOMPARE(failed.at(0).at(0).toString(), guide);
            QCOMPARE(failed.at(0).at(1).toInt(), failure);
        } else {
            // Success has no signal of its own, so 300 ms without a failure counts as success.
            QVERIFY(!failed.wait(300));
        }
        // A browser that xdg-open still runs is left running when the tool ends.
        opener.reset();
    }

    // The message names the document, how xdg-open ended and what to install.
    void message_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user guide")
            << "/usr/share/doc/qn520/user-guide.html" << 3
            << "No program could open the user guide /usr/share/doc/qn520/user-guide.html "
               "(xdg-open ended with exit status 3).\n\nInstall a web browser and make it the "
               "desktop's program for HTML files, then press Help again.";
        // A status of -1 stands for a crash and changes the wording, as there is no exit status to
        // quote. The advice differs as well: a viewer for the .chm file, a web browser for the
        // .html file.
        QTest::newRow("help file")
            << "/opt/qn520/Qn520.chm" << -1
            << "No program could open the help file /opt/qn520/Qn520.chm (xdg-open "
               "crashed).\n\nInstall a viewer for compiled HTML help (.chm) files and make it "
               "the desktop's program for them, then press Help again.";
    }
    void message() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, expected);
        QCOMPARE(OpenFailedMessage(path, status), expected);
    }
};

QTEST_MAIN(TestDesktopHandler)
#include "test_desktophandler.moc"
