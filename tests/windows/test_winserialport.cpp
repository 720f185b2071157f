#include "link/DeviceLink.h"
#include "link/PortAccess.h"
#include "link/PortList.h"
#include "link/Protocol.h"
#include "link/WindowsSerialPort.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <future>
#include <thread>

using namespace qn520;

namespace {

// The port the scripted peer's pseudo-terminal is linked to, and one that nothing stands for.
const QString kPeerPort = QStringLiteral("COM5");
const QString kMissingPort = QStringLiteral("COM7");
constexpr ReadTimeouts kTestTimeouts{100, 400};

// The orders to the scripted peer on the Linux side (tests/windows/scripted_com_peer.py),
// whose control port the wrapper script gives in QN520_PEER_CONTROL.
class PeerControl {
public:
    bool connect() {
        const int port = qEnvironmentVariableIntValue("QN520_PEER_CONTROL");
        if (port <= 0)
            return false;
        socket_.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        return socket_.waitForConnected(5000);
    }
    QString order(const QString& line) {
        socket_.write((line + u'\n').toLatin1());
        socket_.waitForBytesWritten(5000);
        while (!socket_.canReadLine())
            if (!socket_.waitForReadyRead(15000))
                return QStringLiteral("FAIL no answer to ") + line;
        return QString::fromLatin1(socket_.readLine()).trimmed();
    }
    // Runs the steps (expect:HEX, collect:N, send:HEX, pause:MS) on the peer's side.
    QString script(const QStringList& steps) {
        return order(QStringLiteral("SCRIPT ") + steps.join(u' '));
    }
    // Waits for the script; the bytes the peer received, or the failure.
    QString wait() { return order(QStringLiteral("WAIT")); }

private:
    QTcpSocket socket_;
};

QString Hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

QByteArray AllBytes() {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

class StatusList : public TransferObserver {
public:
    QStringList statuses;
    void status(const QString& text) override { statuses.append(text); }
};

std::unique_ptr<WindowsSerialPort> OpenPeer(ReadTimeouts timeouts = kTestTimeouts) {
    auto opened = WindowsSerialPort::Open(kPeerPort, timeouts);
    if (!opened) {
        qWarning("%s", qPrintable(opened.message()));
        return nullptr;
    }
    return std::move(opened).value();
}

} // namespace

class TestWinSerialPort : public QObject {
    Q_OBJECT
    PeerControl peer_;

private slots:
    void initTestCase() {
        QVERIFY2(peer_.connect(), "run through scripts/test-winserial.sh, which starts the "
                                  "scripted peer and links COM5 to its pseudo-terminal");
    }

    // The peer leaves the line at 9600 baud, two stop bits, both kinds of flow control (a
    // pseudo-terminal keeps no data bits or parity); the open makes it
    // the controller's line, and the close puts the peer's settings back.
    void lineSettingsAndRestore() {
        QCOMPARE(peer_.order(QStringLiteral("RESET")), QStringLiteral("OK"));
        const QString before = peer_.order(QStringLiteral("ATTR"));
        QCOMPARE(before, QStringLiteral("speed=9600 ispeed=9600 csize=8 parenb=0 cstopb=1 "
                                        "crtscts=1 ixon=1 ixoff=1"));
        auto port = OpenPeer();
        QVERIFY(port);
        QCOMPARE(peer_.order(QStringLiteral("ATTR")),
                 QStringLiteral("speed=2400 ispeed=2400 csize=8 parenb=0 cstopb=0 crtscts=0 "
                                "ixon=0 ixoff=0"));
        port->close();
        QVERIFY(!port->isOpen());
        QCOMPARE(peer_.order(QStringLiteral("ATTR")), before);
        port->close(); // twice is harmless
    }

    // The station handshake as the transfers make it, through COM5 as the transfers open it:
    // the station byte out, the four-byte reply back.
    void stationHandshake_data() {
        QTest::addColumn<int>("station");
        QTest::newRow("station 1") << 1;
        QTest::newRow("station 15") << 15;
    }
    void stationHandshake() {
        QFETCH(int, station);
        auto opened = OpenDevicePort(5, ComPortMap::FromSystem(), kTestTimeouts);
        QVERIFY2(opened.ok(), qPrintable(opened.message()));
        SerialPort& port = **opened;
        const QByteArray byte(1, char(StationByte(station)));
        const QByteArray reply = QByteArray::number(station).rightJustified(2, '0') + "x\r";
        QCOMPARE(peer_.script({"expect:" + Hex(byte), "send:" + Hex(reply)}), "OK");
        StatusList observer;
        QCOMPARE(ConnectStation(port, station, observer), ConnectResult::Connected);
        QCOMPARE(observer.statuses,
                 QStringList({QStringLiteral("Trying to Connect to Station %1"),
                              QStringLiteral("Connected to Station %1")})
                     .replaceInStrings(QStringLiteral("%1"), QString::number(station)));
        QCOMPARE(peer_.wait(), "DONE " + Hex(byte));
    }

