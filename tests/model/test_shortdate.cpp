/*
 * Checks ShortDateLayout, which holds the order of day, month and year and the separator of a
 * short date. A layout is derived from a locale name, a strftime format or a Qt format, or is
 * given directly; it then formats dates, parses them and supplies an input mask. Formatting and
 * parsing must agree, as the locale test sends one date through both.
 */
#include "model/ShortDate.h"

#include <QTest>

using namespace qn520;

class TestShortDate : public QObject {
    Q_OBJECT
private slots:
    // Order and separator of the C library's locales. The test run installs these locales.
    void locales_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("formatted");
        QTest::newRow("C") << "C"
                           << "mdy"
                           << "/"
                           << "12/14/24";
        QTest::newRow("en_US") << "en_US.UTF-8"
                               << "mdy"
                               << "/"
                               << "12/14/24";
        QTest::newRow("de_DE") << "de_DE.UTF-8"
                               << "dmy"
                               << "."
                               << "14.12.24";
        QTest::newRow("en_GB") << "en_GB.UTF-8"
                               << "dmy"
                               << "/"
                               << "14/12/24";
    }
    void locales() {
        QFETCH(QString, locale);
        QFETCH(QString, order);
        QFETCH(QString, separator);
        QFETCH(QString, formatted);
        // The temporary byte array lives until the end of this statement, so the pointer is valid
        // during the call but must not be kept.
        const auto layout = ShortDateLayout::FromLocaleName(locale.toLatin1().constData());
        // A locale that is not installed fails the test here, before the layout is dereferenced.
        QVERIFY2(layout.has_value(), qPrintable(locale + " is not installed"));
        // The length is passed explicitly, so the three order letters need no closing zero.
        QCOMPARE(QString::fromLatin1(layout->order.data(), 3), order);
        QCOMPARE(QString(layout->separator), separator);
        const QDate date(2024, 12, 14);
        QCOMPARE(layout->Format(date), formatted);
        QCOMPARE(layout->Parse(formatted), std::optional<QDate>(date));
    }

    void strftimeForms_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("separator");
        // %D is short for %m/%d/%y and %F for %Y-%m-%d, so order and separator must be found
        // although the format spells out neither.
        QTest::newRow("%D") << "%D"
                            << "mdy"
                            << "/";
        QTest::newRow("%F") << "%F"
                            << "ymd"
                            << "-";
        // The minus is a flag inside the conversion and must not be taken for the separator, which
        // is the dot.
        QTest::newRow("flags") << "%-d.%-m.%Y"
                               << "dmy"
                               << ".";
        QTest::newRow("%e") << "%e/%m/%y"
                            << "dmy"
                            << "/";
    }
    void strftimeForms() {
        QFETCH(QString, format);
        QFETCH(QString, order);
        QFETCH(QString, separator);
        const auto layout = ShortDateLayout::FromStrftime(format);
        QVERIFY(layout);
        QCOMPARE(QString::fromLatin1(layout->order.data(), 3), order);
        QCOMPARE(QString(layout->separator), separator);
    }

    void qtFormats() {
        // A month written as a name has no place in a numeric layout, so no layout is returned.
        QCOMPARE(ShortDateLayout::FromQtFormat("d MMM yyyy"), std::nullopt);
        const auto de = ShortDateLayout::FromQtFormat("dd.MM.yy");
        QVERIFY(de);
        QCOMPARE(QString::fromLatin1(de->order.data(), 3), QStringLiteral("dmy"));
        QCOMPARE(de->separator, QChar(u'.'));
    }

    void parse_data() {
        QTest::addColumn<QString>("text");
        // An invalid date stands for text that must be refused.
        QTest::addColumn<QDate>("date");
        QTest::newRow("full") << "12/14/24" << QDate(2024, 12, 14);
        QTest::newRow("blank padded") << " 1/ 2/24" << QDate(2024, 1, 2);
        // The underscore is the fill character of the input mask and is ignored like a blank, so
        // "_1" reads as 1.
        QTest::newRow("mask fill") << "_1/_2/24" << QDate(2024, 1, 2);
        QTest::newRow("four digit year") << "02/29/2000" << QDate(2000, 2, 29);
        QTest::newRow("leap day") << "02/29/24" << QDate(2024, 2, 29);
        // 2023 is not a leap year, so the day does not exist and is refused, not moved to March.
        QTest::newRow("no leap day") << "02/29/23" << QDate();
        QTest::newRow("month 13") << "13/01/24" << QDate();
        QTest::newRow("empty parts") << "  /  /  " << QDate();
        QTest::newRow("letters") << "ab/cd/ef" << QDate();
        QTest::newRow("two parts") << "12/14" << QDate();
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        // The default layout is month, day, year with a slash.
        const ShortDateLayout us;
        const auto parsed = us.Parse(text);
        QCOMPARE(parsed.has_value(), date.isValid());
        if (parsed)
            QCOMPARE(*parsed, date);
    }

    void inputMask() {
        // In a Qt input mask 0 is an optional digit and 9 a required one, so day and month may
        // have one digit but the year needs two. The part after the semicolon sets the fill
        // character.
        QCOMPARE(ShortDateLayout{}.InputMask(), QStringLiteral("00/00/99;_"));
        const ShortDateLayout de{{'d', 'm', 'y'}, u'.'};
        QCOMPARE(de.InputMask(), QStringLiteral("00.00.99;_"));
    }
};

QTEST_GUILESS_MAIN(TestShortDate)
#include "test_shortdate.moc"
