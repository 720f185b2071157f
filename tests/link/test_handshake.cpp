/*
 * Exercises the station handshake by letting ConnectStation and both transfers talk either to a
 * scripted pseudo-terminal peer or to a port that refuses each write. The peer tests start the
 * script, open its slave end, connect, and compare the result and recorded statuses with the
 * expected ones; where they read the peer's failure text, finish() comes first. The transfer tests
 * supply a port through the openPort hook of LinkSetup and watch it through variables kept
 * outside, since ownership passes to the transfer.
 */
#include "LinkTestSupport.h"
#include "link/DeviceLink.h"
#include "link/LoadFromDevice.h"
#include "link/SendToDevice.h"
#include "model/Numbers.h"

#include <QTest>

using namespace qn520;
using namespace qn520::test;

namespace {

// A port whose writes fail, for the one row a pseudo-terminal cannot produce on demand.
class RefusingPort : public SerialPort {
public:
    // Enough while the test itself holds the port. Once a unique_ptr hands it to a transfer this
    // field is out of reach, so the two pointers below refer to variables that must outlive the
    // port.
    int reads = 0;
    int* readCount = nullptr; // counts the reads too, if given
    bool* closed = nullptr;   // set when the port is closed, if given
    qsizetype write(QByteArrayView) override { return -1; }
    ReadResult read(qsizetype) override {
        ++reads;
        if (readCount)
            ++*readCount;
        return {};
    }
    bool purge() override { return true; }
    void close() override {
        if (closed)
            *closed = true;
    }
    // Without a closed flag the port reports itself open even after close(), because nothing
    // records the call.
    bool isOpen() const override { return !closed || !*closed; }
};

enum class Direction { Load, Send };

} // namespace

class TestHandshake : public QObject {
    Q_OBJECT
private slots:
    void stationBytes_data() {
        QTest::addColumn<int>("station");
        QTest::addColumn<int>("byte");
        // The codes form two runs: stations 1 to 4 give 0x7A + station, stations 5 to 15 give 0x56
        // + station. So 4 is 0x7E, and 5 drops to 0x5B.
        const int bytes[] = {0x7B, 0x7C, 0x7D, 0x7E, 0x5B, 0x5C, 0x5D, 0x5E,
                             0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65};
        for (int s = 1; s <= 15; ++s)
            QTest::addRow("station %d", s) << s << bytes[s - 1];
    }
    void stationBytes() {
        QFETCH(int, station);
        QFETCH(int, byte);
        QCOMPARE(int(StationByte(station)), byte);
    }

