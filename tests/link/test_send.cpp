/*
 * Runs whole sends through SendToDevice against a scripted peer that plays the controller on the
 * other end of the port. The helpers build one fixed set of settings and one device table, and the
 * byte constants spell out what those must become on the wire. The two sides have to be changed
 * together. A test starts the peer with its script, runs the send, then calls finish() before it
 * looks at what the peer saw. Outcome, statuses and progress are checked separately, so a send
 * that puts the right bytes on the line can still fail here.
 */
#include "LinkTestSupport.h"
#include "link/SendToDevice.h"

#include <QTest>

using namespace qn520;
using namespace qn520::test;

using Script = QList<ScriptedPeer::Step>;
// Lets a script be a column type, since test data travels through QVariant in addColumn and
// QFETCH. The macro belongs at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Script)

namespace {

// Fault 18 h, momentary 99 s, arm 12:30 AM, disarm 11:59 PM, level 1 capcode 1234567, level 2
// none, current time 12:00:00 AM on 02/29/24, zone lamps Hall=7 and Lobby=12.
GeneralSendValues KnownValues() {
    SiteSettings s;
    s.faultHours = 18;
    s.momentarySeconds = 99;
    // The hours sit at both ends of the 12-hour clock: 12:30 AM must go out as 00 and 30, 11:59 PM
    // as 23 and 59.
    s.armHour = 12, s.armMinute = 30, s.armItem = kItemAM;
    s.disarmHour = 11, s.disarmMinute = 59, s.disarmItem = kItemPM;
    s.level1Capcode = "1234567";
    s.currentHour = "12", s.currentMinute = "00", s.currentSecond = "00";
    s.currentItem = kItemAM;
    // A leap day, and month, day and year all differ, so a swapped field shows: 02/29/24 goes out
    // as 24, 02, 29.
    s.currentDate = "02/29/24";
    // The result is dereferenced without a check, so the settings above must stay ones that can be
    // converted.
    return *BuildGeneralSendValues(s, ZoneLampList(QStringList{"Hall=7", "Lobby=12"}),
                                   ShortDateLayout{});
}

// One block with two carriage returns in it, answered by a single ack. After the date come eight
// three-digit zone numbers, 007 and 012 followed by zeros for the unused lamps, then a CR, then
// eight names padded with spaces to 16 characters and the last CR.
const QByteArray kBlock("100"
                        "18"
                        "99"
                        "00"
                        "30"
                        "23"
                        "59"
                        "1234567"
                        "0000000"
                        "00"
                        "00"
                        "00"
                        "24"
                        "02"
                        "29"
                        "007012000000000000000000\r"
                        "Hall            "
                        "Lobby           "
                        "                "
                        "                "
                        "                "
                        "                "
                        "                "
                        "                \r");

// The length is given because the text is padded with NUL bytes, and a QByteArray made from a bare
// literal would end at the first one. The 57 bytes are 24 digits, 7 of capcode, 25 of text and the
// CR.
const QByteArray kRecord0("000000000099001002000000"
                          "5550000"
                          "Slot zero\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\r",
                          57);
// The digits are groups of three: slot 005, then the device ID as three decimal bytes, high byte
// first, then output flags 003, device flags 010, dome 001 and zone mask 005. ID 258 is 0 * 65536
// + 1 * 256 + 2, hence 000 001 002.
const QByteArray kRecord5("005000001002003010001005"
                          "1234567"
                          "Front Door\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\r",
                          57);
const QByteArray kRecord300("300255255255127066999003"
                            "0000001"
                            "JRX Pendant\0\0\0\0\0\0\0\0\0\0\0\0\0\0\r",
                            57);
// As long as a device record, but numbered 301, one past the last slot used here, and filled with
// spaces instead of NULs, so it needs no explicit length.
const QByteArray kEnd("301000000000000000000000                                \r");

// The parameters follow the order of the fields in a record. Four of them are plain numbers of one
// type, so two swapped arguments would still compile.
DeviceSlot Slot(std::int32_t id, std::uint16_t out, std::uint16_t flags, std::uint16_t dome,
                std::uint16_t mask, const char* capcode, const char* text) {
    DeviceSlot s;
    s.deviceId = id, s.outputFlags = out, s.deviceFlags = flags, s.domeId = dome, s.zoneMask = mask;
    StoreField(s.capcode, capcode);
    StoreField(s.text, text);
    return s;
}

// Slots 0, 5 and 300 used; slot 1 holds values but no device ID, so it is not sent.
DeviceTable KnownTable() {
    DeviceTable table;
    table.Initialise();
    table[0] = Slot(99, 1, 2, 0, 0, "5550000", "Slot zero");
    table[1] = Slot(0, 3, 4, 5, 6, "1111111", "free slot");
    table[5] = Slot(258, 3, 10, 1, 5, "1234567", "Front Door");
    // The largest values that fit: 16777215 is 255 255 255 in the three ID bytes, and 999 fills
    // all three digits of the dome field.
    table[300] = Slot(16777215, 127, 66, 999, 3, "0000001", "JRX Pendant");
    return table;
}

// Starts after the handshake, so callers put HandshakeSteps() in front or set the handshake
// column.
Script UpToRecords() {
    return {ScriptedPeer::expect("QNR\r"), ScriptedPeer::send(Ack()), ScriptedPeer::expect(kBlock),
            ScriptedPeer::send(Ack())};
}

} // namespace

