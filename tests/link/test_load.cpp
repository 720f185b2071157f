/*
 * Runs LoadFromDevice against a ScriptedPeer that plays the controller, and checks what a
 * RecordingObserver and the returned TransferOutcome hold afterwards. The byte constants make up
 * one upload: a 55-byte general block, 128 bytes of names, one more byte, then 57-byte device
 * records ended by a record with index 301. Scripts built from them pair what the peer sends with
 * the ACK it expects, so a wrong or missing answer from the tool shows up in peer.failure(). The
 * tests cover a complete load, loads cut short, uploads with a single disturbance, and ports or
 * station texts that stop a load before it sends a byte.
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
// The data-driven tests keep scripts in QTest columns, and both addColumn and QFETCH need the type
// known to Qt's meta-type system.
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
// Eight names of 16 bytes, padded with blanks, 128 in all. The position arithmetic in
// disturbedStream_data relies on this size.
const QByteArray kNames("Hall            Lobby           Stairs          Gate            "
                        "Garden          Office          Kitchen         Roof            ");
// Eight numbers of three digits, then 7 bytes of capcode, 25 of text and a CR: 57 bytes. The first
// number is the slot, the next three are the device ID from the high byte down, the sixth is the
// flags, the seventh the dome ID and the last the zone mask.
const QByteArray kRecord5("005000001002003010001005"
                          "1234567"
                          "Front Door               \r");
// The capcode is seven blanks, which fullLoad expects to find in the slot unchanged.
const QByteArray kRecord17("017000000017001009000000"
                           "       "
                           "Stairs                   \r");
// The highest slot, with the largest device ID that three bytes can give and the largest dome ID
// that three digits can give.
const QByteArray kRecord300("300255255255127066999003"
                            "0000001"
                            "JRX Pendant              \r");
// The lowest slot: index 000 has to count as a device, not as an empty record.
const QByteArray kRecord0("000000000099001002000000"
                          "5550000"
                          "Slot zero                \r");
// The text is filled up with NULs instead of blanks, hence the explicit length of 57. A NUL is
// accepted here in the text, while the disturbed streams below expect one among the digits to be
// refused.
const QByteArray kRecord7("007018052086003010001005"
                          "1234567"
                          "Front Door\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\r",
                          57);
// Index 301, one above the highest slot, marks the end. It has the full 57 bytes of a record, with
// zeros for the other numbers, blanks for capcode and text, and its own CR.
const QByteArray kEnd("301000000000000000000000                                \r");

// After the handshake and up to the first device record.
Script UpToRecords() {
    // The tool sends no ACK between the general block and the names; its first one after QNS is
    // due once the byte behind the names has been sent.
    return {ScriptedPeer::expect("QNS\r"), ScriptedPeer::send(Ack()),  ScriptedPeer::send(kGeneral),
            ScriptedPeer::send(kNames),    ScriptedPeer::send("\x17"), ScriptedPeer::expect(Ack())};
}

// Handshake, upload of slots 5, 17 and 300, and end. The peer sends a record after it has seen the
// ACK for the one before.
Script FullLoad() {
    Script s = HandshakeSteps() + UpToRecords();
    for (const QByteArray& record : {kRecord5, kRecord17, kRecord300})
        s << ScriptedPeer::send(record) << ScriptedPeer::expect(Ack());
    s << ScriptedPeer::send(kEnd) << ScriptedPeer::silence(150); // no ACK for the end
    return s;
}

// The controller's upload after its ACK, in the pieces it sends before it waits for the
// tool's ACK: general data, names and one byte; each record; the end of the table.
QList<QByteArray> UploadPieces() {
    // The cuts fall where the tool owes an ACK, so the first piece is 55 + 128 + 1 = 184 bytes and
    // the other four are 57 each. DisturbedUpload depends on these borders to place its waits.
    return {kGeneral + kNames + "\x17", kRecord5, kRecord17, kRecord300, kEnd};
}

// A disturbance of the upload at byte position of it (counted over all pieces): a byte added
// before it, the byte lost, or bytes written over it.
struct Disturbance {
    // Drop takes away one byte and ignores the bytes field. Replace overwrites as many bytes as
    // the field holds, so these must fit in the piece that contains the position, or the piece
    // would grow.
    enum Kind { Insert, Drop, Replace } kind;
    int position;
    QByteArray bytes;
};

// A controller that sends the pieces with the disturbance in them and, as a real one, waits
// for the ACK after each but the last, giving the load up when none comes.
Script DisturbedUpload(const Disturbance& d) {
    Script s = HandshakeSteps() + Script{ScriptedPeer::expect("QNS\r"), ScriptedPeer::send(Ack())};
    const QList<QByteArray> pieces = UploadPieces();
    int start = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        QByteArray piece = pieces[i];
        // The position relative to this piece, negative once the piece lies behind it. A position
        // on a border belongs to the later piece: 184 is past the end of the first piece and
        // becomes 0 in record 5, so an added byte goes out after the ACK, ahead of the record.
        const int at = d.position - start;
        if (at >= 0 && at < piece.size()) {
            if (d.kind == Disturbance::Insert)
                piece.insert(at, d.bytes);
            else if (d.kind == Disturbance::Drop)
                piece.remove(at, 1);
            else
                piece.replace(at, d.bytes.size(), d.bytes);
        }
        // Advances by the undisturbed size, not by that of the changed piece. Otherwise an added
        // or lost byte would move the borders of the pieces after it, and the disturbance could be
        // applied a second time.
        start += int(pieces[i].size());
        s << ScriptedPeer::send(piece);
        if (i + 1 < pieces.size())
            s << ScriptedPeer::expect(Ack());
    }
    return s;
}

} // namespace

// Has to stand outside the unnamed namespace, because the macro specialises a Qt template at
// global scope, and ahead of the first use as a test column.
Q_DECLARE_METATYPE(Disturbance)

class TestLoad : public QObject {
    Q_OBJECT
private slots:
    void fullLoad() {
        ScriptedPeer peer;
        peer.start(FullLoad());
        RecordingObserver observer;
        // Slot 6 is filled beforehand and is not in the upload, so the table comparison below also
        // shows that a load leaves other slots as they were.
        StoreField(observer.table[6].text, "kept");
        observer.table[6].deviceId = 42;
        // Copied after slot 6 is set, then overwritten in the three uploaded slots. Those values
        // come from DecodeDeviceRecord itself, so the comparison proves where records land; the
        // literal values further down check the decoding.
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
        // Fixes the order of the reports: the status for the general data comes before the data,
        // whereas a device is handed over before the status that names it.
        QCOMPARE(observer.events,
                 (QStringList{"status", "status", "status", "general", "names", "device 5",
                              "status", "device 17", "status", "device 300", "status", "status"}));
        QVERIFY(observer.table == expected); // exactly slots 5, 17 and 300 changed
        // The ID bytes 000, 001 and 002 give 0 * 65536 + 1 * 256 + 2 = 258.
        QCOMPARE(observer.table[5].deviceId, 258);
        QCOMPARE(observer.table[5].deviceFlags, 10);
        // The text keeps its full 25 bytes: ten characters and fifteen blanks of padding.
        QCOMPARE(FieldValue(observer.table[5].text), QByteArray("Front Door               "));
        // Three bytes of 255 give 255 * 65536 + 255 * 256 + 255 = 16777215.
        QCOMPARE(observer.table[300].deviceId, 16777215);
        QCOMPARE(observer.table[300].domeId, 999);
        QCOMPARE(FieldValue(observer.table[17].capcode), QByteArray("       "));
        QCOMPARE(observer.general.armHour24, 20);
        QCOMPARE(observer.general.level1Capcode, QString("0012345"));
        // An entry joins two parts of the upload: the name, stripped of its padding, and the zone
        // ID at the same place in the general block, with its leading zeros kept.
        QCOMPARE(observer.zones.entries(),
                 (QStringList{"Hall=001", "Lobby=002", "Stairs=003", "Gate=004", "Garden=005",
                              "Office=006", "Kitchen=007", "Roof=008"}));
        // Slots run from 0 to 300, so the full count is 301.
        QCOMPARE(observer.progressCalls.last(), std::make_pair(301, 301));
        QVERIFY(PortIsFree(peer));
    }

    // Where handshake is false, the script plays the handshake itself; otherwise the standard
    // steps are put in front of it. An empty message means that the outcome must carry none, and
    // applied turns true once the whole general block has arrived, even if no device follows.
    void failures_data() {
        QTest::addColumn<bool>("handshake");
        QTest::addColumn<Script>("script");
        QTest::addColumn<int>("interByteMs");
        QTest::addColumn<QString>("lastStatus");
        QTest::addColumn<QStringList>("devices");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QString>("message");

        const QString error = "Version 1.2 Error Receiving Device Data";
        // The peer waits for the same byte twice and answers neither, so the tool has to repeat
        // its call before it gives the station up.
        QTest::newRow("station silent")
            << false << Script{ScriptedPeer::expect("\x7B"), ScriptedPeer::expect("\x7B")} << 100
            << "Error connecting to Station 1" << QStringList() << false << QString();
        // A hang-up this early is the one case in the table with a message, and the status stays
        // at the attempt to connect. Later hang-ups show up as the error status alone.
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
        // 30 of the 55 bytes arrive. A partial general block is not applied.
        QTest::newRow("general data short")
            << true
            << Script{ScriptedPeer::expect("QNS\r"), ScriptedPeer::send(Ack()),
                      ScriptedPeer::send(kGeneral.left(30))}
            << 100 << "Error getting general data" << QStringList() << false << QString();
        // Both records were acknowledged before the silence, so they stay reported and applied
        // although the load fails.
        QTest::newRow("silent after slots 0 and 7")
            << true
            << UpToRecords() + Script{ScriptedPeer::send(kRecord0), ScriptedPeer::expect(Ack()),
                                      ScriptedPeer::send(kRecord7), ScriptedPeer::expect(Ack())}
            << 100 << error << QStringList{"device 0", "device 7"} << true << QString();
        // The pause of 150 ms exceeds the limit of 100 ms between bytes, so the first 20 bytes are
        // given up. The 37 that come late must not be taken for a record, and no ACK is expected
        // for them.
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
        // The pause gives the tool time to read the general block before the line drops; the row
        // expects that block to be applied without the names.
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
        // Read from the script's last step, so a row that hangs up must end with that step. The
        // flag selects the time-outs and what ReleaseProblem checks.
        const bool hangsUp = script.last().kind == ScriptedPeer::Step::Hangup;
        peer.start(handshake ? HandshakeSteps() + script : script);
        RecordingObserver observer;
        // Compared at the end where no device was received: a failed load must then leave the
        // table as it was.
        const DeviceTable before = observer.table;
        // A hang-up must end the transfer by itself, well before the time-outs would.
        const ReadTimeouts timeouts{interByteMs, hangsUp ? 5000 : kTestTimeouts.totalMs};
        QElapsedTimer clock;
        clock.start();
        const TransferOutcome outcome = LoadFromDevice(SetupFor(peer, "1", timeouts), observer);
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

    // A byte added, lost or changed anywhere in the upload: the load either fails, with
    // nothing of the disturbed part taken (the window then keeps its table), or it yields
    // exactly what the controller holds. It never completes with other content.
    void disturbedStream_data() {
        QTest::addColumn<Disturbance>("disturbance");
        QTest::addColumn<QString>("lastStatus");
        QTest::addColumn<bool>("rejected");

        const QString general = "Error getting general data";
        const QString error = "Version 1.2 Error Receiving Device Data";
        const QString done = "Version 1.2 Done Receiving Data";
        // With these sizes the names start at 55, the byte after them is at 183, the records at
        // 184, 241 and 298, and the end at 355. The rows add an offset within the piece to one of
        // these.
        const int names = 55, after = 55 + 128, r5 = after + 1, r17 = r5 + 57, r300 = r17 + 57,
                  end = r300 + 57;
        using D = Disturbance;
        const QByteArray noise("\xFF");
        QTest::newRow("added before the general data") << D{D::Insert, 0, noise} << general << true;
        // The added digit leaves digits in every place of the general block that is read as a
        // number, so the shift is noticed only after that block.
        QTest::newRow("added in the egress times") << D{D::Insert, 9, "5"} << error << true;
        QTest::newRow("added in the zone lamp IDs") << D{D::Insert, 40, "0"} << error << true;
        QTest::newRow("added in the names") << D{D::Insert, names + 70, "x"} << error << true;
        QTest::newRow("added before the byte after the names")
            << D{D::Insert, after, "\r"} << error << true;
        // With the digit in front, the 57th byte read is the last blank of the text, where the CR
        // should stand.
        QTest::newRow("added before the first record") << D{D::Insert, r5, "0"} << error << true;
        QTest::newRow("added in a record's text") << D{D::Insert, r17 + 40, " "} << error << true;
        // The first 57 bytes still form a complete record 17, since the added CR stands in for the
        // real one. The error lies in the CR left over, which comes ahead of record 300.
        QTest::newRow("added before the CR of a record")
            << D{D::Insert, r17 + 56, "\r"} << error << true;
        QTest::newRow("added before the end of the table")
            << D{D::Insert, end, "\r"} << error << true;
        QTest::newRow("added in the end of the table")
            << D{D::Insert, end + 30, " "} << error << true;
        // The rest of the general block moves up a byte, and the last zone lamp ID takes
        // the byte after it.
        QTest::newRow("lost in the version") << D{D::Drop, 1, {}} << general << true;
        QTest::newRow("lost in a capcode") << D{D::Drop, 20, {}} << general << true;
        QTest::newRow("lost last of the general data") << D{D::Drop, 54, {}} << error << true;
        QTest::newRow("lost in the names") << D{D::Drop, names + 3, {}} << error << true;
        QTest::newRow("lost after the names") << D{D::Drop, after, {}} << error << true;
        // Inside a piece after the first, a lost byte leaves 56 of 57. The controller waits for an
        // ACK and sends no more, so the load runs out of time: cut short, but not rejected.
        QTest::newRow("lost in a record's index") << D{D::Drop, r5 + 1, {}} << error << false;
        QTest::newRow("lost CR of a record") << D{D::Drop, r300 + 56, {}} << error << false;
        QTest::newRow("lost in the end of the table") << D{D::Drop, end + 2, {}} << error << false;
        // Blank, CR, NUL, letter and 0xFF are each tried in a digit's place. The general block
        // must fail at once, before its numbers are used.
        QTest::newRow("noise in the version") << D{D::Replace, 0, noise} << general << true;
        QTest::newRow("noise in the fault window") << D{D::Replace, 5, " "} << general << true;
        QTest::newRow("noise in the disarm minute") << D{D::Replace, 15, "\r"} << general << true;
        QTest::newRow("letter in a zone lamp ID") << D{D::Replace, 31, "A"} << general << true;
        QTest::newRow("CR in a zone lamp ID") << D{D::Replace, 35, "\r"} << general << true;
        // QByteArray(1, 0) makes an array holding one NUL; the literal "\0" would give an empty
        // one and replace nothing.
        QTest::newRow("NUL in a zone lamp ID")
            << D{D::Replace, 32, QByteArray(1, 0)} << general << true;
        QTest::newRow("blank in the last zone lamp ID")
            << D{D::Replace, 53, " "} << general << true;
        QTest::newRow("noise in a record's index")
            << D{D::Replace, r17 + 2, noise} << error << true;
        QTest::newRow("noise in a device ID")
            << D{D::Replace, r5 + 7, QByteArray(1, 0)} << error << true;
        QTest::newRow("noise in a zone mask") << D{D::Replace, r300 + 23, " "} << error << true;
        QTest::newRow("noise for a record's CR") << D{D::Replace, r5 + 56, "\n"} << error << true;
        // Taking the low four bits of each character as its digit, '{' (0x7B) counts as 11, and 7
        // * 100 + 11 * 10 + 3 = 813. That is above 300, yet the record must be refused and not
        // pass for the end of the table.
        QTest::newRow("index 813 after two records") << D{D::Replace, r300, "7{3"} << error << true;
        QTest::newRow("noise for the CR of the end")
            << D{D::Replace, end + 56, " "} << error << true;
        QTest::newRow("noise in the end's index") << D{D::Replace, end + 1, noise} << error << true;
        // Noise that makes a device's index read above 300 leaves more noise in the record: it
        // does not end the table with the devices after it lost.
        QTest::newRow("index 917 with a letter in its zone mask")
            << D{D::Replace, r17, "917000000017001009000A00"} << error << true;
        QTest::newRow("noise in the end's zeros") << D{D::Replace, end + 10, "x"} << error << true;
        QTest::newRow("NUL in the end's zone mask")
            << D{D::Replace, end + 22, QByteArray(1, 0)} << error << true;
        // Bytes the load does not read, or reads only as far as the controller's own values go.
        QTest::newRow("other last byte of the general data")
            << D{D::Replace, 54, noise} << done << false;
        QTest::newRow("other byte after the names") << D{D::Replace, after, noise} << done << false;
    }
    void disturbedStream() {
        QFETCH(Disturbance, disturbance);
        QFETCH(QString, lastStatus);
        QFETCH(bool, rejected);
        // The reference for the comparisons below. Replacing nothing at position 0 leaves the
        // upload undisturbed, and building it with the same function keeps both runs alike but for
        // the disturbance.
        RecordingObserver clean;
        {
            ScriptedPeer peer;
            peer.start(DisturbedUpload({Disturbance::Replace, 0, {}}));
            QVERIFY(LoadFromDevice(SetupFor(peer), clean).completed);
            QVERIFY(peer.finish());
            QCOMPARE(peer.failure(), QString());
        }
        ScriptedPeer peer;
        peer.start(DisturbedUpload(disturbance), 600);
        RecordingObserver observer;
        const TransferOutcome outcome = LoadFromDevice(SetupFor(peer), observer);
        // peer.failure() is not compared for this run: a load that stops early does not send the
        // ACKs the script still expects, so a failure of the script is normal here.
        QVERIFY(peer.finish());
        QCOMPARE(observer.statuses.last(), lastStatus);
        QCOMPARE(outcome.rejectedData, rejected);
        // A load that reports success must match the clean one in table, general data, zone lamps
        // and order of events.
        if (outcome.completed) {
            QVERIFY(observer.table == clean.table);
            QCOMPARE(observer.general, clean.general);
            QCOMPARE(observer.zones.entries(), clean.zones.entries());
            QCOMPARE(observer.events, clean.events);
            return;
        }
        QVERIFY(lastStatus != "Version 1.2 Done Receiving Data");
        if (rejected)
            return; // nothing of it is applied
        // A record cut short: what came before it is the controller's own.
        QCOMPARE(observer.general, clean.general);
        QCOMPARE(observer.zones.entries(), clean.zones.entries());
        // Slots still unused are passed over, since records after the cut did not arrive. With the
        // CR of record 300 lost, for example, slots 5 and 17 are compared and 300 is not.
        for (int n = 0; n < DeviceTable::size(); ++n)
            if (observer.table[n].used())
                QVERIFY2(observer.table[n] == clean.table[n], qPrintable(QString::number(n)));
        QVERIFY(PortIsFree(peer));
    }

    // A station text that is not a number ends the load with the conversion error before any
    // byte is sent; the port is closed, so the next load opens it again and completes.
    void unreadableStationThenSecondLoad() {
        ScriptedPeer peer;
        peer.start(FullLoad());
        RecordingObserver observer;
        const TransferOutcome failed = LoadFromDevice(SetupFor(peer, ""), observer);
        QVERIFY(!failed.completed);
        QVERIFY(!failed.appliedData);
        // Kind Error, unlike the failures of the port or the line, which are expected as a Notice.
        QCOMPARE(failed.messageKind, OutcomeMessage::Error);
        QCOMPARE(failed.message, QString("'' is not a valid integer value"));
        QVERIFY(observer.statuses.isEmpty());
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
        // Must stay open until the load has returned, because it is what keeps the port taken.
        auto holder = PosixSerialPort::Open(peer.slavePath());
        QVERIFY(holder);
        // The peer sends nothing and fails if a byte arrives during these 100 ms, which shows that
        // the refused load stayed quiet.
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
        // The test itself holds the port, so the process named has to be its own.
        QVERIFY(outcome.message.contains(QStringLiteral("(process %1)").arg(::getpid())));
        QVERIFY(observer.statuses.isEmpty());
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
    }

    // Relies on COM31 having no device on the machine that runs the test. Error 2 is ENOENT; only
    // the start of the message is compared, so text may follow it.
    void portCannotBeOpened() {
        LinkSetup setup;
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

// A QCoreApplication is enough, as the load reports to an observer and needs no window. The
// generated moc code has to be included below because the Q_OBJECT class is defined in a source
// file, not a header.
QTEST_GUILESS_MAIN(TestLoad)
#include "test_load.moc"
