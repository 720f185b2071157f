#include "link/DeviceRecord.h"

#include <QTest>

using namespace qn520;

namespace {

// 1193046 is 0x123456, so its octets are 18, 52 and 86, which the record spells 018052086. The
// numbers all differ, so two swapped fields would show in the comparison.
DeviceSlot ExampleSlot() {
    DeviceSlot s;
    s.deviceId = 1193046;
    s.outputFlags = 3;
    s.deviceFlags = 10;
    s.domeId = 1;
    s.zoneMask = 5;
    StoreField(s.capcode, "1234567");
    StoreField(s.text, "Front Door");
    return s;
}

// Slot 7 of the example: index, the three ID octets, the four numbers, the capcode, the ten
// text characters, fifteen zero bytes and CR.
const QByteArray kExampleRecord("007018052086003010001005"
                                "1234567"
                                "Front Door\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
                                "\r",
                                57);

} // namespace

class TestDeviceRecord : public QObject {
    Q_OBJECT
private slots:
    void encodesExample() {
        const QByteArray bytes = EncodeDeviceRecord(7, ExampleSlot());
        QCOMPARE(bytes.size(), kRecordSize);
        QCOMPARE(bytes, kExampleRecord);
    }

    void decodesExample() {
        const DeviceRecord record = DecodeDeviceRecord(kExampleRecord);
        QCOMPARE(record.index, 7);
        QCOMPARE(record.slot, ExampleSlot());
    }

    // StoreField writes the new value and its NUL over the old bytes and leaves the others, so
    // after WXYZ the letters A to E are gone but F to T still stand behind the NUL. The record
    // must carry that rest unchanged.
    void roundTripKeepsBytesBehindTheNul() {
        DeviceSlot s = ExampleSlot();
        StoreField(s.text, "ABCDEFGHIJKLMNOPQRST"); // 20 characters, then a shorter value
        StoreField(s.text, "WXYZ");
        const QByteArray bytes = EncodeDeviceRecord(12, s);
        QCOMPARE(bytes.mid(31, 25), QByteArray("WXYZ\0FGHIJKLMNOPQRST\0\0\0\0\0", 25));
        const DeviceRecord back = DecodeDeviceRecord(bytes);
        QCOMPARE(back.index, 12);
        QCOMPARE(back.slot, s);
    }

    // Blanks count as content: 12 plus five blanks fills all seven capcode bytes with no NUL, and
    // FieldValue returns it untrimmed. The replacements are as long as the fields they cover, so
    // the other offsets stay put.
    void spacePaddedFieldsSurvive() {
        QByteArray bytes = kExampleRecord;
        bytes.replace(24, 7, "12     ");
        bytes.replace(31, 25, "Hall                     ");
        const DeviceRecord record = DecodeDeviceRecord(bytes);
        QCOMPARE(FieldValue(record.slot.capcode), QByteArray("12     "));
        QCOMPARE(FieldValue(record.slot.text), QByteArray("Hall                     "));
        QCOMPARE(EncodeDeviceRecord(record.index, record.slot), bytes);
    }

