#include "LinkTestSupport.h"
#include "SimHarness.h"
#include "link/PortAccess.h"
#include "link/StationScan.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <thread>

using namespace qn520;
using namespace qn520::test;
using qn520::simtest::SimProcess;

namespace {

// Short enough that a silent station costs little, long enough for a loaded machine.
constexpr int kTestWaitMs = 150;

// Keeps every report in order, as text.
class RecordingScan : public ScanObserver {
public:
    QStringList events;
    QList<std::pair<int, int>> progressCalls;
    // When set: a stop is requested from another thread, as the Cancel button would, a moment
    // after the first station was asked.
    std::stop_source* stopAfterFirstAsk = nullptr;
    QElapsedTimer stopClock;

    ~RecordingScan() override {
        if (stopper_.joinable())
            stopper_.join();
    }
    void asking(const ScanPort& port, int station) override {
        events.append(QStringLiteral("ask %1 %2").arg(port.device).arg(station));
        if (stopAfterFirstAsk && !stopper_.joinable())
            stopper_ = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                stopClock.start();
                stopAfterFirstAsk->request_stop();
            });
    }
    void progress(int done, int total) override { progressCalls.append({done, total}); }
    void answered(const StationAnswer& answer) override {
        events.append(QStringLiteral("answer ") + AnswerText(answer));
    }
    void failed(const ScanFailure& failure) override {
        events.append(QStringLiteral("failed ") + PortTitle(failure.port));
    }

private:
    std::thread stopper_;
};

ScanPort PortOn(int com, const QString& device) {
    return {com, device, QString(), false};
}

QByteArray AllStationBytes() {
    QByteArray bytes;
    for (int s = 1; s <= 15; ++s)
        bytes += char(StationByte(s));
    return bytes;
}

} // namespace

class TestStationScan : public QObject {
    Q_OBJECT
private slots:
    // Three lines as the technician meets them: a controller set to station 3, one set to
    // station 12 and a line where nothing answers. The scan finds exactly those two, with the
    // real wait per station, each port in about 15 waits.
    void findsTheControllersOnEachLine() {
        SimProcess station3({"--station", "3"}), station12({"--station", "12"}),
            silent({"--silent"});
        for (SimProcess* sim : {&station3, &station12, &silent})
            QVERIFY(!sim->path().isEmpty());
        ComPortMap map;
        map.setOverride(1, station3.path());
        map.setOverride(2, station12.path());
        map.setOverride(4, silent.path());
        const QList<ScanPort> ports = ScanPorts(map);
        QCOMPARE(ports.size(), 3);

        RecordingScan observer;
        QElapsedTimer clock;
        clock.start();
        const ScanOutcome outcome = ScanStations(ports, map, {}, observer);
        const qint64 elapsedMs = clock.elapsed();

        QCOMPARE(outcome.answers, (QList<StationAnswer>{{ports[0], 3}, {ports[1], 12}}));
        QVERIFY(outcome.failures.isEmpty());
        QVERIFY(!outcome.cancelled);
        QCOMPARE(AnswerText(outcome.answers[0]), "COM1 (" + station3.path() + "): station 3");
        QCOMPARE(AnswerText(outcome.answers[1]), "COM2 (" + station12.path() + "): station 12");
        // Every station of every port was asked, in order, and the progress ran to its end.
        QCOMPARE(observer.events.count(), 3 * 15 + 2);
        QCOMPARE(observer.progressCalls.constFirst(), std::make_pair(0, 45));
        QCOMPARE(observer.progressCalls.constLast(), std::make_pair(45, 45));
        // 15 waits of 250 ms per port at most, with room for opening and closing on a busy
        // machine: far from the transfers' 15 s per read.
        QVERIFY2(elapsedMs < 3 * (15 * kStationWaitMs + 2000),
                 qPrintable(QString::number(elapsedMs)));
        // The simulators were never given a command, and every port is free again.
        for (SimProcess* sim : {&station3, &station12}) {
            QVERIFY(!sim->log().contains("load:"));
            QVERIFY(!sim->log().contains("send:"));
        }
        for (const ScanPort& port : ports)
            QVERIFY(PosixSerialPort::Open(port.device).ok());
    }

