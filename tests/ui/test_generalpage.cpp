#include "FindControl.h"
#include "model/ShortDate.h"
#include "ui/GeneralPage.h"
#include "ui/RadioGroup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace qn520;

class TestGeneralPage : public QObject {
    Q_OBJECT

    // Day first, with dots: a layout unlike the C locale's, so that the page is seen to use
    // the layout it was given.
    const ShortDateLayout dayFirst_{{'d', 'm', 'y'}, u'.'};

private slots:
    // A wider page leaves each time's hour and minute side by side, as Current Time keeps its
    // fields: the room goes to the right of the fields.
    void timeFieldsStayTogether_data() {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::newRow("egress arm") << "EgArmHTxt"
                                    << "EgArmMTxt";
        QTest::newRow("egress disarm") << "EgDArmHTxt"
                                       << "EgDArmMTxt";
        QTest::newRow("current time") << "CurHrTxt"
                                      << "CurMinTxt";
    }
    void timeFieldsStayTogether() {
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        GeneralPage page(dayFirst_);
        auto gap = [&](int width) {
            page.resize(width, 500);
            page.show();
            QCoreApplication::processEvents();
            auto* h = FindControl<QLineEdit>(&page, qPrintable(hour));
            auto* m = FindControl<QLineEdit>(&page, qPrintable(minute));
            return m->mapTo(&page, QPoint(0, 0)).x() - h->mapTo(&page, QPoint(h->width(), 0)).x();
        };
        const int narrow = gap(page.minimumSizeHint().width());
        QVERIFY2(narrow < page.fontMetrics().averageCharWidth() * 8,
                 qPrintable(QString::number(narrow)));
        QCOMPARE(gap(1600), narrow);
    }

