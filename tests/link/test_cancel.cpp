#include "LinkTestSupport.h"
#include "link/LoadFromDevice.h"
#include "link/SendToDevice.h"

#include <QElapsedTimer>
#include <QTest>

#include <stop_token>
#include <thread>

using namespace qn520;
using namespace qn520::test;

using Script = QList<ScriptedPeer::Step>;

namespace {

// Real time-outs: a cancel must not wait for them.
constexpr ReadTimeouts kFieldTimeouts{100, 15000};
// How soon after the request a cancelled transfer must have ended, on a busy machine.
constexpr qint64 kPromptMs = 600;

// Asks for a stop delayMs after a given status arrives, from another thread, as the Cancel
// button would while the transfer waits.
class StoppingObserver : public RecordingObserver {
public:
    StoppingObserver(std::stop_source& source, QString at, int delayMs = 0)
        : source_(source), at_(std::move(at)), delayMs_(delayMs) {}
    ~StoppingObserver() override {
        if (stopper_.joinable())
            stopper_.join();
    }
    void status(const QString& text) override {
        RecordingObserver::status(text);
        if (text != at_ || stopper_.joinable())
            return;
        stopper_ = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
            clock.start();
            source_.request_stop();
        });
        if (delayMs_ == 0)
            stopper_.join();
    }
    // Started at the request; read it once the transfer has returned.
    QElapsedTimer clock;

private:
    std::stop_source& source_;
    QString at_;
    int delayMs_;
    std::thread stopper_;
};

DeviceTable TableOf(int used) {
    DeviceTable table;
    table.Initialise();
    for (int i = 1; i <= used; ++i)
        table[i].deviceId = i;
    return table;
}

QByteArray Record(int index) {
    return EncodeDeviceRecord(index, TableOf(index)[index]);
}

// The controller's side of a load up to its first device records.
Script LoadUpTo(int records) {
    Script script = HandshakeSteps();
    QByteArray general("0102010208000600"
                       "0000000"
                       "0000000"
                       "000000000000000000000000\r");
    script << ScriptedPeer::expect("QNS\r") << ScriptedPeer::send(Ack() + general)
           << ScriptedPeer::send(QByteArray(kZoneNamesSize, 'N') + "\r")
           << ScriptedPeer::expect(Ack());
    for (int i = 1; i <= records; ++i)
        script << ScriptedPeer::send(Record(i)) << ScriptedPeer::expect(Ack());
    return script;
}

} // namespace