    // Station 5 over a pseudo-terminal: what the controller answers to each of the two
    // attempts, and what the tool makes of it.
    void replies_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second"); // empty: no second attempt expected
        QTest::addColumn<bool>("connected");
        QTest::newRow("05x CR") << QByteArray("05x\r") << QByteArray() << true;
        // A one-digit station may also come as the digit and a blank or, in the next row, the
        // digit and a CR. That CR in second place must not be taken for the end of the reply.
        QTest::newRow("5 blank x CR") << QByteArray("5 x\r") << QByteArray() << true;
        QTest::newRow("5 CR x CR") << QByteArray("5\rx\r") << QByteArray() << true;
        QTest::newRow("any third byte") << QByteArray("05\xff\r") << QByteArray() << true;
        // Only the fourth byte differs from an accepted reply, so this row pins CR as the ending.
        // The bad reply is sent twice because a refused first answer leads to a second attempt.
        QTest::newRow("fourth byte LF") << QByteArray("05x\n") << QByteArray("05x\n") << false;
        QTest::newRow("06") << QByteArray("06x\r") << QByteArray("06x\r") << false;
        QTest::newRow("two bytes then silence") << QByteArray("05") << QByteArray("05") << false;
        QTest::newRow("wrong, then right") << QByteArray("06x\r") << QByteArray("05x\r") << true;
        QTest::newRow("silence, then right") << QByteArray() << QByteArray("5 x\r") << true;
    }
    void replies() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(bool, connected);
        ScriptedPeer peer;
        // For "wrong, then right" the script becomes expect, send, expect, send, silence. An empty
        // reply drops its send step, so the tool has to run into its time-out there.
        QList<ScriptedPeer::Step> script{ScriptedPeer::expect("\x5B")};
        if (!first.isEmpty())
            script << ScriptedPeer::send(first);
        script << ScriptedPeer::expect("\x5B");
        if (!second.isEmpty())
            script << ScriptedPeer::send(second);
        script << ScriptedPeer::silence(200); // no third attempt
        peer.start(script, 500);

        auto opened = PosixSerialPort::Open(peer.slavePath(), kTestTimeouts);
        QVERIFY(opened);
        RecordingObserver observer;
        const ConnectResult result = ConnectStation(**opened, 5, observer);
        // A first reply that was accepted leaves the second expect unmet.
        QVERIFY(peer.finish());
        if (second.isEmpty() && connected) {
            // Steps count from zero: expect is 0, send is 1, the second expect is 2. This holds
            // because each row that gets here has a first reply; without one the number would
            // shift.
            QVERIFY(peer.failure().startsWith("step 2:"));
            QCOMPARE(peer.received(), QByteArray("\x5B"));
        } else {
            QCOMPARE(peer.failure(), QString());
        }
        QCOMPARE(result, connected ? ConnectResult::Connected : ConnectResult::NoAnswer);
        // Exactly two texts, even after two attempts: the retry adds no status of its own.
        QCOMPARE(observer.statuses, (QStringList{"Trying to Connect to Station 5",
                                                 connected ? "Connected to Station 5"
                                                           : "Error connecting to Station 5"}));
    }

    // The station text is read strictly; its status texts use the number, not the text.
    void stationText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QByteArray>("byte");
        QTest::newRow("007") << "007"
                             << "7" << QByteArray("\x5D");
        QTest::newRow("15") << "15"
                            << "15" << QByteArray("\x65");
        QTest::newRow(" 4") << " 4"
                            << "4" << QByteArray("\x7E");
    }
    void stationText() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QByteArray, byte);
        ScriptedPeer peer;
        // The scripted reply carries the number in two digits, so 007 is answered with "07?" and
        // CR; the handshake accepts any third byte.
        peer.start({ScriptedPeer::expect(byte),
                    ScriptedPeer::send(shown.toLatin1().rightJustified(2, '0') + "?\r")});
        auto opened = PosixSerialPort::Open(peer.slavePath(), kTestTimeouts);
        QVERIFY(opened);
        RecordingObserver observer;
        // The parsed value is dereferenced without a check, so each row needs a text that
        // StrictInteger accepts, as it does the leading blank in " 4".
        QCOMPARE(ConnectStation(**opened, *StrictInteger(text), observer),
                 ConnectResult::Connected);
        QCOMPARE(observer.statuses.last(), "Connected to Station " + shown);
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
    }

    // A station field that is not a number ends either transfer with the error box before
    // anything is sent, and the port is closed again.
    void unreadableStationEndsBeforeAnyByte_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("text");
        QTest::newRow("load, empty") << int(Direction::Load) << "";
        QTest::newRow("send, letters") << int(Direction::Send) << "five";
    }
    void unreadableStationEndsBeforeAnyByte() {
        QFETCH(int, direction);
        QFETCH(QString, text);
        bool closed = false;
        int reads = 0;
        LinkSetup setup;
        setup.stationText = text;
        setup.openPort = [&]() -> Result<std::unique_ptr<SerialPort>> {
            auto port = std::make_unique<RefusingPort>();
            port->closed = &closed;
            port->readCount = &reads;
            return std::unique_ptr<SerialPort>(std::move(port));
        };
        RecordingObserver observer;
        DeviceTable table;
        const TransferOutcome outcome = direction == int(Direction::Load)
                                            ? LoadFromDevice(setup, observer)
                                            : SendToDevice(setup, {}, table, observer);
        QVERIFY(!outcome.completed);
        QCOMPARE(outcome.messageKind, OutcomeMessage::Error);
        // An empty field gives '' and the other row 'five'. The Error kind also shows that no
        // write was tried, since a refused write ends in a Notice.
        QCOMPARE(outcome.message, QStringLiteral("'%1' is not a valid integer value").arg(text));
        QVERIFY(observer.statuses.isEmpty());
        QCOMPARE(reads, 0);
        // RefusingPort sets the flag in close() alone, so merely destroying the port would not
        // pass. It also shows the order: the port is opened first, the station text is read
        // afterwards.
        QVERIFY(closed);
    }

    // A write that fails ends the handshake at once: no read, no second attempt.
    void writeFailureEndsAtOnce() {
        RefusingPort port;
        RecordingObserver observer;
        QCOMPARE(ConnectStation(port, 5, observer), ConnectResult::WriteFailed);
        QCOMPARE(port.reads, 0);
        // The "Error connecting" text is missing here: it belongs to a station that stays silent
        // or answers wrongly, while a failed write is reported through the result.
        QCOMPARE(observer.statuses, QStringList{"Trying to Connect to Station 5"});
        QCOMPARE(ConnectFailureMessage(ConnectResult::WriteFailed),
                 QString("Error: Cannot send data out serial port"));
    }

    // A port that cannot be opened, or whose first write fails, ends either transfer with the
    // message box; a failed write leaves the first handshake text and the port closed.
    void transfersEndOnPortFailure_data() {
        QTest::addColumn<int>("direction");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("statuses");
        const QString opening = "Cannot open serial port: Error 2 No such file or directory";
        const QString writing = "Error: Cannot send data out serial port";
        // The test sets no station text, so station 1 is what LinkSetup holds by default.
        const QStringList trying{"Trying to Connect to Station 1"};
        QTest::newRow("load, write fails") << int(Direction::Load) << true << writing << trying;
        QTest::newRow("send, write fails") << int(Direction::Send) << true << writing << trying;
        // No status is expected, because the port is opened before the first handshake text is
        // shown. The factory's failure text must reach the outcome unchanged.
        QTest::newRow("load, no port") << int(Direction::Load) << false << opening << QStringList();
        QTest::newRow("send, no port") << int(Direction::Send) << false << opening << QStringList();
    }
    void transfersEndOnPortFailure() {
        QFETCH(int, direction);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        QFETCH(QStringList, statuses);
        bool closed = false;
        LinkSetup setup;
        setup.openPort = [&]() -> Result<std::unique_ptr<SerialPort>> {
            if (!opens)
                return Failure{message, ENOENT};
            auto port = std::make_unique<RefusingPort>();
            port->closed = &closed;
            return std::unique_ptr<SerialPort>(std::move(port));
        };
        RecordingObserver observer;
        DeviceTable table;
        const TransferOutcome outcome = direction == int(Direction::Load)
                                            ? LoadFromDevice(setup, observer)
                                            : SendToDevice(setup, {}, table, observer);
        QVERIFY(!outcome.completed);
        QVERIFY(!outcome.appliedData);
        QCOMPARE(outcome.messageKind, OutcomeMessage::Notice);
        QCOMPARE(outcome.message, message);
        QCOMPARE(observer.statuses, statuses);
        // With no port there is nothing to close and the flag must stay false; a port that was
        // opened must be closed.
        QCOMPARE(closed, opens);
    }

    // A controller that hangs up during the handshake fails the read at once.
    void hangupFailsTheRead() {
        ScriptedPeer peer;
        peer.start({ScriptedPeer::expect("\x7B"), ScriptedPeer::hangup()});
        auto opened = PosixSerialPort::Open(peer.slavePath(), {100, 5000});
        QVERIFY(opened);
        RecordingObserver observer;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(ConnectStation(**opened, 1, observer), ConnectResult::ReadFailed);
        // The bound lies far below the 5000 ms total time-out given at opening, so a read that
        // ignored the hang-up and waited would miss it.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(observer.statuses, QStringList{"Trying to Connect to Station 1"});
        QCOMPARE(ConnectFailureMessage(ConnectResult::ReadFailed),
                 QString("Error: Cannot read from serial port"));
    }
};

QTEST_GUILESS_MAIN(TestHandshake)
#include "test_handshake.moc"
