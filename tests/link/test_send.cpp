/*
 * Checks the sending of site settings and a device table to a controller, played by a scripted
 * peer at the other end of a serial line. Shared sample values and the exact bytes expected for
 * them stand at the top, and the tests build scripts from these: the handshake, the QNR command,
 * the general block, one record per used slot, then the end record. A test starts the peer, calls
 * SendToDevice() and compares the outcome, the statuses and the bytes received. The value tests go
 * through UnsendableValues() first, since a value that doesn't fit must stop the send before its
 * first byte.
 */
#include "LinkTestSupport.h"
#include "link/SendToDevice.h"
#include "link/UnsendableValues.h"
#include "model/CodePage.h"

#include <QTest>

using namespace qn520;
using namespace qn520::test;

using Script = QList<ScriptedPeer::Step>;
// Lets a whole script be a column of a test data table, as failures_data() needs. The macro has to
// stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Script)

namespace {

// Fault 18 h, momentary 99 s, arm 12:30 AM, disarm 11:59 PM, level 1 capcode 1234567, level 2
// none, current time 12:00:00 AM on 02/29/24, zone lamps Hall=7 and Lobby=12.
GeneralSendValues KnownValues() {
    // The two times sit on the edges of the 12-hour clock: 12:30 AM goes out as 00 30 and 11:59 PM
    // as 23 59. No level 2 capcode is set, which the block shows as seven zeros.
    SiteSettings s;
    s.faultHours = 18;
    s.momentarySeconds = 99;
    s.armHour = 12, s.armMinute = 30, s.armItem = kItemAM;
    s.disarmHour = 11, s.disarmMinute = 59, s.disarmItem = kItemPM;
    s.level1Capcode = "1234567";
    s.currentHour = "12", s.currentMinute = "00", s.currentSecond = "00";
    s.currentItem = kItemAM;
    s.currentDate = "02/29/24";
    // The star takes the built values without asking whether the build succeeded, so the settings
    // above must stay ones that it accepts.
    return *BuildGeneralSendValues(s, ZoneLampList(QStringList{"Hall=7", "Lobby=12"}),
                                   ShortDateLayout{});
}

// The general block for KnownValues(), one literal per field. The date 02/29/24 travels as year,
// month, day: 24 02 29. The fields before the zone IDs take 41 characters and the eight IDs of
// three digits 24 more, so the first CR is at index 65. Eight names of 16 characters, padded with
// spaces, and a second CR follow; unused lamps have ID 000 and a blank name.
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

// A record is 57 bytes: 24 digits, a capcode of 7, a text of 25 filled up with NULs, and a CR. The
// length has to be given, because a QByteArray made from the bare literal would end at the first
// NUL.
const QByteArray kRecord0("000000000099001002000000"
                          "5550000"
                          "Slot zero\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\r",
                          57);
// The digits read in threes: slot 005, device ID 000 001 002, outputs 003, type 010, dome 001,
// zone mask 005. The ID is sent as its three bytes in decimal, high byte first: 258 = 1 * 256 + 2.
const QByteArray kRecord5("005000001002003010001005"
                          "1234567"
                          "Front Door\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\r",
                          57);
// Values at the top of their places: the ID 16777215 is 255 255 255, the largest that three bytes
// hold, and the dome 999 is the largest that three digits hold.
const QByteArray kRecord300("300255255255127066999003"
                            "0000001"
                            "JRX Pendant\0\0\0\0\0\0\0\0\0\0\0\0\0\0\r",
                            57);
// The end record has the number after slot 300, zeros in the other digits and spaces instead of
// capcode and text. It holds no NUL, so it needs no length.
const QByteArray kEnd("301000000000000000000000                                \r");

// The numbers come in the order in which a record carries them: ID, outputs, type, dome, zone
// mask. StoreField() puts the two strings into the slot's own fields.
DeviceSlot Slot(std::int32_t id, SlotNumber out, SlotNumber flags, SlotNumber dome, SlotNumber mask,
                const char* capcode, const char* text) {
    DeviceSlot s;
    s.deviceId = id, s.outputFlags = out, s.deviceFlags = flags, s.domeId = dome, s.zoneMask = mask;
    StoreField(s.capcode, capcode);
    StoreField(s.text, text);
    return s;
}

// Slots 0, 5 and 300 used; slot 1 holds values but no device ID, so it is not sent.
DeviceTable KnownTable() {
    // Initialise() comes first, so that the slots not set below count as free. The gaps between 0,
    // 5 and 300 show that a record carries its slot's number and not its place among the records
    // sent.
    DeviceTable table;
    table.Initialise();
    table[0] = Slot(99, 1, 2, 0, 0, "5550000", "Slot zero");
    table[1] = Slot(0, 3, 4, 5, 6, "1111111", "free slot");
    table[5] = Slot(258, 3, 10, 1, 5, "1234567", "Front Door");
    table[300] = Slot(16777215, 127, 66, 999, 3, "0000001", "JRX Pendant");
    return table;
}

// The exchange between the handshake and the first device record: the QNR command and the general
// block, each answered by an ACK. Tests put HandshakeSteps() in front of it and add their own
// ending.
Script UpToRecords() {
    return {ScriptedPeer::expect("QNR\r"), ScriptedPeer::send(Ack()), ScriptedPeer::expect(kBlock),
            ScriptedPeer::send(Ack())};
}

} // namespace

