/*
 * Checks the basic value types and conversions: the device table with its fixed-size text fields,
 * zone lamp entries of the form name=value, the 12-hour and 24-hour clocks, integer parsing and
 * the result type. Each test builds its own objects, so none depends on what another did or on
 * their order. Several expectations concern leftover bytes and odd input, which code that looks
 * simpler could easily change.
 */
#include "model/DeviceTable.h"
#include "model/HourClock.h"
#include "model/Numbers.h"
#include "model/Result.h"
#include "model/ZoneLampList.h"

#include <QTest>

#include <memory>

using namespace qn520;

class TestModel : public QObject {
    Q_OBJECT
private slots:
    void initialTable() {
        DeviceTable table;
        table.Initialise();
        for (int i = 0; i < DeviceTable::size(); ++i) {
            const DeviceSlot& s = table[i];
            QCOMPARE(s.deviceId, 0);
            QCOMPARE(s.outputFlags, 1);
            QCOMPARE(s.deviceFlags, 2);
            QCOMPARE(s.domeId, 0);
            // This zero comes from the construction of the table, as Initialise() leaves the zone
            // mask alone; the next test shows it with a mask of 9.
            QCOMPARE(s.zoneMask, 0);
            QCOMPARE(FieldValue(s.text), QByteArray());
            QCOMPARE(FieldValue(s.capcode), QByteArray());
        }
        QCOMPARE(DeviceTable::size(), 301);
        // Indexes run from 0 to 300. The first one past the end must throw, not read beyond the
        // table.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, table[301]);
    }

    void initialiseKeepsBytesBehindFirst() {
        DeviceTable table;
        StoreField(table[4].text, "ABCDE");
        table[4].zoneMask = 9;
        // Empties the text by clearing its first byte only: "ABCDE" reads as empty afterwards, but
        // B and the bytes after it stay in the field.
        table.Initialise();
        QCOMPARE(table[4].text[0], '\0');
        QCOMPARE(table[4].text[1], 'B');
        QCOMPARE(table[4].zoneMask, 9);
    }

    void shorterValueKeepsTail() {
        DeviceSlot slot;
        StoreField(slot.text, "ABCDE");
        StoreField(slot.text, "AB");
        // Storing "AB" writes A, B and a closing zero over the C. D and E stay behind that zero,
        // and FieldValue() does not return them.
        const char expected[] = {'A', 'B', '\0', 'D', 'E', '\0'};
        QCOMPARE(QByteArray(slot.text.data(), 6), QByteArray(expected, 6));
        for (std::size_t i = 5; i < slot.text.size(); ++i)
            QCOMPARE(slot.text[i], '\0');
        QCOMPARE(FieldValue(slot.text), QByteArray("AB"));
    }

    void longValueIsCut() {
        DeviceSlot slot;
        // Nine digits are cut to seven, which leaves byte 7 for the closing zero.
        StoreField(slot.capcode, "123456789");
        QCOMPARE(FieldValue(slot.capcode), QByteArray("1234567"));
        QCOMPARE(slot.capcode[7], '\0');
        StoreField(slot.text, QByteArray(30, 'x'));
        QCOMPARE(FieldValue(slot.text), QByteArray(25, 'x'));
    }

    void defaultZoneLamps() {
        const ZoneLampList zones = ZoneLampList::Defaults();
        QCOMPARE(zones.count(), 8);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(zones.at(i), QStringLiteral("Zone%1=000").arg(i));
    }