    // What the line carries: one station byte per station and nothing else, whatever comes
    // back. Only a whole reply that reads as the station asked counts; a reply of another
    // station on a shared line, a short one, one without its CR and one that comes too late
    // count for no station.
    void onlyStationBytesAndTheirOwnAnswers_data() {
        QTest::addColumn<QList<std::pair<int, QByteArray>>>("replies"); // station, reply
        QTest::addColumn<QList<int>>("found");
        using Replies = QList<std::pair<int, QByteArray>>;
        QTest::newRow("silence") << Replies{} << QList<int>{};
        QTest::newRow("two stations") << Replies{{2, "02x\r"}, {15, "15x\r"}} << QList<int>{2, 15};
        QTest::newRow("blank and any third byte")
            << Replies{{5, "5 \xff\r"}, {6, " 6x\r"}} << QList<int>{5, 6};
        QTest::newRow("another station's answer") << Replies{{7, "08x\r"}} << QList<int>{};
        QTest::newRow("no CR") << Replies{{9, "09x\n"}} << QList<int>{};
        QTest::newRow("short") << Replies{{4, "04"}} << QList<int>{};
        // Station 10 answers after its wait, when the scan has moved on.
        QTest::newRow("late") << Replies{{10, "LATE"}} << QList<int>{};
    }
    void onlyStationBytesAndTheirOwnAnswers() {
        QFETCH(QList<int>, found);
        using Replies = QList<std::pair<int, QByteArray>>;
        QFETCH(Replies, replies);
        ScriptedPeer peer;
        QList<ScriptedPeer::Step> script;
        for (int s = 1; s <= 15; ++s) {
            script << ScriptedPeer::expect(QByteArray(1, char(StationByte(s))));
            for (const auto& [station, reply] : replies) {
                if (station != s)
                    continue;
                if (reply == "LATE")
                    script << ScriptedPeer::pause(kTestWaitMs * 3 / 2)
                           << ScriptedPeer::send(QByteArray::number(s) + "x\r");
                else
                    script << ScriptedPeer::send(reply);
            }
        }
        script << ScriptedPeer::silence(300);
        peer.start(script);
        ComPortMap map;
        map.setOverride(kTestCom, peer.slavePath());
        RecordingScan observer;
        const ScanOutcome outcome =
            ScanStations({PortOn(kTestCom, peer.slavePath())}, map, {kTestWaitMs, {}}, observer);
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
        QCOMPARE(peer.received(), AllStationBytes());
        QList<int> stations;
        for (const StationAnswer& answer : outcome.answers)
            stations.append(answer.station);
        QCOMPARE(stations, found);
        QVERIFY(outcome.failures.isEmpty());
        QVERIFY(PortIsFree(peer));
    }

    // A port that cannot be opened is listed with the transfers' explanation, and the scan
    // goes on with the next port.
    void unopenablePortsAreListedWithTheReason() {
        ScriptedPeer peer;
        QList<ScriptedPeer::Step> script{ScriptedPeer::expect("\x7B"), ScriptedPeer::send("01x\r")};
        peer.start(script);
        const QString missing = QDir::tempPath() + "/qn520-no-such-device";
        ComPortMap map(QStringList{peer.slavePath()});
        const QList<ScanPort> ports{PortOn(5, QString()), PortOn(0, missing),
                                    PortOn(1, peer.slavePath())};
        RecordingScan observer;
        const ScanOutcome outcome = ScanStations(ports, map, {kTestWaitMs, {}}, observer);
        QCOMPARE(outcome.failures.size(), 2);
        QCOMPARE(outcome.failures[0].port, ports[0]);
        QCOMPARE(outcome.failures[0].message, OpenFailureMessage(ENOENT, QString(), 5, &map));
        QCOMPARE(outcome.failures[1].message, OpenFailureMessage(ENOENT, missing, 0, &map));
        QCOMPARE(outcome.answers, (QList<StationAnswer>{{ports[2], 1}}));
        QCOMPARE(observer.events.constFirst(), QString("failed COM5"));
        QCOMPARE(observer.events.at(1), "failed " + missing);
        QVERIFY(peer.finish());
    }