// Qt Test runs the private slots as tests. Where a name exists with _data too, that function fills
// a table first, and the test then runs once per row.
class TestSend : public QObject {
    Q_OBJECT
private slots:
    // A send with nothing going wrong, to a table with three used slots. The script fixes the
    // order of the exchange, and the comparison of the received bytes catches anything extra.
    void fullSend() {
        ScriptedPeer peer;
        Script script = HandshakeSteps() + UpToRecords();
        script << ScriptedPeer::silence(150); // the pause after the general block
        // Slot 1 has no record here: its device ID is 0, so a record for it would arrive where the
        // one for slot 5 is expected.
        for (const QByteArray& record : {kRecord0, kRecord5, kRecord300})
            script << ScriptedPeer::expect(record) << ScriptedPeer::send(Ack());
        // The peer gives no ACK to the end record, yet the send has to count as completed. The
        // silence after it gives stray bytes time to show up.
        script << ScriptedPeer::expect(kEnd) << ScriptedPeer::silence(150);
        peer.start(script);

        LinkSetup setup = SetupFor(peer);
        // Longer than the 150 ms of silence in the script. With a pause below that, record 0 would
        // arrive while the peer still expects nothing.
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
        QCOMPARE(
            observer.statuses,
            (QStringList{"Trying to Connect to Station 1", "Connected to Station 1",
                         "General Data sent", "Data Sent for Device 0", "Data Sent for Device 5",
                         "Data Sent for Device 300", "Done Sending all Data"}));
        // The total is the number of used slots, not the size of the table. The count starts with
        // 0 before the first record, so three records make four calls.
        QCOMPARE(observer.progressCalls,
                 (QList<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
        QVERIFY(PortIsFree(peer));
    }

    // A table without a used slot is still a valid send: the end record follows the general block
    // directly.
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
        // The first two statuses, about connecting, are left out of the comparison.
        QCOMPARE(observer.statuses.mid(2),
                 (QStringList{"General Data sent", "Done Sending all Data"}));
        // One call with a total of 0, so an observer that works out a percentage has to cope with
        // a zero divisor.
        QCOMPARE(observer.progressCalls, (QList<std::pair<int, int>>{{0, 0}}));
    }

    // One row per way a send breaks off. With handshake false the script has to play the
    // connecting itself; with true, HandshakeSteps() runs before it. Because lastStatus is
    // compared with the last status reported, it also shows that the send stopped at that step.
    void failures_data() {
        QTest::addColumn<bool>("handshake");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("lastStatus");
        QTest::addColumn<QString>("message");
        const auto ack = ScriptedPeer::send(Ack());
        // The station's call byte is expected twice: an unanswered call is repeated once before
        // the send gives up.
        QTest::newRow("station silent")
            << false << Script{ScriptedPeer::expect("\x7B"), ScriptedPeer::expect("\x7B")}
            << "Error connecting to Station 1" << QString();
        // The one row with a message. A hang-up during the handshake leaves the status at the
        // attempt to connect and reports the read error, while a hang-up at a later step ends with
        // that step's own error status and no message.
        QTest::newRow("hang-up in handshake")
            << false << Script{ScriptedPeer::expect("\x7B"), ScriptedPeer::hangup()}
            << "Trying to Connect to Station 1"
            << "Error: Cannot read from serial port";
        QTest::newRow("NAK to QNR")
            << true << Script{ScriptedPeer::expect("QNR\r"), ScriptedPeer::send("\x15")}
            << "Error getting ack to QNR command" << QString();
        QTest::newRow("silence after QNR") << true << Script{ScriptedPeer::expect("QNR\r")}
                                           << "Error getting ack to QNR command" << QString();
        // A byte other than ACK counts as a refusal, even a CR, which could be taken for the end
        // of an answer. The row with a digit after slot 0 checks the same for a record.
        QTest::newRow("CR after the block")
            << true
            << Script{ScriptedPeer::expect("QNR\r"), ack, ScriptedPeer::expect(kBlock),
                      ScriptedPeer::send("\r")}
            << "Error getting ack to sending of General Data" << QString();
        QTest::newRow("hang-up before the block's ack")
            << true
            << Script{ScriptedPeer::expect("QNR\r"), ack, ScriptedPeer::expect(kBlock),
                      ScriptedPeer::hangup()}
            << "Error getting ack to sending of General Data" << QString();
        QTest::newRow("digit after slot 0")
            << true
            << UpToRecords() + Script{ScriptedPeer::expect(kRecord0), ScriptedPeer::send("0")}
            << "Error getting ack for sending of Device 0" << QString();
        // Slot 0 is acknowledged first, so the status has to name slot 5, the one that failed, and
        // not the last one that went through.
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
        // Read before the silence is added below, as it looks at the script's last step. A hang-up
        // therefore has to be the final step of its row.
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
        // Taken before finish(), so that the time the peer needs for the rest of its script isn't
        // counted as time the send took.
        const qint64 elapsed = clock.elapsed();
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
        QVERIFY(!outcome.completed);
        QCOMPARE(observer.statuses.last(), lastStatus);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.messageKind,
                 message.isEmpty() ? OutcomeMessage::None : OutcomeMessage::Notice);
        // ReleaseProblem() gives a text, empty when there is nothing to report, so a failing row
        // prints what was wrong.
        const QString release = ReleaseProblem(peer, hangsUp, elapsed);
        QVERIFY2(release.isEmpty(), qPrintable(release));
    }

