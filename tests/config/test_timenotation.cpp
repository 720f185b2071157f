/*
 * Checks how a notation of clock times is derived from a locale, how it writes a time and how it
 * reads one back. Each group of rows builds its notation afresh from a locale name, so the tests
 * share no state and may run in any order. Expected texts are fixed for writing and for reading
 * separately, and a last test joins the two by reading back what was written. Reading is more
 * tolerant than writing: it takes forms the locale itself would not produce, yet gives no value
 * for a text it cannot read whole.
 */
#include "config/TimeNotation.h"

#include <QTest>

using namespace qn520;

// Lets a notation be stored in a test data column, as the round trip does. The macro has to stand
// at global scope, hence the qualified name.
Q_DECLARE_METATYPE(qn520::TimeNotation)

namespace {

// A QLocale made from a name uses Qt's built-in locale data, so results do not depend on the
// regional settings of the machine.
TimeNotation Notation(const QString& locale) {
    return TimeNotation::FromLocale(QLocale(locale));
}

// A time that a text must not give.
const QTime kInvalid;

} // namespace

// Qt Test finds the slots by name and feeds each test from the slot of the same name plus "_data";
// rename both together or the test loses its rows.
class TestTimeNotation : public QObject {
    Q_OBJECT
private slots:
    void fromLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("twelveHour");
        QTest::addColumn<bool>("leadingZero");
        QTest::addColumn<bool>("designatorFirst");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("am");
        QTest::addColumn<QString>("pm");
        QTest::addColumn<QString>("decimal");

