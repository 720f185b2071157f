/*
 * Runs whole loads against a scripted controller on a pseudo-terminal and checks what reaches the
 * observer. The script follows the order of a load: handshake, QNS command, general data, zone
 * names, one acknowledgement, then device records acknowledged one by one until the end record.
 * The byte constants are the controller's side of that exchange, and the helpers join them into
 * scripts. The failure table breaks the exchange at successive points and checks which data stays
 * applied, which texts appear and whether the port is released.
 */
#include "LinkTestSupport.h"
#include "link/LoadFromDevice.h"
#include "link/PortAccess.h"

#include <QTest>

#include <cerrno>
#include <unistd.h>

using namespace qn520;
using namespace qn520::test;

using Script = QList<ScriptedPeer::Step>;
// Lets Script serve as a QTest column type. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Script)

namespace {

// Version 01.02, fault window 1, momentary 5 s, arm 20:00, disarm 06:30, level 1 capcode
// 0012345, level 2 none, zone IDs 001 to 008, one byte not read.
const QByteArray kGeneral("0102"
                          "01"
                          "05"
                          "20"
                          "00"
                          "06"
                          "30"
                          "0012345"
                          "0000000"
                          "001002003004005006007008"
                          "\0",
                          55);
// Eight names of 16 bytes each, 128 in all, in the order of the eight zone IDs in kGeneral. The
// observer gets them without the padding, paired as in Hall=001.
const QByteArray kNames("Hall            Lobby           Stairs          Gate            "
                        "Garden          Office          Kitchen         Roof            ");
// A record has 57 bytes: eight three-digit numbers, a 7-byte capcode, 25 bytes of text and CR. The
// first number is the slot. The next three form the device ID, highest part first: 000 001 002
// gives 0 * 65536 + 1 * 256 + 2 = 258. The sixth, 010, holds the flags and the seventh the dome
// ID.
const QByteArray kRecord5("005000001002003010001005"
                          "1234567"
                          "Front Door               \r");
// A blank capcode is valid and stays seven blanks in the table.
const QByteArray kRecord17("017000000017001009000000"
                           "       "
                           "Stairs                   \r");
// All three ID parts at 255 give 255 * 65536 + 255 * 256 + 255 = 16777215.
const QByteArray kRecord300("300255255255127066999003"
                            "0000001"
                            "JRX Pendant              \r");
// Slot 0 is an ordinary slot: its record is acknowledged and reported like the others.
const QByteArray kRecord0("000000000099001002000000"
                          "5550000"
                          "Slot zero                \r");
// The text is padded with NULs instead of blanks: 10 characters and 15 NULs fill the 25 bytes. The
// length must be given, as in kGeneral, because a QByteArray built from a plain C string stops at
// the first NUL.
const QByteArray kRecord7("007018052086003010001005"
                          "1234567"
                          "Front Door\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\r",
                          57);
// The number 301 in the slot position ends the load instead of naming a slot.
const QByteArray kEnd("301000000000000000000000                                \r");

// After the handshake and up to the first device record.
Script UpToRecords() {
    // No expect stands between general data and names, because the load acknowledges both
    // together, once, after the 0x17 byte.
    return {ScriptedPeer::expect("QNS\r"), ScriptedPeer::send(Ack()),  ScriptedPeer::send(kGeneral),
            ScriptedPeer::send(kNames),    ScriptedPeer::send("\x17"), ScriptedPeer::expect(Ack())};
}

Script FullLoad() {
    Script s = HandshakeSteps() + UpToRecords();
    for (const QByteArray& record : {kRecord5, kRecord17, kRecord300})
        s << ScriptedPeer::send(record) << ScriptedPeer::expect(Ack());
    s << ScriptedPeer::send(kEnd) << ScriptedPeer::silence(150); // no ACK for the end
    return s;
}

} // namespace

