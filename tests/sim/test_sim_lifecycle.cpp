// The simulator's life as a process: the printed path and the stable link, a clean exit on
// SIGINT and SIGTERM that removes the link, --once, one log line per transfer, and refused
// command lines.
#include "SimGolden.h"
#include "SimHarness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace qn520;
using namespace qn520::simtest;

// Runs the simulator as a child process and checks what can be seen from outside it: the announced
// path, the link, the log and the exit code. Tests that need a served line, or must clear up a
// link, go through SimProcess and talk over it with ToolLine; command lines that end at once use a
// bare QProcess. The exit codes form a scheme: 0 after a signal, --once or --help, 1 when the link
// or device cannot be used, 2 for a refused command line. Each test starts its own process, so no
// state passes between them.
class TestSimLifecycle : public QObject {
    Q_OBJECT
private slots:
    void linkLivesAsLongAsTheSimulator_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("staleLinkFirst");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGTERM, stale link replaced") << int(SIGTERM) << true;
    }
    void linkLivesAsLongAsTheSimulator() {
        QFETCH(int, signal);
        QFETCH(bool, staleLinkFirst);
        QTemporaryDir dir;
        const QString link = dir.filePath("qn520");
        if (staleLinkFirst) // left behind by a run that was killed
            QVERIFY(QFile::link("/dev/pts/does-not-exist", link));

        SimProcess sim({"--link", link});
        QVERIFY(sim.path().startsWith("/dev/pts/"));
        // The same check serves all rows: with a stale link present, the target must have changed
        // from the dead terminal to the one now served.
        QCOMPARE(QFileInfo(link).symLinkTarget(), sim.path());
        // The tool can use the link's name.
        ToolLine tool(link);
        QCOMPARE(tool.handshake(1).first(2), QByteArray("01"));

        QVERIFY(sim.stop(signal));
        // A process that dies of the signal itself would report CrashExit, so NormalExit shows
        // that the simulator caught it and ended by its own path.
        QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.process().exitCode(), 0);
        // Both checks are needed: exists() follows the link and is false for a dangling one too,
        // so only isSymLink() shows that the link itself was removed.
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(!QFileInfo::exists(link));
        QVERIFY2(sim.waitForLog("qn520-sim: stopped\n"), qPrintable(sim.log()));
    }

    void signalEndsAWaitInsideATransfer() {
        // The controller waits for the names' ACK with its full 15 s time-out; a SIGTERM ends
        // that wait at once.
        SimProcess sim({});
        ToolLine tool(sim.path());
        QVERIFY(tool.begin(kLoadCommand));
        QCOMPARE(tool.read(kGeneralBlockSize).size(), kGeneralBlockSize);
        QElapsedTimer timer;
        // Timing starts once the general block has arrived, so process start and handshake do not
        // count. A signal noticed only at the 15 s time-out would already fail the 2000 ms limit
        // of stop().
        timer.start();
        QVERIFY(sim.stop(SIGTERM, 2000));
        QVERIFY(timer.elapsed() < 1000);
        QCOMPARE(sim.process().exitCode(), 0);
    }

    void aLinkPathThatIsAFileIsLeftAlone() {
        QTemporaryDir dir;
        const QString path = dir.filePath("taken");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep me");
        // Closing flushes the text to disk before the simulator looks at the path.
        file.close();
        SimProcess sim({"--link", path});
        // The refusal comes before a line is announced, so there is no path to read.
        QVERIFY(sim.path().isEmpty());
        QVERIFY(sim.waitForExit());
        QCOMPARE(sim.process().exitCode(), 1);
        QVERIFY(sim.log().contains(path + " exists and is not a symbolic link; not replaced"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("keep me"));
    }

    void onceExitsAfterOneTransfer() {
        SimProcess sim({"--once"});
        ToolLine tool(sim.path());
        QCOMPARE(tool.startLoad(), kSampleGeneral + kSampleNames);
        // Every record, the last one included, reaches the tool before the simulator exits.
        const QList<QByteArray> records = tool.receiveRecords();
        // 43 device records of the sample site and the end-of-table record.
        QCOMPARE(records.size(), 44);
        QCOMPARE(records.constLast(), kEndOfTable);
        QVERIFY(sim.waitForExit());
        QCOMPARE(sim.process().exitCode(), 0);
    }

    void oneLogLinePerTransfer() {
        SimProcess sim({"--reply-timeout", "300"});
        ToolLine tool(sim.path());
        tool.write("noise");
        for (int i = 0; i < 3; ++i) { // three loads the tool gives up after the names
            QVERIFY(tool.begin(kLoadCommand));
            // The names are read to their last byte before the refusal is written, so 0x15 arrives
            // as the answer to them and not as a stray byte.
            tool.read(kGeneralBlockSize + kZoneLampCount * kZoneNameSize + 1);
            tool.write("\x15");
        }
        QVERIFY(sim.waitForLog("got 0x15", 2000));
        // The awaited text stands in the line of each of the three loads, so finding it does not
        // show that the last one was logged. The pause gives that line time to appear before the
        // stop.
        QTest::qWait(200);
        QVERIFY(sim.stop(SIGTERM));
        const QStringList lines = sim.log().split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5); // the start, three transfers, the stop
        QCOMPARE(lines[0], "qn520-sim: station 1, version 1.2, 43 devices");
        // The 5 stray bytes are "noise", none of which is station 1's byte 0x7B. They are reported
        // with the transfer that follows them, and the count is gone from the next line.
        QCOMPARE(lines[1], "qn520-sim: load: 5 stray bytes ignored before the handshake; general "
                           "data (version 1.2) and zone names sent; no ACK after the zone names "
                           "(got 0x15)");
        QCOMPARE(lines[2], "qn520-sim: load: general data (version 1.2) and zone names sent; no "
                           "ACK after the zone names (got 0x15)");
        QCOMPARE(lines[4], "qn520-sim: stopped");
    }

    void refusedCommandLines_data() {
        // The messages leave out the program name, which the test puts in front, and need only be
        // the beginning of what is logged.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("station 0") << QStringList{"--station", "0"}
                                   << "--station takes a whole number from 1 to 15, not \"0\"";
        QTest::newRow("station 16") << QStringList{"--station", "16"}
                                    << "--station takes a whole number from 1 to 15, not \"16\"";
        QTest::newRow("version without minor")
            << QStringList{"--version", "1"}
            << "--version takes major.minor, each 0 to 99, such as 1.2, not \"1\"";
        QTest::newRow("pty and device") << QStringList{"--pty", "--device", "/dev/null"}
                                        << "--pty and --device exclude each other";
        QTest::newRow("unknown option") << QStringList{"--loud"} << "Unknown option 'loud'";
        QTest::newRow("stray argument") << QStringList{"COM1"} << "unexpected argument \"COM1\"";
    }
    void refusedCommandLines() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess sim;
        sim.start(SimBinary(), arguments);
        QVERIFY(sim.waitForFinished(3000));
        QCOMPARE(sim.exitCode(), 2);
        // The complaint goes to standard error alone, so a script that captures standard output
        // gets nothing it could take for a path.
        QVERIFY(sim.readAllStandardOutput().isEmpty());
        const QString log = QString::fromLocal8Bit(sim.readAllStandardError());
        QVERIFY2(log.startsWith("qn520-sim: " + message), qPrintable(log));
        QVERIFY(log.contains("--help"));
    }

    void deviceThatCannotBeOpened() {
        QProcess sim;
        sim.start(SimBinary(), {"--device", "/dev/qn520-no-such-device"});
        QVERIFY(sim.waitForFinished(3000));
        QCOMPARE(sim.exitCode(), 1);
        // The whole output is compared: a device that fails to open gives one line, without the
        // pointer to --help that a refused command line gets. The tail is the system's own text
        // for a missing file.
        QCOMPARE(QString::fromLocal8Bit(sim.readAllStandardError()),
                 "qn520-sim: cannot open /dev/qn520-no-such-device: No such file or directory\n");
    }

    void helpNamesEveryOption() {
        QProcess sim;
        sim.start(SimBinary(), {"--help"});
        QVERIFY(sim.waitForFinished(3000));
        QCOMPARE(sim.exitCode(), 0);
        const QString help = QString::fromLocal8Bit(sim.readAllStandardOutput());
        // Each option is looked up with its value's placeholder, so renaming <N> or <MS> in the
        // help fails here as well; the option itself is the failure message.
        for (const char* option :
             {"--station <N>", "--version <X.Y>", "--pty", "--device <PATH>", "--link <PATH>",
              "--paced", "--once", "--reply-timeout <MS>", "--silent", "--answer-as-station <N>",
              "--nak-command", "--nak-record <N>", "--stop-after <N>", "--pause-in-record <N>",
              "--stray-byte <N>"})
            QVERIFY2(help.contains(option), option);
    }
};

// The class is declared in a .cpp file, so its generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestSimLifecycle)
#include "test_sim_lifecycle.moc"