    // A stop request ends the scan at once, in the middle of a wait, with the port closed and
    // no other port opened.
    void stopEndsTheScanAtOnce() {
        ScriptedPeer first, second;
        first.start({ScriptedPeer::expect("\x7B"), ScriptedPeer::silence(1000)});
        second.start({ScriptedPeer::silence(1500)});
        ComPortMap map;
        std::stop_source stop;
        RecordingScan observer;
        observer.stopAfterFirstAsk = &stop;
        // A wait far longer than the stop may take.
        const ScanOutcome outcome =
            ScanStations({PortOn(1, first.slavePath()), PortOn(2, second.slavePath())}, map,
                         {5000, stop.get_token()}, observer);
        const qint64 afterStopMs = observer.stopClock.elapsed();
        QVERIFY(outcome.cancelled);
        QVERIFY(outcome.answers.isEmpty());
        QVERIFY2(afterStopMs < 600, qPrintable(QString::number(afterStopMs)));
        QCOMPARE(observer.events, QStringList{"ask " + first.slavePath() + " 1"});
        QVERIFY(PortIsFree(first));
        QVERIFY(first.finish() && second.finish());
        QCOMPARE(first.failure(), QString());
        QCOMPARE(second.failure(), QString());
    }

    // Which ports the scan takes by default: the USB adapters, with their names, not the
    // built-in ports; a device the command line maps counts as an adapter.
    void defaultPortsAndTitles() {
        QTemporaryDir root;
        QDir dir(root.path());
        QVERIFY(dir.mkpath("sys/devices/usb1/1-1/1-1:1.0/ttyUSB0") && dir.mkpath("dev") &&
                dir.mkpath("sys/class/tty/ttyS0") && dir.mkpath("sys/devices/platform/serial"));
        QVERIFY(QFile::link(root.path() + "/sys/devices/platform/serial",
                            root.path() + "/sys/class/tty/ttyS0/device"));
        QVERIFY(dir.mkpath("sys/class/tty/ttyUSB0"));
        QVERIFY(QFile::link(root.path() + "/sys/devices/usb1/1-1/1-1:1.0/ttyUSB0",
                            root.path() + "/sys/class/tty/ttyUSB0/device"));
        for (const auto& [file, text] :
             QList<std::pair<QString, QByteArray>>{{"sys/devices/usb1/1-1/manufacturer", "FTDI\n"},
                                                   {"sys/devices/usb1/1-1/product", "FT232R\n"},
                                                   {"sys/devices/usb1/1-1/serial", "A10K4XYZ\n"},
                                                   {"dev/ttyUSB0", ""},
                                                   {"dev/ttyS0", ""}}) {
            QFile f(root.path() + "/" + file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        ComPortMap map = ComPortMap::FromSystem(root.path() + "/sys", root.path() + "/dev");
        map.setOverride(7, "/tmp/qn520-line");
        const QString dev = root.path() + "/dev/";
        const QList<ScanPort> ports = ScanPorts(map);
        QCOMPARE(ports,
                 (QList<ScanPort>{{1, dev + "ttyUSB0", "FTDI FT232R, serial A10K4XYZ", false},
                                  {2, dev + "ttyS0", "", true},
                                  {7, "/tmp/qn520-line", "", false}}));
        QCOMPARE(PortTitle(ports[0]), QString("COM1 (FTDI FT232R, serial A10K4XYZ)"));
        QCOMPARE(PortTitle(ports[1]), "COM2 (" + dev + "ttyS0)");
        QCOMPARE(PortTitle({0, "/dev/ttyUSB3", "Acme X", false}), QString("/dev/ttyUSB3 (Acme X)"));
        QCOMPARE(PortTitle({0, "/dev/pts/4", "", false}), QString("/dev/pts/4"));
        // Where COM n is the system's COMn, the number is not repeated as the device.
        QCOMPARE(PortTitle({5, "COM5", "", false}), QString("COM5"));
        QCOMPARE(PortTitle({5, "COM5", "USB Serial Port (COM5)", false}),
                 QString("COM5 (USB Serial Port (COM5))"));
        QCOMPARE(PortTitle({3, "\\\\.\\COM12", "", false}), QString("COM3 (\\\\.\\COM12)"));
        QCOMPARE(map.describe(1), "COM1 = " + dev + "ttyUSB0 (FTDI FT232R, serial A10K4XYZ)");
    }
};

QTEST_GUILESS_MAIN(TestStationScan)
#include "test_stationscan.moc"