    // A controller that does not answer: two attempts, each given the reply time.
    void stationSilent() {
        auto port = OpenPeer();
        QVERIFY(port);
        const QByteArray byte(1, char(StationByte(3)));
        QCOMPARE(peer_.script({"expect:" + Hex(byte + byte)}), "OK");
        StatusList observer;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(ConnectStation(*port, 3, observer), ConnectResult::NoAnswer);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(observer.statuses.constLast(), ConnectFailedStatus(3));
        QVERIFY2(elapsed >= 2 * kTestTimeouts.totalMs && elapsed < 2 * kTestTimeouts.totalMs + 300,
                 qPrintable(QString::number(elapsed)));
        QCOMPARE(peer_.wait(), "DONE " + Hex(byte + byte));
    }

    // Every byte value passes untouched both ways.
    void binaryBothWays() {
        auto port = OpenPeer({100, 3000});
        QVERIFY(port);
        QCOMPARE(peer_.script({"expect:" + Hex(AllBytes()), "send:" + Hex(AllBytes())}), "OK");
        QCOMPARE(port->write(AllBytes()), 256);
        const ReadResult got = port->read(256);
        QVERIFY(!got.failed);
        QCOMPARE(got.data, AllBytes());
        QVERIFY(peer_.wait().startsWith("DONE"));
    }

    // A read ends once more than the gap passes between two bytes; a shorter pause is
    // bridged. The figures are the read's own time beside the peer's pause.
    void gapBetweenBytes_data() {
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("firstRead");
        QTest::newRow("pause 40 ms bridged") << 40 << 57;
        QTest::newRow("pause 60 ms bridged") << 60 << 57;
        QTest::newRow("pause 150 ms cuts") << 150 << 20;
        QTest::newRow("pause 300 ms cuts") << 300 << 20;
    }
    void gapBetweenBytes() {
        QFETCH(int, pauseMs);
        QFETCH(int, firstRead);
        auto port = OpenPeer({100, 2000});
        QVERIFY(port);
        QCOMPARE(peer_.script({"send:" + Hex(QByteArray(20, 'a')),
                               QStringLiteral("pause:%1").arg(pauseMs),
                               "send:" + Hex(QByteArray(37, 'b'))}),
                 "OK");
        QElapsedTimer clock;
        clock.start();
        const ReadResult first = port->read(57);
        const qint64 elapsed = clock.elapsed();
        QVERIFY(!first.failed);
        QCOMPARE(first.data.size(), firstRead);
        qInfo("pause %d ms: read of 57 returned %lld bytes after %lld ms", pauseMs,
              qlonglong(first.data.size()), elapsed);
        QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
        if (firstRead < 57) {
            // The first 20 bytes, then a silence of more than the gap.
            QVERIFY2(elapsed >= 100, qPrintable(QString::number(elapsed)));
            QCOMPARE(port->read(37).data, QByteArray(37, 'b'));
        }
        QCOMPARE(peer_.wait(), QStringLiteral("DONE"));
    }

    // Silence ends a read at its total time; how far past it is measured.
    void totalTimeout_data() {
        QTest::addColumn<int>("totalMs");
        QTest::newRow("400 ms") << 400;
        QTest::newRow("1000 ms") << 1000;
    }
    void totalTimeout() {
        QFETCH(int, totalMs);
        auto port = OpenPeer({100, totalMs});
        QVERIFY(port);
        QList<qint64> late;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer clock;
            clock.start();
            const ReadResult got = port->read(4);
            const qint64 elapsed = clock.elapsed();
            QVERIFY(!got.failed);
            QVERIFY(got.data.isEmpty());
            QVERIFY2(elapsed >= totalMs, qPrintable(QString::number(elapsed)));
            late.append(elapsed - totalMs);
        }
        qInfo("total %d ms: ended %lld to %lld ms late", totalMs,
              *std::min_element(late.cbegin(), late.cend()),
              *std::max_element(late.cbegin(), late.cend()));
        QVERIFY2(*std::max_element(late.cbegin(), late.cend()) < 150,
                 "a read of silence overran its time-out");
    }

    // A stop request ends a waiting read within the stop latency, from another thread; the
    // bytes that had arrived are kept.
    void stopEndsRead_data() {
        QTest::addColumn<bool>("someBytes");
        QTest::newRow("waiting for the first byte") << false;
        QTest::newRow("between bytes") << true;
    }
    void stopEndsRead() {
        QFETCH(bool, someBytes);
        auto port = OpenPeer({2000, 10000});
        QVERIFY(port);
        std::stop_source stop;
        port->setStopToken(stop.get_token());
        if (someBytes)
            QCOMPARE(peer_.script({"send:" + Hex("01")}), "OK");
        QElapsedTimer clock;
        std::jthread stopper([&] {
            QThread::msleep(330);
            clock.start();
            stop.request_stop();
        });
        const ReadResult got = port->read(4);
        const qint64 latency = clock.elapsed();
        QVERIFY(got.stopped);
        QVERIFY(!got.failed);
        QCOMPARE(got.data, someBytes ? QByteArray("01") : QByteArray());
        qInfo("stop seen after %lld ms", latency);
        QVERIFY2(latency <= kStopLatencyMs + 50, qPrintable(QString::number(latency)));
        if (someBytes)
            QCOMPARE(peer_.wait(), QStringLiteral("DONE"));
    }