        QTest::newRow("en_US") << "en_US" << true << false << false << ":"
                               << "AM"
                               << "PM"
                               << ".";
        QTest::newRow("de_DE") << "de_DE" << false << true << false << ":"
                               << "AM"
                               << "PM"
                               << ",";
        // "am" in the locale, upper case in its format.
        QTest::newRow("en_AU") << "en_AU" << true << false << false << ":"
                               << "AM"
                               << "PM"
                               << ".";
        QTest::newRow("ko_KR designator first, unit words")
            << "ko_KR" << true << false << true << ":" << QStringLiteral("\uC624\uC804")
            << QStringLiteral("\uC624\uD6C4") << ".";
        // The locale's long time format starts with the time zone. It must not be mistaken for a
        // designator, nor hide the hour's leading zero behind it.
        QTest::newRow("zh_CN time zone first") << "zh_CN" << false << true << false << ":"
                                               << "AM"
                                               << "PM"
                                               << ".";
        QTest::newRow("fi_FI dot") << "fi_FI" << false << false << false << "."
                                   << "AM"
                                   << "PM"
                                   << ",";
    }
    void fromLocale() {
        QFETCH(QString, locale);
        const TimeNotation n = Notation(locale);
        // QTEST compares with the current row's column of the given name, so that string must
        // match the one in addColumn.
        QTEST(n.twelveHour, "twelveHour");
        QTEST(n.hourLeadingZero, "leadingZero");
        QTEST(n.designatorFirst, "designatorFirst");
        QTEST(n.separator, "separator");
        QTEST(n.decimalSeparator, "decimal");
        // With a 24-hour clock the designators are not compared, so the AM and PM entries of those
        // rows have no effect.
        if (n.twelveHour) {
            QTEST(n.amText, "am");
            QTEST(n.pmText, "pm");
        }
    }

    void format_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("US arm") << "en_US" << QTime(20, 0) << "8:00:00 PM";
        QTest::newRow("US disarm") << "en_US" << QTime(6, 0) << "6:00:00 AM";
        // On a 12-hour clock hour 0 is written as 12 with AM, while hour 12 stays 12 with PM.
        // Other afternoon hours lose 12: 20 becomes 8.
        QTest::newRow("US midnight") << "en_US" << QTime(0, 30) << "12:30:00 AM";
        QTest::newRow("US noon") << "en_US" << QTime(12, 5, 9) << "12:05:09 PM";
        QTest::newRow("German arm") << "de_DE" << QTime(20, 0) << "20:00:00";
        QTest::newRow("German disarm") << "de_DE" << QTime(6, 0) << "06:00:00";
        QTest::newRow("Korean") << "ko_KR" << QTime(20, 7)
                                << QStringLiteral("\uC624\uD6C4 8:07:00");
        // The missing leading zero concerns the hour alone: minute 5 is still written as 05.
        QTest::newRow("Finnish") << "fi_FI" << QTime(6, 5) << "6.05.00";
        QTest::newRow("no time zone") << "zh_CN" << QTime(23, 59, 58) << "23:59:58";
    }
    void format() {
        QFETCH(QString, locale);
        QFETCH(QTime, time);
        QTEST(Notation(locale).Format(time), "expected");
    }

    void parse_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("expected");

        QTest::newRow("US text, US") << "en_US"
                                     << "8:00:00 PM" << QTime(20, 0);
        QTest::newRow("US text, German") << "de_DE"
                                         << "8:00:00 PM" << QTime(20, 0);
        // Without a designator the hour is taken on the 24-hour clock, even where the locale uses
        // 12 hours.
        QTest::newRow("24-hour text, US") << "en_US"
                                          << "20:00:00" << QTime(20, 0);
        QTest::newRow("leading designator, any case") << "de_DE"
                                                      << "pm 8:05" << QTime(20, 5);
        QTest::newRow("mixed case") << "en_US"
                                    << "8:00:00 Pm" << QTime(20, 0);
        QTest::newRow("hour only") << "en_US"
                                   << "8 pm" << QTime(20, 0);
        QTest::newRow("hour only, 24-hour") << "de_DE"
                                            << "7" << QTime(7, 0);
        QTest::newRow("12 AM") << "en_US"
                               << "12:00:00 AM" << QTime(0, 0);
        QTest::newRow("12 PM") << "de_DE"
                               << "12 PM" << QTime(12, 0);
        QTest::newRow("00:30") << "en_US"
                               << "00:30" << QTime(0, 30);
        QTest::newRow("13:05") << "en_US"
                               << "13:05" << QTime(13, 5);
        QTest::newRow("seconds") << "de_DE"
                                 << "20:00:59" << QTime(20, 0, 59);
        QTest::newRow("milliseconds") << "en_US"
                                      << "8:00:01.250 PM" << QTime(20, 0, 1, 250);
        // The digits after the decimal separator are a whole number of milliseconds, not a
        // fraction: ",5" is 5 ms, not 500.
        QTest::newRow("German decimal comma") << "de_DE"
                                              << "08:00:01,5" << QTime(8, 0, 1, 5);
        QTest::newRow("blanks everywhere") << "en_US"
                                           << "  8 : 05 : 07 .  2  PM  " << QTime(20, 5, 7, 2);
        QTest::newRow("Korean designator")
            << "ko_KR" << QStringLiteral("\uC624\uD6C4 8:07:00") << QTime(20, 7);
        QTest::newRow("Korean reads AM letters") << "ko_KR"
                                                 << "am 12:07" << QTime(0, 7);
        QTest::newRow("Finnish dot") << "fi_FI"
                                     << "20.15.00" << QTime(20, 15);
        QTest::newRow("Finnish reads colon") << "fi_FI"
                                             << "20:15:00" << QTime(20, 15);

        QTest::newRow("empty") << "en_US"
                               << "" << kInvalid;
        QTest::newRow("blanks only") << "en_US"
                                     << "   " << kInvalid;
        QTest::newRow("hour 24") << "de_DE"
                                 << "24:00:00" << kInvalid;
        // With a designator the hour must lie within 1 to 12, so both 13 PM and 0 AM are refused.
        QTest::newRow("13 PM") << "en_US"
                               << "13:00 PM" << kInvalid;
        QTest::newRow("0 AM") << "en_US"
                              << "0:30 AM" << kInvalid;
        QTest::newRow("minute 60") << "en_US"
                                   << "8:60" << kInvalid;
        QTest::newRow("second 60") << "en_US"
                                   << "8:00:60" << kInvalid;
        QTest::newRow("millisecond 1000") << "en_US"
                                          << "8:00:00.1000" << kInvalid;
        QTest::newRow("separator without minutes") << "en_US"
                                                   << "8:" << kInvalid;
        QTest::newRow("designator alone") << "en_US"
                                          << "PM" << kInvalid;
        QTest::newRow("two designators") << "en_US"
                                         << "PM 8:00 PM" << kInvalid;
        QTest::newRow("designator twice at the end") << "en_US"
                                                     << "8:00 PM PM" << kInvalid;
        QTest::newRow("trailing text") << "de_DE"
                                       << "20:00 Uhr" << kInvalid;
        // Milliseconds may follow only seconds; here the dot comes straight after the minutes.
        QTest::newRow("minutes without seconds then millis") << "en_US"
                                                             << "8:00.5" << kInvalid;
        // A colon is read in a locale that separates with dots, but not the reverse.
        QTest::newRow("dot is no US separator") << "en_US"
                                                << "8.30" << kInvalid;
        QTest::newRow("sign") << "en_US"
                              << "-8:00" << kInvalid;
        QTest::newRow("non-ASCII digits")
            << "ar_EG" << QStringLiteral("\u0668:\u0660\u0660") << kInvalid;
        // The hour exceeds a 32-bit integer and must be refused, not wrapped into some valid hour.
        QTest::newRow("huge hour") << "de_DE"
                                   << "99999999999:00" << kInvalid;
    }
    void parse() {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QTime, expected);
        const std::optional<QTime> time = Notation(locale).Parse(text);
        // An invalid expected time stands for "no value". Checking this first stops the test
        // before a missing result could be dereferenced below.
        QCOMPARE(time.has_value(), expected.isValid());
        if (time)
            QCOMPARE(*time, expected);
    }

    // What the writer writes, the reader reads back under the same settings.
    void roundTrip_data() {
        QTest::addColumn<TimeNotation>("notation");
        const char* locales[] = {"en_US", "de_DE", "ko_KR", "fi_FI", "ja_JP",
                                 "zh_CN", "ar_EG", "bg_BG", "es_MX", "C"};
        for (const char* name : locales)
            QTest::newRow(name) << Notation(QString::fromLatin1(name));
        // A notation built by hand: blanks inside the designators, one of them a no-break space,
        // and a letter as separator. Splitting the text at blanks or at the first letter would
        // misread it.
        TimeNotation spaced;
        spaced.twelveHour = true;
        spaced.designatorFirst = true;
        spaced.separator = QStringLiteral("h");
        spaced.amText = QStringLiteral("a.\u00A0m.");
        spaced.pmText = QStringLiteral("p. m.");
        QTest::newRow("designators with blanks, letter separator") << spaced;
    }
    void roundTrip() {
        QFETCH(TimeNotation, notation);
        // Steps of 7 minutes reach every hour, and since 7 and 60 share no factor, every minute
        // value too. Seconds repeat the minute: 91 gives 1:31:31. Milliseconds stay zero, as the
        // written form has none.
        for (int minutes = 0; minutes < 24 * 60; minutes += 7) {
            const QTime time(minutes / 60, minutes % 60, minutes % 60);
            const QString text = notation.Format(time);
            // Comparing optionals makes an unreadable text fail like a wrong time.
            QCOMPARE(notation.Parse(text), std::optional<QTime>(time));
        }
    }
};

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestTimeNotation)
#include "test_timenotation.moc"