class TestLoad : public QObject {
    Q_OBJECT
private slots:
    void fullLoad() {
        ScriptedPeer peer;
        peer.start(FullLoad());
        RecordingObserver observer;
        // Slot 6 gets content that no record touches, so a load that cleared the table first would
        // fail the comparison below.
        StoreField(observer.table[6].text, "kept");
        observer.table[6].deviceId = 42;
        // The copy must be taken before the load, which changes the observer's own table. The
        // expected slots come from DecodeDeviceRecord, so the literal values further down are what
        // check the decoding itself.
        DeviceTable expected = observer.table;
        for (const QByteArray& record : {kRecord5, kRecord17, kRecord300})
            expected[DecodeDeviceRecord(record).index] = DecodeDeviceRecord(record).slot;

        const TransferOutcome outcome = LoadFromDevice(SetupFor(peer), observer);
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
        QVERIFY(outcome.completed);
        QVERIFY(outcome.appliedData);
        QCOMPARE(outcome.messageKind, OutcomeMessage::None);
        QCOMPARE(observer.statuses,
                 (QStringList{"Trying to Connect to Station 1", "Connected to Station 1",
                              "Version 1.2 Received General Data", "Version 1.2 Received Device 5",
                              "Version 1.2 Received Device 17", "Version 1.2 Received Device 300",
                              "Version 1.2 Done Receiving Data"}));
        // The order matters: the general data status comes before its event, whereas each device
        // reaches the table before its status is shown. The last two entries are the status for
        // device 300 and the closing one.
        QCOMPARE(observer.events,
                 (QStringList{"status", "status", "status", "general", "names", "device 5",
                              "status", "device 17", "status", "device 300", "status", "status"}));
        QVERIFY(observer.table == expected); // exactly slots 5, 17 and 300 changed
        QCOMPARE(observer.table[5].deviceId, 258);
        QCOMPARE(observer.table[5].deviceFlags, 10);
        QCOMPARE(FieldValue(observer.table[5].text), QByteArray("Front Door               "));
        QCOMPARE(observer.table[300].deviceId, 16777215);
        QCOMPARE(observer.table[300].domeId, 999);
        QCOMPARE(FieldValue(observer.table[17].capcode), QByteArray("       "));
        QCOMPARE(observer.general.armHour24, 20);
        QCOMPARE(observer.general.level1Capcode, QString("0012345"));
        QCOMPARE(observer.zones.entries(),
                 (QStringList{"Hall=001", "Lobby=002", "Stairs=003", "Gate=004", "Garden=005",
                              "Office=006", "Kitchen=007", "Roof=008"}));
        QCOMPARE(observer.progressCalls.last(), std::make_pair(301, 301));
        QVERIFY(PortIsFree(peer));
    }