    // Purging drops what came in before it; what comes after is read.
    void purgeDropsStaleInput() {
        auto port = OpenPeer();
        QVERIFY(port);
        QCOMPARE(peer_.script({"send:" + Hex("stale")}), "OK");
        QCOMPARE(peer_.wait(), QStringLiteral("DONE"));
        QThread::msleep(100);
        QVERIFY(port->purge());
        QCOMPARE(peer_.script({"send:" + Hex("fresh")}), "OK");
        QCOMPARE(port->read(5).data, QByteArray("fresh"));
        QCOMPARE(peer_.wait(), QStringLiteral("DONE"));
    }

    // A transfer runs on a thread of its own, which opens the port, reads the controller's
    // records and ends; one ended thread after another, the program goes on (a thread that
    // ends may not leave anything behind that brings the program down).
    void portUsedByEndedThreads() {
        const QByteArray records = AllBytes().repeated(8);
        for (int round = 0; round < 12; ++round) {
            std::promise<bool> opened;
            QByteArray got;
            std::thread transfer([&] {
                auto port = OpenPeer({500, 5000});
                opened.set_value(port != nullptr);
                if (port)
                    got = port->read(records.size()).data;
            });
            const bool open = opened.get_future().get();
            const QString sent = open ? peer_.script({"send:" + Hex(records)}) : QString();
            transfer.join();
            QVERIFY(open);
            QCOMPARE(sent, QStringLiteral("OK"));
            QCOMPARE(peer_.wait(), QStringLiteral("DONE"));
            QCOMPARE(got, records);
        }
    }

    // Another program holds the port: Windows refuses the open with ERROR_ACCESS_DENIED (Wine
    // does not keep a second opener of a device out, so the message is checked on its own).
    void portHeldElsewhere() {
        QCOMPARE(OpenFailureMessage(ERROR_ACCESS_DENIED, QStringLiteral("\\\\.\\COM5")),
                 QStringLiteral("Cannot open serial port: Error 5 %1\nCOM5 is in use by another "
                                "program. Close that program and try again.")
                     .arg(PortErrorText(ERROR_ACCESS_DENIED)));
        QVERIFY(!PortErrorText(ERROR_ACCESS_DENIED).isEmpty());
    }

    // A second opener of a port the tool holds, on another thread as a second transfer would
    // be, is told at once who holds it (Wine itself would let it in); the port list names the
    // holder without opening the port. Once the port is closed, it opens again.
    void secondOpenerIsTold() {
        auto first = OpenPeer();
        QVERIFY(first);
        const QString holder = QStringLiteral("test_winserialport.exe (process %1)")
                                   .arg(QCoreApplication::applicationPid());
        std::optional<Result<std::unique_ptr<WindowsSerialPort>>> second;
        std::thread([&] { second = WindowsSerialPort::Open(kPeerPort, kTestTimeouts); }).join();
        QVERIFY(second && !*second);
        QCOMPARE(second->code(), int(ERROR_ACCESS_DENIED));
        QCOMPARE(second->message(),
                 QStringLiteral("Cannot open serial port: COM5 is in use by %1. Close it and try "
                                "again.")
                     .arg(holder));
        ComPortMap map(QStringList{QString(), QString(), QString(), QString(), kPeerPort});
        const QList<PortListing> listed = ListPorts(map);
        QCOMPARE(listed.size(), 1);
        QVERIFY(!listed.first().mayOpen);
        QCOMPARE(listed.first().holders.size(), 1);
        QCOMPARE(HolderText(listed.first().holders.first()), holder);
        first->close();
        QVERIFY(ListPorts(map).first().mayOpen);
        QVERIFY(OpenPeer());
    }

    // A port that does not exist: the system's text for the error, and what there is.
    void missingPort() {
        auto opened = WindowsSerialPort::Open(kMissingPort);
        QVERIFY(!opened);
        QVERIFY(IsMissingDevice(opened.code()));
        const QString text = PortErrorText(opened.code());
        QVERIFY(!text.isEmpty());
        QVERIFY(!text.endsWith(u'.'));
        QVERIFY2(opened.message().startsWith(QStringLiteral("Cannot open serial port: Error "
                                                            "%1 %2\nCOM7 does not exist.")
                                                 .arg(opened.code())
                                                 .arg(text)),
                 qPrintable(opened.message()));
    }
};

QTEST_GUILESS_MAIN(TestWinSerialPort)
#include "test_winserialport.moc"
