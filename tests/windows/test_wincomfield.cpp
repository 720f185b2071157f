// The Com Port field on Windows takes the system's COM numbers, COM1 to COM256: a USB
// adapter's COM40 is typed as 40 and stays 40.
#include "link/ComPortMap.h"
#include "model/SiteSettings.h"
#include "ui/GeneralPage.h"
#include "ui/UpDown.h"

#include "FindControl.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace qn520;

class TestWinComField : public QObject {
    Q_OBJECT
private slots:
    void comNumbers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("number"); // what the up-down holds after it
        QTest::newRow("COM4") << "4" << 4;
        QTest::newRow("COM40") << "40" << 40;
        QTest::newRow("COM256") << "256" << 256;
        QTest::newRow("past COM256") << "257" << 1; // the last valid number stays
    }
    void comNumbers() {
        QFETCH(QString, typed);
        QFETCH(int, number);
        GeneralPage page;
        QSignalSpy com(&page, &GeneralPage::comPortChanged);
        auto* edit = FindControl<QLineEdit>(&page, "ComTxt");
        edit->setText(typed);
        QCOMPARE(edit->text(), typed);
        QCOMPARE(page.ReadSiteSettings().comPort, number);
        QCOMPARE(com.size(), 1);
        QCOMPARE(com.first().first().toInt(), number);
        QCOMPARE(FindControl<UpDown>(&page, "ComUD")->maximum(), 256);
    }

    // The label beside the field names the number as typed.
    void labelNamesTheNumber() {
        const ComPortMap map(QStringList{});
        QCOMPARE(map.describe(40), QStringLiteral("COM40: no serial device"));
        ComPortMap listed(QStringList(39, QString()) << QStringLiteral("COM40"));
        QCOMPARE(listed.describe(40), QStringLiteral("COM40"));
        QCOMPARE(listed.assignments(), QStringList{QStringLiteral("COM40")});
    }
};

QTEST_MAIN(TestWinComField)
#include "test_wincomfield.moc"