    // Three-digit fields with leading zeros. A value its field cannot carry is never cut to
    // fit: the record names it, and its field stays blank (such a record is never sent).
    void numericFields_data() {
        QTest::addColumn<int>("deviceId");
        QTest::addColumn<int>("domeId");
        QTest::addColumn<QByteArray>("digits"); // bytes 3 to 23
        QTest::addColumn<QString>("refusal");   // empty: every value fits

        QTest::newRow("octets") << 0x123456 << 7 << QByteArray("018052086001002007000") << "";
        QTest::newRow("smallest") << 1 << 0 << QByteArray("000000001001002000000") << "";
        QTest::newRow("largest") << 16777215 << 999 << QByteArray("255255255001002999000") << "";
        QTest::newRow("free slot's 0")
            << 0 << 0 << QByteArray("         001002000000")
            << "Device 300: the Device ID 0 does not fit a device record";
        QTest::newRow("bit 24 not lost")
            << 16777221 << 999 << QByteArray("         001002999000")
            << "Device 300: the Device ID 16777221 does not fit a device record";
        QTest::newRow("dome 1000 not 100") << 1 << 1000 << QByteArray("000000001001002   000")
                                           << "Device 300: the Dome Light ID is 1000";
        QTest::newRow("dome 65536 not 655") << 1 << 65536 << QByteArray("000000001001002   000")
                                            << "Device 300: the Dome Light ID is 65536";
        QTest::newRow("negative id not its low 24 bits")
            << -1 << 0 << QByteArray("         001002000000")
            << "Device 300: the Device ID -1 does not fit a device record";
    }
    void numericFields() {
        QFETCH(int, deviceId);
        QFETCH(int, domeId);
        QFETCH(QByteArray, digits);
        QFETCH(QString, refusal);
        DeviceSlot s;
        s.deviceId = deviceId;
        s.outputFlags = 1;
        s.deviceFlags = 2;
        s.domeId = SlotNumber(domeId);
        QStringList refusals;
        const QByteArray bytes = EncodeDeviceRecord(300, s, &refusals);
        QCOMPARE(bytes.left(3), QByteArray("300"));
        QCOMPARE(bytes.mid(3, 21), digits);
        QCOMPARE(bytes.mid(24, 32), QByteArray(32, '\0'));
        QCOMPARE(bytes.back(), '\r');
        QCOMPARE(refusals.size(), refusal.isEmpty() ? 0 : 1);
        if (!refusal.isEmpty())
            QVERIFY2(refusals[0].startsWith(refusal), qPrintable(refusals[0]));
    }

    // Decoding reads every digit position as its byte AND 0x0F; octets above 255 carry.
    void decodeDigits_data() {
        QTest::addColumn<QByteArray>("head"); // bytes 0 to 23
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("deviceId");
        QTest::addColumn<int>("outputFlags");

        QTest::newRow("index 000 is slot 0")
            << QByteArray("000000000001001002000000") << 0 << 1 << 1;
        // Octets are weighted by 65536, 256 and 1 with no cap at 255: 999 * 256 = 255744.
        QTest::newRow("999 in the middle carries")
            << QByteArray("001000999000001002000000") << 1 << 255744 << 1;
        QTest::newRow("blank index reads 0")
            << QByteArray("   000000001001002000000") << 0 << 1 << 1;
        // A is 0x41 and gives 1, a blank is 0x20 and gives 0, so 00A reads 1 and "1 1" reads 101.
        QTest::newRow("letters read their low bits") << QByteArray("00A"
                                                                   "000000001"
                                                                   "1 1"
                                                                   "002"
                                                                   "000"
                                                                   "000")
                                                     << 1 << 1 << 101;
        // 300 is the highest index still taken as a slot; 301 ends the table.
        QTest::newRow("index 300") << QByteArray("300000000001001002000000") << 300 << 1 << 1;
    }
    void decodeDigits() {
        QFETCH(QByteArray, head);
        QFETCH(int, index);
        QFETCH(int, deviceId);
        QFETCH(int, outputFlags);
        const DeviceRecord record = DecodeDeviceRecord(head + QByteArray(32, ' ') + "\r");
        QCOMPARE(record.index, index);
        QVERIFY(!IsEndOfTable(record.index));
        QCOMPARE(record.slot.deviceId, deviceId);
        QCOMPARE(record.slot.outputFlags, outputFlags);
    }

    // Encoding again does not echo the received digits: 255744 is 0x03E700, so the octets become
    // 3, 231 and 0.
    void carriedIdSendsItsOctets() {
        const DeviceRecord record =
            DecodeDeviceRecord(QByteArray("001000999000001002000000") + QByteArray(32, ' ') + "\r");
        QCOMPARE(EncodeDeviceRecord(1, record.slot).mid(3, 9), QByteArray("003231000"));
    }