    // Every value at the ends of what its place on the wire carries, and past them: the first
    // go out (the codec gives them back), the others are named and nothing is sent at all.
    void valuesThatDoNotFitAreNotSent_data() {
        // The name of the one field that the row changes; the test compares it as plain text, so a
        // new name needs a branch there too. For zoneName the value is the length of the name, not
        // its content.
        QTest::addColumn<QString>("field");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("refusal"); // the start of the one line; empty: it fits
        QTest::newRow("zone mask 255, all eight lamps") << "zoneMask" << qint64(255) << "";
        // Lamp n is bit n - 1 of the mask: 255 sets bits 0 to 7, lamps 1 to 8, and 256 is bit 8
        // alone, lamp 9.
        QTest::newRow("zone mask 256, lamp 9")
            << "zoneMask" << qint64(256)
            << "Device 7: its zone lamps are 256 (Zone Data), but a controller holds eight zone "
               "lamps, so clear zone lamp 9";
        // 773 = 512 + 256 + 4 + 1, which is lamps 10, 9, 3 and 1. The message names just the two
        // above the eighth.
        QTest::newRow("zone mask 773, lamps 9 and 10")
            << "zoneMask" << qint64(773)
            << "Device 7: its zone lamps are 773 (Zone Data), but a controller holds eight zone "
               "lamps, so clear zone lamps 9 and 10";
        // 999 would fit the three digits, but it has bits above the eighth lamp, so the mask is
        // refused below the limit that holds for outputs, type and dome.
        QTest::newRow("zone mask 999")
            << "zoneMask" << qint64(999) << "Device 7: its zone lamps are 999 (Zone Data)";
        QTest::newRow("zone mask 1000")
            << "zoneMask" << qint64(1000) << "Device 7: its zone lamps are 1000 (Zone Data)";
        // 1025 = 1024 + 1 breaks both limits, and the line gives both reasons. Lamp 1 is allowed
        // and isn't named.
        QTest::newRow("zone mask 1025, lamps 1 and 11")
            << "zoneMask" << qint64(1025)
            << "Device 7: its zone lamps are 1025 (Zone Data), but a device record carries three "
               "digits (0 to 999); a controller holds eight zone lamps, so clear zone lamp 11";
        QTest::newRow("zone mask 0xFFFF")
            << "zoneMask" << qint64(0xFFFF)
            << "Device 7: its zone lamps are 65535 (Zone Data), but a device record carries "
               "three digits (0 to 999); a controller holds eight zone lamps, so clear zone "
               "lamps 9, 10, 11, 12, 13, 14, 15 and 16";
        QTest::newRow("outputs 999") << "outputFlags" << qint64(999) << "";
        // 1000 is 0x3E8. Without its low seven bits, 0x7F, it leaves the 0x380 that the message
        // asks to clear.
        QTest::newRow("outputs 1000")
            << "outputFlags" << qint64(1000)
            << "Device 7: its outputs are 1000 (Device Output), but a device record carries "
               "three digits (0 to 999); clear the bits above Relay 6 (Output 0x380)";
        QTest::newRow("outputs 0xFFFF")
            << "outputFlags" << qint64(0xFFFF) << "Device 7: its outputs are 65535";
        // A file's 32-bit value is kept whole: 65536 never goes out as 000, nor 65537 as 001.
        QTest::newRow("outputs 65536")
            << "outputFlags" << qint64(65536) << "Device 7: its outputs are 65536";
        QTest::newRow("outputs 65537")
            << "outputFlags" << qint64(65537) << "Device 7: its outputs are 65537";
        QTest::newRow("type 65536")
            << "deviceFlags" << qint64(65536) << "Device 7: its type and options are 65536";
        QTest::newRow("dome 65536")
            << "domeId" << qint64(65536) << "Device 7: the Dome Light ID is 65536";
        // 66535 - 65536 = 999, so cut to 16 bits this value would look like a valid dome and pass
        // the check.
        QTest::newRow("dome 66535")
            << "domeId" << qint64(66535) << "Device 7: the Dome Light ID is 66535";
        QTest::newRow("zone mask 65536")
            << "zoneMask" << qint64(65536)
            << "Device 7: its zone lamps are 65536 (Zone Data), but a device record carries "
               "three digits (0 to 999); a controller holds eight zone lamps, so clear zone "
               "lamp 17";
        QTest::newRow("zone mask 65537")
            << "zoneMask" << qint64(65537) << "Device 7: its zone lamps are 65537";
        QTest::newRow("type 999") << "deviceFlags" << qint64(999) << "";
        QTest::newRow("type 1000")
            << "deviceFlags" << qint64(1000) << "Device 7: its type and options are 1000";
        QTest::newRow("type 0xFFFF")
            << "deviceFlags" << qint64(0xFFFF) << "Device 7: its type and options are 65535";
        QTest::newRow("dome 999") << "domeId" << qint64(999) << "";
        QTest::newRow("dome 1000")
            << "domeId" << qint64(1000) << "Device 7: the Dome Light ID is 1000";
        // The lowest ID that can be sent, since 0 marks a free slot.
        QTest::newRow("device id 1") << "deviceId" << qint64(1) << "";
        QTest::newRow("device id 16777215") << "deviceId" << qint64(16777215) << "";
        QTest::newRow("device id 16777216")
            << "deviceId" << qint64(16777216)
            << "Device 7: the Device ID 16777216 does not fit a device record, which carries 1 "
               "to 16777215";
        QTest::newRow("device id -1")
            << "deviceId" << qint64(-1) << "Device 7: the Device ID -1 does not fit";
        QTest::newRow("zone id 999") << "zoneId" << qint64(999) << "";
        QTest::newRow("zone id 1000")
            << "zoneId" << qint64(1000)
            << "Zone lamp 2 (Lobby): the ID 1000 is sent as 3 digits (0 to 999)";
        // A minus sign has no place among the three digits, so a negative ID is refused like one
        // that is too long.
        QTest::newRow("zone id -5")
            << "zoneId" << qint64(-5) << "Zone lamp 2 (Lobby): the ID -5 is sent as 3 digits";
        QTest::newRow("zone name of 16") << "zoneName" << qint64(16) << "";
        QTest::newRow("zone name of 17")
            << "zoneName" << qint64(17)
            << "Zone lamp 2 (LLLLLLLLLLLLLLLLL): the name has 17 characters; a controller holds "
               "16";
        QTest::newRow("capcode 9999999") << "level1Capcode" << qint64(9999999) << "";
        QTest::newRow("capcode 12345678")
            << "level1Capcode" << qint64(12345678)
            << "General page: the Level 1 pager escalation capcode is 12345678; it is sent as 7 "
               "digits, so give one from 0 to 9999999";
        // Quoted, unlike the number in the row before: here the written text is at fault, as a
        // capcode goes out digit by digit.
        QTest::newRow("capcode -1")
            << "level1Capcode" << qint64(-1)
            << "General page: the Level 1 pager escalation capcode is \"-1\"; it is sent as the "
               "digits it is written with";
        QTest::newRow("fault hours 99") << "faultHours" << qint64(99) << "";
        QTest::newRow("fault hours 100")
            << "faultHours" << qint64(100)
            << "General page: the Fault Window in Hours is 100; it is sent as 2 digits";
    }
    void valuesThatDoNotFitAreNotSent() {
        QFETCH(QString, field);
        QFETCH(qint64, value);
        QFETCH(QString, refusal);
        DeviceTable table = KnownTable();
        DeviceSlot& slot = table[7];
        // Slot 7 is free in KnownTable(), and these values all fit. The field changed below is
        // thus the only one that can be refused.
        slot = Slot(7, 2, 1, 1, 0, "", "Bed 7");
        SiteSettings s;
        // Both settings take the row's value whatever its field is. The known values are put back
        // further down, except in the field under test.
        s.level1Capcode = QString::number(value);
        s.faultHours = int(value);
        s.currentHour = "1", s.currentMinute = "2", s.currentSecond = "3";
        s.currentDate = "02/29/24";
        const QString lobby = field == "zoneName" ? QString(int(value), u'L') : "Lobby";
        const QString lobbyId = field == "zoneId" ? QString::number(value) : "12";
        // The lamp under test is the second in the list, hence "Zone lamp 2" in the messages and
        // index 1 in the checks of the block.
        GeneralSendValues values = *BuildGeneralSendValues(
            s, ZoneLampList(QStringList{"Hall=7", lobby + "=" + lobbyId}), ShortDateLayout{});
        const GeneralSendValues known = KnownValues();
        if (field != "level1Capcode")
            values.level1Capcode = known.level1Capcode;
        if (field != "faultHours")
            values.faultHours = known.faultHours;
        // Set straight in the slot, after the table is built. SlotNumber has to be wide enough for
        // 65537, or the value would be cut before UnsendableValues() sees it.
        if (field == "deviceId")
            slot.deviceId = std::int32_t(value);
        else if (field == "outputFlags")
            slot.outputFlags = SlotNumber(value);
        else if (field == "deviceFlags")
            slot.deviceFlags = SlotNumber(value);
        else if (field == "domeId")
            slot.domeId = SlotNumber(value);
        else if (field == "zoneMask")
            slot.zoneMask = SlotNumber(value);

        const QStringList unsendable = UnsendableValues(values, table);
        if (refusal.isEmpty()) {
            QCOMPARE(unsendable, QStringList());
            // The record and the block carry the value as it is.
            const DeviceRecord back = DecodeDeviceRecord(EncodeDeviceRecord(7, slot));
            // Encoding and decoding must give back the same slot, so a field that was cut or had
            // moved in the record would show.
            QCOMPARE(back.slot, slot);
            const QByteArray block = EncodeGeneralSendBlock(values);
            QCOMPARE(FieldBytes(block, SendBlockLayout::kZoneIds.at(1)),
                     FixedDigits(unsigned(lobbyId.toInt()), 3));
            QCOMPARE(FieldBytes(block, SendBlockLayout::kZoneNames.at(1)),
                     ToAnsi(lobby).leftJustified(16, ' '));
            // 41 characters and eight IDs of three digits come before this CR. A field written too
            // wide would push it off index 65.
            QCOMPARE(block.mid(65, 1), QByteArray("\r"));
            // A value that fits is checked on the encoders alone; no peer is started for it.
            return;
        }
        // Exactly one line: the rest of the table and of the settings must not be refused along
        // with the field under test.
        QCOMPARE(unsendable.size(), 1);
        QVERIFY2(unsendable[0].startsWith(refusal), qPrintable(unsendable[0]));

        ScriptedPeer peer;
        peer.start(Script{ScriptedPeer::silence(150)});
        RecordingObserver observer;
        const TransferOutcome outcome = SendToDevice(SetupFor(peer), values, table, observer);
        QVERIFY(peer.finish());
        QVERIFY(!outcome.completed);
        // A refusal is an Error, whereas the hang-up in the handshake gives a Notice.
        QCOMPARE(outcome.messageKind, OutcomeMessage::Error);
        QCOMPARE(outcome.message, RefusedSendText(unsendable));
        QVERIFY(outcome.message.contains(unsendable[0]));
        QCOMPARE(peer.received(), QByteArray());
        // Not even the attempt to connect is reported, so the check comes before the handshake.
        QVERIFY(observer.statuses.isEmpty());
        QVERIFY(PortIsFree(peer));
    }

    // A station text that is not a number ends the send with the conversion error before any
    // byte is sent; the port is closed, so the next send opens it again and completes.
    void unreadableStationThenSecondSend() {
        ScriptedPeer peer;
        // The script holds the steps of the second send alone. A byte sent by the first would meet
        // the handshake for station 12 and upset it.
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
        // The call byte depends on the station: 0x62 for 12, where station 1 has 0x7B.
        QCOMPARE(peer.received(), QByteArray("\x62QNR\r") + kBlock + kEnd);
    }
};

// Runs the tests without a GUI application, so no display is needed. The moc include below belongs
// to it, because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSend)
#include "test_send.moc"