class TestCancel : public QObject {
    Q_OBJECT
private slots:
    // A read waiting on a silent line, and a write waiting on a line that takes nothing, end
    // soon after a stop request from another thread, though their time-outs are far off.
    void stopEndsPortWaits() {
        ScriptedPeer peer;
        auto opened = PosixSerialPort::Open(peer.slavePath(), kFieldTimeouts);
        QVERIFY(opened);
        SerialPort& port = **opened;
        std::stop_source source;
        port.setStopToken(source.get_token());
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            source.request_stop();
        });
        QElapsedTimer clock;
        clock.start();
        const ReadResult got = port.read(4);
        const qint64 readMs = clock.elapsed();
        stopper.join();
        QVERIFY(got.stopped);
        QVERIFY(!got.failed);
        QVERIFY2(readMs >= 140 && readMs < 150 + kPromptMs, qPrintable(QString::number(readMs)));

        // The peer reads nothing: the pseudo-terminal's queue fills and the write waits.
        clock.restart();
        const qsizetype written = port.write(QByteArray(1 << 20, 'x'));
        QVERIFY2(clock.elapsed() < kPromptMs, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(written < (1 << 20));
    }

    // A line that never takes the bytes fails the write at the time-out instead of hanging.
    void stuckLineEndsWrite() {
        ScriptedPeer peer;
        auto opened = PosixSerialPort::Open(peer.slavePath(), {100, 300});
        QVERIFY(opened);
        QElapsedTimer clock;
        clock.start();
        const qsizetype written = (*opened)->write(QByteArray(1 << 20, 'x'));
        const qint64 ms = clock.elapsed();
        QVERIFY2(ms >= 290 && ms < 300 + kPromptMs, qPrintable(QString::number(ms)));
        QVERIFY(written > 0 && written < (1 << 20));
        clock.restart();
        (*opened)->close();
        QVERIFY2(clock.elapsed() < kPromptMs, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!peer.toolHoldsSlave());
    }

    // Where a load is when the stop comes, what it has applied and what went on the wire.
    void cancelledLoad_data() {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("stopAt");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("records");  // device records applied
        QTest::addColumn<bool>("applied"); // general data applied
        QTest::newRow("waiting for the station")
            << Script{ScriptedPeer::expect("\x7B"), ScriptedPeer::silence(600)}
            << "Trying to Connect to Station 1" << 150 << 0 << false;
        QTest::newRow("waiting for a record")
            << (LoadUpTo(2) << ScriptedPeer::silence(600)) << "Version 1.2 Received Device 2" << 150
            << 2 << true;
        QTest::newRow("between two records") << (LoadUpTo(2) << ScriptedPeer::silence(600))
                                             << "Version 1.2 Received Device 2" << 0 << 2 << true;
    }
    void cancelledLoad() {
        QFETCH(Script, script);
        QFETCH(QString, stopAt);
        QFETCH(int, delayMs);
        QFETCH(int, records);
        QFETCH(bool, applied);
        ScriptedPeer peer;
        peer.start(script);
        std::stop_source source;
        LinkSetup setup = SetupFor(peer, "1", kFieldTimeouts);
        setup.stop = source.get_token();
        StoppingObserver observer(source, stopAt, delayMs);
        const TransferOutcome outcome = LoadFromDevice(setup, observer);
        const qint64 ms = observer.clock.elapsed();
        QVERIFY2(ms < kPromptMs, qPrintable(QString::number(ms)));
        QVERIFY(outcome.cancelled);
        QVERIFY(!outcome.completed);
        QCOMPARE(outcome.appliedData, applied);
        QCOMPARE(outcome.messageKind, OutcomeMessage::None);
        QCOMPARE(observer.statuses.last(), QStringLiteral("Load cancelled"));
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(observer.table[i].deviceId, i <= records ? i : 0);
        QVERIFY(!peer.toolHoldsSlave());
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
        QVERIFY(PortIsFree(peer));
    }

    // The wait a load can make before it opens the port: the port is opened once it is over,
    // and a stop request during it ends the load as cancelled without opening the port.
    void waitBeforeALoad_data() {
        QTest::addColumn<int>("stopAfterMs"); // -1: no stop
        QTest::newRow("waited out") << -1;
        QTest::newRow("stopped") << 150;
    }
    void waitBeforeALoad() {
        QFETCH(int, stopAfterMs);
        constexpr int kWaitMs = 400;
        std::stop_source source;
        LinkSetup setup;
        setup.beforeLoadPauseMs = kWaitMs;
        setup.stop = source.get_token();
        QElapsedTimer clock;
        qint64 openedAtMs = -1;
        setup.openPort = [&]() -> Result<std::unique_ptr<SerialPort>> {
            openedAtMs = clock.elapsed();
            return Failure{QStringLiteral("no port here"), ENOENT};
        };
        std::thread stopper;
        clock.start();
        if (stopAfterMs >= 0)
            stopper = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
                source.request_stop();
            });
        RecordingObserver observer;
        const TransferOutcome outcome = LoadFromDevice(setup, observer);
        const qint64 endedMs = clock.elapsed();
        if (stopper.joinable())
            stopper.join();
        if (stopAfterMs < 0) {
            QVERIFY2(openedAtMs >= kWaitMs, qPrintable(QString::number(openedAtMs)));
            QCOMPARE(outcome.message, QStringLiteral("no port here"));
            QVERIFY(!outcome.cancelled);
        } else {
            QCOMPARE(openedAtMs, -1);
            QVERIFY(outcome.cancelled && !outcome.completed);
            QCOMPARE(observer.statuses, QStringList{"Load cancelled"});
            QVERIFY2(endedMs < stopAfterMs + kPromptMs, qPrintable(QString::number(endedMs)));
        }
    }

    // A send stops before the next record, never inside one: the controller has received the
    // records acknowledged so far and nothing after them.
    void cancelledSend_data() {
        QTest::addColumn<QString>("stopAt");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("records"); // records on the wire
        QTest::newRow("in the pause after the general data") << "General Data sent" << 150 << 0;
        QTest::newRow("after a record") << "Data Sent for Device 2" << 0 << 2;
    }
    void cancelledSend() {
        QFETCH(QString, stopAt);
        QFETCH(int, delayMs);
        QFETCH(int, records);
        const GeneralSendValues values = *BuildGeneralSendValues(
            [] {
                SiteSettings s;
                s.currentHour = "10", s.currentMinute = "20", s.currentSecond = "30";
                s.currentDate = "06/15/26";
                return s;
            }(),
            ZoneLampList::Defaults(), ShortDateLayout{});
        const QByteArray block = EncodeGeneralSendBlock(values);
        ScriptedPeer peer;
        Script script = HandshakeSteps();
        script << ScriptedPeer::expect("QNR\r") << ScriptedPeer::send(Ack())
               << ScriptedPeer::expect(block) << ScriptedPeer::send(Ack());
        for (int i = 1; i <= records; ++i)
            script << ScriptedPeer::expect(Record(i)) << ScriptedPeer::send(Ack());
        script << ScriptedPeer::silence(600);
        peer.start(script);

        std::stop_source source;
        LinkSetup setup = SetupFor(peer, "1", kFieldTimeouts);
        setup.afterGeneralPauseMs = 1000;
        setup.stop = source.get_token();
        StoppingObserver observer(source, stopAt, delayMs);
        const TransferOutcome outcome = SendToDevice(setup, values, TableOf(5), observer);
        const qint64 ms = observer.clock.elapsed();
        QVERIFY2(ms < kPromptMs, qPrintable(QString::number(ms)));
        QVERIFY(outcome.cancelled);
        QVERIFY(!outcome.completed);
        QCOMPARE(observer.statuses.last(), QStringLiteral("Send cancelled"));
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
        QByteArray wire = QByteArray("\x7BQNR\r") + block;
        for (int i = 1; i <= records; ++i)
            wire += Record(i);
        QCOMPARE(peer.received(), wire);
        QVERIFY(PortIsFree(peer));
    }
};

QTEST_GUILESS_MAIN(TestCancel)
#include "test_cancel.moc"