    // The clock starts from the moment it is given: 12-hour form, minute and second in two
    // digits, the date in the page's layout, which also reads it back.
    void startClock_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("minute");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("date");
        const QDate date(2025, 3, 7);
        QTest::newRow("midnight") << QDateTime(date, QTime(0, 0, 0)) << "12"
                                  << "00"
                                  << "00" << kItemAM << "07.03.25";
        QTest::newRow("morning") << QDateTime(date, QTime(9, 5, 7)) << "9"
                                 << "05"
                                 << "07" << kItemAM << "07.03.25";
        QTest::newRow("noon") << QDateTime(date, QTime(12, 30, 59)) << "12"
                              << "30"
                              << "59" << kItemPM << "07.03.25";
        QTest::newRow("last second of the year")
            << QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59)) << "11"
            << "59"
            << "59" << kItemPM << "31.12.99";
    }
    void startClock() {
        QFETCH(QDateTime, now);
        QFETCH(QString, hour);
        QFETCH(QString, minute);
        QFETCH(QString, second);
        QFETCH(int, item);
        QFETCH(QString, date);
        GeneralPage page(dayFirst_);
        page.StartClock(now);
        const SiteSettings s = page.ReadSiteSettings();
        QCOMPARE(s.currentHour, hour);
        QCOMPARE(s.currentMinute, minute);
        QCOMPARE(s.currentSecond, second);
        QCOMPARE(s.currentItem, item);
        QCOMPARE(s.currentDate, date);
        QCOMPARE(page.dateLayout(), dayFirst_);
        QCOMPARE(page.dateLayout().Parse(s.currentDate), std::optional<QDate>(now.date()));
    }

    // The tick carries through all fields and writes the two-digit form.
    void tickClock() {
        GeneralPage page(dayFirst_);
        page.StartClock(QDateTime(QDate(2025, 3, 7), QTime(23, 59, 59)));
        page.TickClock();
        const SiteSettings s = page.ReadSiteSettings();
        QCOMPARE(s.currentHour, QStringLiteral("12"));
        QCOMPARE(s.currentMinute, QStringLiteral("00"));
        QCOMPARE(s.currentSecond, QStringLiteral("00"));
        QCOMPARE(s.currentItem, kItemAM);
    }

    // What the window hears of the page: the COM number as the up-down holds it (a number out
    // of range leaves the last valid one), and the Zone Lamps button; the device text it is
    // given shows beside the Com Port field.
    void windowInterface() {
        GeneralPage page(dayFirst_);
        QSignalSpy com(&page, &GeneralPage::comPortChanged);
        QSignalSpy zones(&page, &GeneralPage::zoneLampsRequested);
        auto* comTxt = FindControl<QLineEdit>(&page, "ComTxt");
        comTxt->setText("7");
        comTxt->setText("40");
        QTest::keyClick(comTxt, Qt::Key_Up);
        QCOMPARE(com.size(), 3);
        QCOMPARE(com[0][0].toInt(), 7);
        QCOMPARE(com[1][0].toInt(), 7);
        QCOMPARE(com[2][0].toInt(), 8);
        QCOMPARE(page.ReadSiteSettings().comPort, 8);
        QCOMPARE(zones.size(), 0);

        FindControl<QPushButton>(&page, "ZoneBtn")->click();
        QCOMPARE(zones.size(), 1);
        QCOMPARE(com.size(), 3);

        // Assistive technology hears what the label shows.
        for (const QString text : {"COM8 = /dev/ttyS7", "COM5 = rfc2217://10.0.0.7:4001"}) {
            page.SetComDevice(text);
            QCOMPARE(FindControl<QLabel>(&page, "ComDevLbl")->text(), text);
            QCOMPARE(FindControl<QLabel>(&page, "ComDevLbl")->accessibleName(), text);
        }
    }

    // A field holding a number out of range keeps its last valid position. When a load or a
    // file load sets that same position, the field shows it: what is shown is what a save or
    // a send uses.
    void appliedPositionIsShown_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("fault window") << "FaultTxt"
                                      << "25"
                                      << "1";
        QTest::newRow("fault window cleared") << "FaultTxt"
                                              << ""
                                              << "1";
        QTest::newRow("momentary time") << "MomTxt"
                                        << "1"
                                        << "2";
        QTest::newRow("arm hour") << "EgArmHTxt"
                                  << "13"
                                  << "8";
        QTest::newRow("arm minute") << "EgArmMTxt"
                                    << "75"
                                    << "00";
        QTest::newRow("disarm hour") << "EgDArmHTxt"
                                     << "99"
                                     << "6";
        QTest::newRow("disarm minute") << "EgDArmMTxt"
                                       << "60"
                                       << "00";
    }
    void appliedPositionIsShown() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        GeneralPage page(dayFirst_);
        const SiteSettings before = page.ReadSiteSettings();
        auto* edit = FindControl<QLineEdit>(&page, field.toLatin1().constData());
        edit->setText(typed);
        QCOMPARE(page.ReadSiteSettings(), before);
        page.ApplySiteSettings(before);
        QCOMPARE(edit->text(), shown);
    }

    // The COM number is set by no load, and the station text is applied as it comes: a text
    // out of range there stays as typed.
    void comAndStationTextsStay() {
        GeneralPage page(dayFirst_);
        const SiteSettings before = page.ReadSiteSettings();
        FindControl<QLineEdit>(&page, "ComTxt")->setText("45");
        page.ApplySiteSettings(before);
        QCOMPARE(FindControl<QLineEdit>(&page, "ComTxt")->text(), QStringLiteral("45"));
    }

    // The station field takes up to three digits, as the station is read: "007" is station 7.
    void stationTakesThreeDigits_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("station");
        QTest::newRow("007") << "007"
                             << "007" << 7;
        QTest::newRow("015") << "015"
                             << "015" << 15;
        QTest::newRow("four digits") << "0071"
                                     << "007" << 7;
        QTest::newRow("letters") << "1a2"
                                 << "12" << 12;
    }
    void stationTakesThreeDigits() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, station);
        GeneralPage page(dayFirst_);
        auto* sta = FindControl<QLineEdit>(&page, "StaTxt");
        sta->selectAll();
        QTest::keyClicks(sta, typed);
        QCOMPARE(sta->text(), shown);
        QCOMPARE(page.ReadSiteSettings().stationText, shown);
        QCOMPARE(page.ReadSiteSettings().station, station);
    }
};

QTEST_MAIN(TestGeneralPage)
#include "test_generalpage.moc"