    void zoneParts_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "Zone3=000"
                               << "Zone3"
                               << "000";
        // The first equals sign divides the entry, so any later one belongs to the value.
        QTest::newRow("equals in id") << "A=B=5"
                                      << "A"
                                      << "B=5";
        QTest::newRow("empty id") << "Lobby="
                                  << "Lobby"
                                  << "";
        QTest::newRow("empty name") << "=12"
                                    << ""
                                    << "12";
    }
    void zoneParts() {
        QFETCH(QString, entry);
        QFETCH(QString, name);
        QFETCH(QString, value);
        ZoneLampList list({entry});
        QCOMPARE(list.name(0), name);
        QCOMPARE(list.value(0), value);
    }

    void zoneSetters() {
        ZoneLampList list = ZoneLampList::Defaults();
        // Each setter replaces its own half and keeps the other: "Zone3=000" becomes "Zone3=007",
        // then "Lobby=007".
        list.setValue(3, "007");
        list.setName(3, "Lobby");
        QCOMPARE(list.at(3), QStringLiteral("Lobby=007"));
        // An empty value keeps the entry and its equals sign, so the count stays 8 and the later
        // lamps keep their indexes.
        list.setValue(3, "");
        QCOMPARE(list.at(3), QStringLiteral("Lobby="));
        QCOMPARE(list.count(), 8);
    }

    void hours12() {
        struct Case {
            int h24, h12, item;
        };
        // The edges are midnight, 0 to 12 AM, and noon, 12 to 12 PM. From 13 on, 12 is subtracted,
        // so 17 gives 5 PM.
        const Case cases[] = {{0, 12, kItemAM},  {1, 1, kItemAM},  {11, 11, kItemAM},
                              {12, 12, kItemPM}, {13, 1, kItemPM}, {17, 5, kItemPM},
                              {23, 11, kItemPM}};
        for (const Case& c : cases) {
            QCOMPARE(To12Hour(c.h24), (Hour12{c.h12, c.item}));
        }
    }

    void hours24() {
        struct Case {
            int h12, item, h24;
        };
        // Hours 0 and 12 mean the same within each half of the day. An hour already above 12 is
        // not raised again, so 13 PM stays 13, and an item of 7 is treated like PM: 5 + 12 = 17.
        const Case cases[] = {{12, kItemAM, 0},  {0, kItemAM, 0},   {12, kItemPM, 12},
                              {0, kItemPM, 12},  {8, kItemPM, 20},  {6, kItemAM, 6},
                              {11, kItemPM, 23}, {13, kItemPM, 13}, {5, 7, 17}};
        for (const Case& c : cases)
            QCOMPARE(To24Hour(c.h12, c.item), c.h24);
    }

    void integers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("decimal") << "257" << true << 257;
        QTest::newRow("leading zeros") << "00257" << true << 257;
        QTest::newRow("negative") << "-12" << true << -12;
        QTest::newRow("plus") << "+12" << true << 12;
        QTest::newRow("leading blank") << "  7" << true << 7;
        QTest::newRow("max") << "2147483647" << true << 2147483647;
        // The cast keeps the type int. The literal 2147483648 does not fit an int, so its negative
        // would have a wider type than the column accepts.
        QTest::newRow("min") << "-2147483648" << true << int(0x80000000u);
        QTest::newRow("too big") << "2147483648" << false << 0;
        QTest::newRow("too small") << "-2147483649" << false << 0;
        QTest::newRow("dollar hex") << "$1F" << true << 31;
        QTest::newRow("0x hex") << "0x1F" << true << 31;
        QTest::newRow("0X hex") << "0X1f" << true << 31;
        QTest::newRow("x hex") << "x1F" << true << 31;
        QTest::newRow("X hex") << "X1F" << true << 31;
        // Hexadecimal input may use all 32 bits and is read as a signed value, so eight F digits
        // give -1. The next row needs a 33rd bit and fails.
        QTest::newRow("hex all bits") << "$FFFFFFFF" << true << -1;
        QTest::newRow("hex too big") << "$100000000" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("prefix only") << "0x" << false << 0;
        // Blanks are accepted before the number but not after it.
        QTest::newRow("trailing blank") << "7 " << false << 0;
        QTest::newRow("letters") << "abc" << false << 0;
        QTest::newRow("decimal with hex digit") << "1F" << false << 0;
        QTest::newRow("fraction") << "1.5" << false << 0;
    }
    void integers() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        const auto parsed = ParseInteger(text);
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, value);
        // The fallback 99 is not the value of any row, so it cannot be mistaken for a parsed
        // number.
        QCOMPARE(IntegerOr(text, 99), valid ? value : 99);
    }

    void strictInteger() {
        QCOMPARE(*StrictInteger(u"007"), 7);
        // The message quotes the text as it was entered, even when it is empty.
        QCOMPARE(StrictInteger(u"").message(), QStringLiteral("'' is not a valid integer value"));
        QCOMPARE(StrictInteger(u"1a").message(),
                 QStringLiteral("'1a' is not a valid integer value"));
    }

    // A result holds either its value or the failure, never both; a move-only value moves out.
    void resultShape() {
        Result<int> good = 7;
        QVERIFY(good.ok());
        QCOMPARE(*good, 7);
        // On success the message is empty and the code 0. A failure made without a code also has
        // 0, so ok() tells the two apart, not the code.
        QCOMPARE(good.message(), QString());
        QCOMPARE(good.code(), 0);

        Result<int> bad = Failure{QStringLiteral("Disk full"), 28};
        QVERIFY(!bad);
        QCOMPARE(bad.message(), QStringLiteral("Disk full"));
        QCOMPARE(bad.code(), 28);

        Result<std::unique_ptr<int>> owned = std::make_unique<int>(3);
        // The pointer cannot be copied, so value() is called on an rvalue, which lets it hand over
        // ownership.
        std::unique_ptr<int> taken = std::move(owned).value();
        QCOMPARE(*taken, 3);

        // Without a value type, a default-constructed result means success.
        Result<> done;
        QVERIFY(done.ok());
        Result<> refused = Failure{QStringLiteral("No")};
        QVERIFY(!refused.ok());
        QCOMPARE(refused.message(), QStringLiteral("No"));
        QCOMPARE(refused.code(), 0);
    }
};

QTEST_GUILESS_MAIN(TestModel)
#include "test_model.moc"