class TestSend : public QObject {
    Q_OBJECT
private slots:
    void fullSend() {
        ScriptedPeer peer;
        Script script = HandshakeSteps() + UpToRecords();
        script << ScriptedPeer::silence(150); // the pause after the general block
        for (const QByteArray& record : {kRecord0, kRecord5, kRecord300})
            script << ScriptedPeer::expect(record) << ScriptedPeer::send(Ack());
        // The end record gets no ack from the peer, and the send must still count as completed.
        script << ScriptedPeer::expect(kEnd) << ScriptedPeer::silence(150);
        peer.start(script);

        LinkSetup setup = SetupFor(peer);
        // Longer than the 150 ms of silence in the script, so that the first record cannot arrive
        // while the peer still expects a quiet line.
        setup.afterGeneralPauseMs = 200;
        RecordingObserver observer;
        const TransferOutcome outcome = SendToDevice(setup, KnownValues(), KnownTable(), observer);
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
        QVERIFY(outcome.completed);
        QCOMPARE(outcome.messageKind, OutcomeMessage::None);
        // Byte for byte, and nothing after the end record.
        QCOMPARE(peer.received(),
                 QByteArray("\x7BQNR\r") + kBlock + kRecord0 + kRecord5 + kRecord300 + kEnd);
        // The extra parentheses keep the commas in the braces from being read as further macro
        // arguments. Devices are named by slot, not by ID: slot 0 holds ID 99 and is reported as
        // Device 0.
        QCOMPARE(
            observer.statuses,
            (QStringList{"Trying to Connect to Station 1", "Connected to Station 1",
                         "General Data sent", "Data Sent for Device 0", "Data Sent for Device 5",
                         "Data Sent for Device 300", "Done Sending all Data"}));
        // The total counts used slots, not the size of the table, and the first report comes
        // before any record is acknowledged.
        QCOMPARE(observer.progressCalls,
                 (QList<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
        QVERIFY(PortIsFree(peer));
    }

    void noUsedSlot() {
        ScriptedPeer peer;
        peer.start(HandshakeSteps() + UpToRecords() +
                   Script{ScriptedPeer::expect(kEnd), ScriptedPeer::silence(150)});
        DeviceTable empty;
        empty.Initialise();
        RecordingObserver observer;
        const TransferOutcome outcome =
            SendToDevice(SetupFor(peer), KnownValues(), empty, observer);
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
        QVERIFY(outcome.completed);
        QCOMPARE(observer.statuses.mid(2),
                 (QStringList{"General Data sent", "Done Sending all Data"}));
        // With nothing to send there is still one report, with a total of 0, so an observer must
        // not divide by the total unchecked.
        QCOMPARE(observer.progressCalls, (QList<std::pair<int, int>>{{0, 0}}));
    }

    // With handshake false the script plays the connection itself. An empty message means that the
    // failure is told by the last status alone, without a notice.
    void failures_data() {
        QTest::addColumn<bool>("handshake");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("lastStatus");
        QTest::addColumn<QString>("message");
        const auto ack = ScriptedPeer::send(Ack());
        // The station byte is expected twice, because a silent station is called a second time
        // before the send gives up.
        QTest::newRow("station silent")
            << false << Script{ScriptedPeer::expect("\x7B"), ScriptedPeer::expect("\x7B")}
            << "Error connecting to Station 1" << QString();
        QTest::newRow("hang-up in handshake")
            << false << Script{ScriptedPeer::expect("\x7B"), ScriptedPeer::hangup()}
            << "Trying to Connect to Station 1"
            << "Error: Cannot read from serial port";
        QTest::newRow("NAK to QNR")
            << true << Script{ScriptedPeer::expect("QNR\r"), ScriptedPeer::send("\x15")}
            << "Error getting ack to QNR command" << QString();
        QTest::newRow("silence after QNR") << true << Script{ScriptedPeer::expect("QNR\r")}
                                           << "Error getting ack to QNR command" << QString();
        QTest::newRow("CR after the block")
            << true
            << Script{ScriptedPeer::expect("QNR\r"), ack, ScriptedPeer::expect(kBlock),
                      ScriptedPeer::send("\r")}
            << "Error getting ack to sending of General Data" << QString();
        // Once the handshake is done, a lost line is reported like a missing ack. Only the hang-up
        // during the handshake brings a notice.
        QTest::newRow("hang-up before the block's ack")
            << true
            << Script{ScriptedPeer::expect("QNR\r"), ack, ScriptedPeer::expect(kBlock),
                      ScriptedPeer::hangup()}
            << "Error getting ack to sending of General Data" << QString();
        QTest::newRow("digit after slot 0")
            << true
            << UpToRecords() + Script{ScriptedPeer::expect(kRecord0), ScriptedPeer::send("0")}
            << "Error getting ack for sending of Device 0" << QString();
        QTest::newRow("NAK after slot 5")
            << true
            << UpToRecords() + Script{ScriptedPeer::expect(kRecord0), ack,
                                      ScriptedPeer::expect(kRecord5), ScriptedPeer::send("\x15")}
            << "Error getting ack for sending of Device 5" << QString();
        QTest::newRow("silence after slot 300")
            << true
            << UpToRecords() + Script{ScriptedPeer::expect(kRecord0), ack,
                                      ScriptedPeer::expect(kRecord5), ack,
                                      ScriptedPeer::expect(kRecord300)}
            << "Error getting ack for sending of Device 300" << QString();
        QTest::newRow("hang-up after slot 5")
            << true
            << UpToRecords() + Script{ScriptedPeer::expect(kRecord0), ack,
                                      ScriptedPeer::expect(kRecord5), ScriptedPeer::hangup()}
            << "Error getting ack for sending of Device 5" << QString();
    }
    void failures() {
        QFETCH(bool, handshake);
        QFETCH(Script, script);
        QFETCH(QString, lastStatus);
        QFETCH(QString, message);
        ScriptedPeer peer;
        // Must be read before the silence is added below, which would become the last step.
        const bool hangsUp = script.last().kind == ScriptedPeer::Step::Hangup;
        if (!hangsUp)
            script << ScriptedPeer::silence(150); // nothing more after the failure
        peer.start(handshake ? HandshakeSteps() + script : script);
        RecordingObserver observer;
        // A hang-up must end the send by itself, well before the time-outs would.
        const ReadTimeouts timeouts = hangsUp ? ReadTimeouts{1000, 5000} : kTestTimeouts;
        QElapsedTimer clock;
        clock.start();
        const TransferOutcome outcome =
            SendToDevice(SetupFor(peer, "1", timeouts), KnownValues(), KnownTable(), observer);
        // Taken before finish(), so that the peer's closing 150 ms of silence is not counted as
        // time the send took.
        const qint64 elapsed = clock.elapsed();
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
        QVERIFY(!outcome.completed);
        QCOMPARE(observer.statuses.last(), lastStatus);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.messageKind,
                 message.isEmpty() ? OutcomeMessage::None : OutcomeMessage::Notice);
        const QString release = ReleaseProblem(peer, hangsUp, elapsed);
        QVERIFY2(release.isEmpty(), qPrintable(release));
    }

    // A station text that is not a number ends the send with the conversion error before any
    // byte is sent; the port is closed, so the next send opens it again and completes.
    void unreadableStationThenSecondSend() {
        ScriptedPeer peer;
        // One script serves both sends. It begins with the handshake for station 12, so a byte
        // from the first send would upset it.
        peer.start(HandshakeSteps(12) + UpToRecords() + Script{ScriptedPeer::expect(kEnd)});
        DeviceTable empty;
        empty.Initialise();
        RecordingObserver observer;
        const TransferOutcome failed =
            SendToDevice(SetupFor(peer, "twelve"), KnownValues(), empty, observer);
        QVERIFY(!failed.completed);
        QCOMPARE(failed.messageKind, OutcomeMessage::Error);
        QCOMPARE(failed.message, QString("'twelve' is not a valid integer value"));
        QVERIFY(observer.statuses.isEmpty());
        QVERIFY(!peer.toolHoldsSlave());

        const TransferOutcome second =
            SendToDevice(SetupFor(peer, "12"), KnownValues(), empty, observer);
        QVERIFY(second.completed);
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
        // The station byte depends on the number, 0x62 for station 12 where station 1 has 0x7B.
        // With no used slot the end record follows the block directly.
        QCOMPARE(peer.received(), QByteArray("\x62QNR\r") + kBlock + kEnd);
    }
};

// Gives the program a main() with a QCoreApplication, so no display is needed. The moc include
// after it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestSend)
#include "test_send.moc"
