/*
 * Table-driven checks of a 12-hour clock whose fields are editable text: padding to two digits,
 * filling the fields from a date and time, and advancing them by one second. The start and tick
 * tests pass each result through one helper that pads minute and second before comparing, since
 * the clock functions may return them unpadded. Further comparisons then look at the unpadded
 * text. The last test feeds each padded result back into the next tick for a full day.
 */
#include "model/Clock.h"

#include <QTest>

using namespace qn520;

// Lets the fields travel through QVariant, which the test tables use for their columns. It has to
// stand at global scope, hence the qualified name.
Q_DECLARE_METATYPE(qn520::ClockFields)

namespace qn520 {
// How QCOMPARE prints the fields: 12:00:00 PM.
char* toString(const ClockFields& f) {
    // QTest::toString allocates the text and QCOMPARE frees it with delete[], so a pointer to a
    // local buffer must not be returned here.
    return QTest::toString(QStringLiteral("%1:%2:%3 %4")
                               .arg(f.hour, f.minute, f.second, f.item == kItemAM ? "AM" : "PM"));
}
} // namespace qn520

namespace {

// What the fields show once the minute and second fields have brought themselves into form.
ClockFields Shown(ClockFields f) {
    // The hour is left alone because it is shown without a leading zero: 17:00:00 gives "5", not
    // "05".
    f.minute = TwoDigits(f.minute);
    f.second = TwoDigits(f.second);
    return f;
}

} // namespace

class TestClock : public QObject {
    Q_OBJECT
private slots:
    void twoDigits_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << ""
                               << "00";
        QTest::newRow("single digit") << "7"
                                      << "07";
        QTest::newRow("in form") << "07"
                                 << "07";
        QTest::newRow("two digits") << "59"
                                    << "59";
        // Two digits is a minimum width: longer numbers are not cut.
        QTest::newRow("three digits") << "123"
                                      << "123";
        QTest::newRow("not a number") << "ab"
                                      << "00";
    }
    void twoDigits() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(TwoDigits(text), shown);
        // The rewrite is already in form, so a second pass changes nothing.
        QCOMPARE(TwoDigits(shown), shown);
    }

    void start_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<ClockFields>("shown");
        // Hour 0 is shown as 12 AM and hour 12 as 12 PM; later hours lose 12, so 23 becomes 11 PM.
        QTest::newRow("00:30:15") << QTime(0, 30, 15) << ClockFields{"12", "30", "15", kItemAM};
        QTest::newRow("12:05:09") << QTime(12, 5, 9) << ClockFields{"12", "05", "09", kItemPM};
        QTest::newRow("17:00:00") << QTime(17, 0, 0) << ClockFields{"5", "00", "00", kItemPM};
        QTest::newRow("09:07:03") << QTime(9, 7, 3) << ClockFields{"9", "07", "03", kItemAM};
        QTest::newRow("23:59:59") << QTime(23, 59, 59) << ClockFields{"11", "59", "59", kItemPM};
    }
    void start() {
        QFETCH(QTime, time);
        QFETCH(ClockFields, shown);
        const ClockFields fields = ClockStart(QDateTime(QDate(2024, 12, 14), time));
        // For 09:07:03 the minute arrives as "7" and matches "07" only after padding.
        QCOMPARE(Shown(fields), shown);
        // Written as plain decimals; the fields make them two digits themselves.
        QCOMPARE(fields.minute, QString::number(time.minute()));
        QCOMPARE(fields.second, QString::number(time.second()));
    }

    void tick_data() {
        QTest::addColumn<ClockFields>("before");
        QTest::addColumn<ClockFields>("after");
        QTest::newRow("second") << ClockFields{"3", "15", "41", kItemAM}
                                << ClockFields{"3", "15", "42", kItemAM};
        QTest::newRow("11:59:59 AM")
            << ClockFields{"11", "59", "59", kItemAM} << ClockFields{"12", "00", "00", kItemPM};
        QTest::newRow("11:59:59 PM")
            << ClockFields{"11", "59", "59", kItemPM} << ClockFields{"12", "00", "00", kItemAM};
        QTest::newRow("12:59:59 PM")
            << ClockFields{"12", "59", "59", kItemPM} << ClockFields{"1", "00", "00", kItemPM};
        QTest::newRow("12:59:59 AM")
            << ClockFields{"12", "59", "59", kItemAM} << ClockFields{"1", "00", "00", kItemAM};
        QTest::newRow("minute carry")
            << ClockFields{"4", "09", "59", kItemPM} << ClockFields{"4", "10", "00", kItemPM};
        QTest::newRow("typed second 76")
            << ClockFields{"4", "09", "76", kItemPM} << ClockFields{"4", "09", "77", kItemPM};
        // The carry happens at exactly 59, not at 60 and above, so 75 simply becomes 76 and the
        // hour stays 4.
        QTest::newRow("minute 75 never carries")
            << ClockFields{"4", "75", "59", kItemPM} << ClockFields{"4", "76", "00", kItemPM};
        // AM and PM swap only on the step from 11 to 12, so 13 to 14 keeps AM.
        QTest::newRow("hour 13 counts up")
            << ClockFields{"13", "59", "59", kItemAM} << ClockFields{"14", "00", "00", kItemAM};
        // Without a carry the hour is not rewritten and stays empty; the second goes from 0 to 1.
        QTest::newRow("empty fields count as 0")
            << ClockFields{"", "", "", kItemAM} << ClockFields{"", "00", "01", kItemAM};
        QTest::newRow("text hour counts as 0")
            << ClockFields{"x", "59", "59", kItemAM} << ClockFields{"1", "00", "00", kItemAM};
    }
    void tick() {
        QFETCH(ClockFields, before);
        QFETCH(ClockFields, after);
        const ClockFields next = ClockTick(before);
        QCOMPARE(Shown(next), after);
        // A field that does not change keeps its text exactly.
        if (after.hour == before.hour)
            QCOMPARE(next.hour, before.hour);
        // The expected text is the padded one, so the row with an empty minute, "" against "00",
        // skips this check.
        if (after.minute == before.minute)
            QCOMPARE(next.minute, before.minute);
    }

    // Half a day of ticks brings 12:00:00 AM to 12:00:00 PM, a whole day back to AM; every
    // second on the way is a valid time.
    void runsAWholeDay() {
        ClockFields f{"12", "00", "00", kItemAM};
        for (int s = 1; s <= 24 * 3600; ++s) {
            f = Shown(ClockTick(f));
            const int hour = f.hour.toInt();
            // Text that is no number reads as 0, so the lower bound catches a broken hour too.
            QVERIFY(hour >= 1 && hour <= 12);
            QVERIFY(f.minute.toInt() < 60 && f.second.toInt() < 60);
            if (s == 12 * 3600)
                QCOMPARE(f, (ClockFields{"12", "00", "00", kItemPM}));
        }
        QCOMPARE(f, (ClockFields{"12", "00", "00", kItemAM}));
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "test_clock.moc"