    void endOfTable_data() {
        QTest::addColumn<QByteArray>("index");
        QTest::newRow("301") << QByteArray("301");
        QTest::newRow("500") << QByteArray("500");
        QTest::newRow("999") << QByteArray("999");
    }
    void endOfTable() {
        QFETCH(QByteArray, index);
        // Digits and letters fill the rest so that a decoder reading past the index would return a
        // slot unlike the default one.
        const DeviceRecord record = DecodeDeviceRecord(index + QByteArray("123456789012345678901") +
                                                       QByteArray(32, 'x') + "\r");
        QVERIFY(IsEndOfTable(record.index));
        QCOMPARE(record.slot, DeviceSlot{}); // nothing else is read
    }

    // What a controller sends passes; a record out of step or with noise in a number field
    // does not.
    void wellFormed_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("wellFormed");
        const QByteArray tail = QByteArray(32, ' ') + "\r";
        QTest::newRow("the example, NULs in its text") << kExampleRecord << true;
        QTest::newRow("blanks and NULs in capcode and text")
            << QByteArray("017000000017001009000000") + QByteArray("  \0\0 x ", 8) +
                   QByteArray(24, '\0') + "\r"
            << true;
        QTest::newRow("index 000") << QByteArray("000000000001001002000000") + tail << true;
        QTest::newRow("octet 999") << QByteArray("001000999000001002000000") + tail << true;
        QTest::newRow("end of the table") << EndOfTableRecord() << true;
        QTest::newRow("end 999, any capcode and text")
            << QByteArray("999") + QByteArray(21, '7') + QByteArray(32, 'x') + "\r" << true;
        QTest::newRow("end 999, letters in its numbers")
            << QByteArray("999") + QByteArray(53, 'x') + "\r" << false;
        QTest::newRow("index 902, a letter in its zone mask")
            << QByteArray("902000000001001002000A00") + tail << false;
        QTest::newRow("end of the table, NUL in its device ID")
            << EndOfTableRecord().replace(7, 1, QByteArray(1, '\0')) << false;
        QTest::newRow("blank index") << QByteArray("   000000001001002000000") + tail << false;
        QTest::newRow("index 7{3") << QByteArray("7{3000000001001002000000") + tail << false;
        QTest::newRow("letter in a flag field")
            << QByteArray("001000000001A01002000000") + tail << false;
        QTest::newRow("blank in the zone mask")
            << QByteArray("001000000001001002000 00") + tail << false;
        QTest::newRow("LF last") << kExampleRecord.left(56) + "\n" << false;
        QTest::newRow("a byte ahead") << "\r" + kExampleRecord.left(56) << false;
        QTest::newRow("a byte behind") << kExampleRecord.mid(1) + "0" << false;
        QTest::newRow("56 bytes") << kExampleRecord.left(56) << false;
    }
    void wellFormed() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, wellFormed);
        QCOMPARE(IsWellFormedRecord(bytes), wellFormed);
    }

    void endOfTableRecordBytes() {
        // The marker fills capcode and text with blanks, unlike an unset slot, which sends NULs
        // there.
        QCOMPARE(EndOfTableRecord(), QByteArray("301000000000000000000000"
                                                "                                \r"));
        QCOMPARE(EndOfTableRecord().size(), kRecordSize);
    }

    void fixedDigits_data() {
        QTest::addColumn<uint>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<QByteArray>("digits");
        QTest::newRow("7 in 3") << 7u << 3 << QByteArray("007");
        QTest::newRow("1000 in 3") << 1000u << 3 << QByteArray("100");
        QTest::newRow("123 in 7") << 123u << 7 << QByteArray("0000123");
        // Digits beyond the width fall off the right end, so a value that is too large loses its
        // low digits.
        QTest::newRow("12345678 in 7") << 12345678u << 7 << QByteArray("1234567");
        QTest::newRow("max in 2") << 4294967295u << 2 << QByteArray("42");
    }
    void fixedDigits() {
        QFETCH(uint, value);
        QFETCH(int, width);
        QFETCH(QByteArray, digits);
        QCOMPARE(FixedDigits(value, width), digits);
    }
};

QTEST_APPLESS_MAIN(TestDeviceRecord)
#include "test_devicerecord.moc"