    // Where handshake is false, the script brings its own handshake steps; otherwise the test puts
    // the successful ones in front. An empty message means that the failure shows as a status text
    // only, without a message box.
    void failures_data() {
        QTest::addColumn<bool>("handshake");
        QTest::addColumn<Script>("script");
        QTest::addColumn<int>("interByteMs");
        QTest::addColumn<QString>("lastStatus");
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("message");

        const QString error = "Version 1.2 Error Receiving Device Data";
        QTest::newRow("station silent")
            << false << Script{ScriptedPeer::expect("\x7B"), ScriptedPeer::expect("\x7B")} << 100
            << "Error connecting to Station 1" << QStringList() << false << QString();
        QTest::newRow("hang-up in handshake")
            << false << Script{ScriptedPeer::expect("\x7B"), ScriptedPeer::hangup()} << 1000
            << "Trying to Connect to Station 1" << QStringList() << false
            << "Error: Cannot read from serial port";
        QTest::newRow("NAK to QNS")
            << true << Script{ScriptedPeer::expect("QNS\r"), ScriptedPeer::send("\x15")} << 100
            << "Error getting ack to QNS command" << QStringList() << false << QString();
        QTest::newRow("silence after QNS")
            << true << Script{ScriptedPeer::expect("QNS\r")} << 100
            << "Error getting ack to QNS command" << QStringList() << false << QString();
        // Only 30 of the 55 bytes arrive, so nothing counts as applied.
        QTest::newRow("general data short")
            << true
            << Script{ScriptedPeer::expect("QNS\r"), ScriptedPeer::send(Ack()),
                      ScriptedPeer::send(kGeneral.left(30))}
            << 100 << "Error getting general data" << QStringList() << false << QString();
        QTest::newRow("silent after slots 0 and 7")
            << true
            << UpToRecords() + Script{ScriptedPeer::send(kRecord0), ScriptedPeer::expect(Ack()),
                                      ScriptedPeer::send(kRecord7), ScriptedPeer::expect(Ack())}
            << 100 << error << QStringList{"device 0", "device 7"} << true << QString();
        // All 57 bytes are sent, but the 150 ms gap after the first 20 exceeds the 100 ms allowed
        // between bytes. The record is dropped, while the general data received before it still
        // counts as applied.
        QTest::newRow("pause of 150 ms inside a record")
            << true
            << UpToRecords() + Script{ScriptedPeer::send(kRecord5.left(20)),
                                      ScriptedPeer::pause(150),
                                      ScriptedPeer::send(kRecord5.mid(20))}
            << 100 << error << QStringList() << true << QString();
        QTest::newRow("hang-up inside a record")
            << true
            << UpToRecords() + Script{ScriptedPeer::send(kRecord5.left(20)), ScriptedPeer::hangup()}
            << 1000 << error << QStringList() << true << QString();
        // The general data alone is enough for appliedData, even though neither names nor records
        // follow. The pause gives the load time to read the block before the line drops.
        QTest::newRow("hang-up after the general data")
            << true
            << Script{ScriptedPeer::expect("QNS\r"), ScriptedPeer::send(Ack()),
                      ScriptedPeer::send(kGeneral), ScriptedPeer::pause(100),
                      ScriptedPeer::hangup()}
            << 1000 << error << QStringList() << true << QString();
    }
    void failures() {
        QFETCH(bool, handshake);
        QFETCH(Script, script);
        QFETCH(int, interByteMs);
        QFETCH(QString, lastStatus);
        QFETCH(QStringList, devices);
        QFETCH(bool, applied);
        QFETCH(QString, message);
        ScriptedPeer peer;
        const bool hangsUp = script.last().kind == ScriptedPeer::Step::Hangup;
        peer.start(handshake ? HandshakeSteps() + script : script);
        RecordingObserver observer;
        const DeviceTable before = observer.table;
        // A hang-up must end the transfer by itself, well before the time-outs would.
        const ReadTimeouts timeouts{interByteMs, hangsUp ? 5000 : kTestTimeouts.totalMs};
        QElapsedTimer clock;
        clock.start();
        const TransferOutcome outcome = LoadFromDevice(SetupFor(peer, "1", timeouts), observer);
        // Taken before peer.finish(), so that waiting for the peer does not count as load time.
        const qint64 elapsed = clock.elapsed();
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
        QVERIFY(!outcome.completed);
        QCOMPARE(outcome.appliedData, applied);
        QCOMPARE(observer.statuses.last(), lastStatus);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.messageKind,
                 message.isEmpty() ? OutcomeMessage::None : OutcomeMessage::Notice);
        QStringList received;
        for (const QString& e : observer.events)
            if (e.startsWith("device"))
                received << e;
        QCOMPARE(received, devices);
        if (devices.isEmpty())
            QVERIFY(observer.table == before);
        const QString release = ReleaseProblem(peer, hangsUp, elapsed);
        QVERIFY2(release.isEmpty(), qPrintable(release));
    }

    // A station text that is not a number ends the load with the conversion error before any
    // byte is sent; the port is closed, so the next load opens it again and completes.
    void unreadableStationThenSecondLoad() {
        ScriptedPeer peer;
        // One script serves both loads: the first sends nothing, so the peer is still at its first
        // expect when the second begins.
        peer.start(FullLoad());
        RecordingObserver observer;
        const TransferOutcome failed = LoadFromDevice(SetupFor(peer, ""), observer);
        QVERIFY(!failed.completed);
        QVERIFY(!failed.appliedData);
        QCOMPARE(failed.messageKind, OutcomeMessage::Error);
        QCOMPARE(failed.message, QString("'' is not a valid integer value"));
        QVERIFY(observer.statuses.isEmpty());
        // Has to be checked before the second load, which opens the port again.
        QVERIFY(!peer.toolHoldsSlave());

        const TransferOutcome second = LoadFromDevice(SetupFor(peer), observer);
        QVERIFY(second.completed);
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
        // Only the second load reached the controller.
        QCOMPARE(peer.received(), QByteArray("\x7BQNS\r") + Ack().repeated(4));
    }

    // A port held by another opener is refused with the system's text and the holder, and the
    // load sends nothing.
    void portHeldElsewhere() {
        ScriptedPeer peer;
        // The holder must stay in scope until the load has returned, or the port would be free
        // again.
        auto holder = PosixSerialPort::Open(peer.slavePath());
        QVERIFY(holder);
        peer.start(Script{ScriptedPeer::silence(100)});
        RecordingObserver observer;
        const TransferOutcome outcome = LoadFromDevice(SetupFor(peer), observer);
        QVERIFY(!outcome.completed);
        QCOMPARE(outcome.messageKind, OutcomeMessage::Notice);
        // Root passes the exclusive mode and meets the lock (EWOULDBLOCK); others meet the
        // exclusive mode (EBUSY).
        const int code = ::geteuid() == 0 ? EWOULDBLOCK : EBUSY;
        QVERIFY2(outcome.message.startsWith(QStringLiteral("Cannot open serial port: Error %1 %2\n")
                                                .arg(code)
                                                .arg(SystemErrorText(code)) +
                                            peer.slavePath() + " is in use by "),
                 qPrintable(outcome.message));
        // The holder was opened by this same process, so the message must give the test's own
        // process number.
        QVERIFY(outcome.message.contains(QStringLiteral("(process %1)").arg(::getpid())));
        QVERIFY(observer.statuses.isEmpty());
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
    }

    void portCannotBeOpened() {
        LinkSetup setup;
        // openPort is left unset, so the load opens the port by its COM number. The test needs a
        // machine on which COM31 stands for no device.
        setup.comNumber = 31;
        RecordingObserver observer;
        const TransferOutcome outcome = LoadFromDevice(setup, observer);
        QVERIFY(!outcome.completed);
        QCOMPARE(outcome.messageKind, OutcomeMessage::Notice);
        QVERIFY2(outcome.message.startsWith(
                     "Cannot open serial port: Error 2 No such file or directory\n"
                     "COM31 stands for no serial device."),
                 qPrintable(outcome.message));
        QVERIFY(observer.statuses.isEmpty());
    }
};

// Runs without a GUI application, so no display is needed. The .moc include must follow because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestLoad)
#include "test_load.moc"
