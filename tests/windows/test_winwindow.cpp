// The window of the Windows build under Wine, on the windows platform of a virtual display:
// it starts, and "Load from QN520" through a COM port reads the simulator's sample site onto
// its pages. scripts/test-windows-e2e.sh makes COM5 the simulator's pseudo-terminal and runs
// it; QN520_TEST_PORT names another port, QN520_SCREENSHOT a PNG to keep of the loaded site.
#include "SimConfiguration.h"
#include "ToolWindow.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace qn520;
using namespace qn520::simtest;
using qn520::sim::SampleSite;
using qn520::sim::SimConfiguration;

class TestWinWindow : public QObject {
    Q_OBJECT
private slots:
    void loadFromQn520ReadsTheSampleSite() {
        const QString port = qEnvironmentVariable("QN520_TEST_PORT", QStringLiteral("COM5"));
        QElapsedTimer clock;
        clock.start();
        Tool tool(port);
        QVERIFY(QTest::qWaitForWindowExposed(&tool.frm));
        qInfo("window exposed after %lld ms", clock.elapsed());
        QCOMPARE(tool.get<QPushButton>("LoadBtn")->text(), QStringLiteral("Load from QN520"));

        tool.transfer("LoadBtn");
        QCOMPARE(tool.status(), QStringLiteral("Version 1.2 Done Receiving Data"));
        const SimConfiguration site = SampleSite();
        for (int i = 0; i < DeviceTable::size(); ++i)
            QVERIFY2(tool.frm.deviceTable()[i] == site.devices[i], qPrintable(QString::number(i)));
        QCOMPARE(tool.frm.zoneLampList(), site.zones);
        QCOMPARE(tool.edit("FaultTxt")->text(), QStringLiteral("4"));
        QCOMPARE(tool.edit("MomTxt")->text(), QStringLiteral("10"));

        const QString shot = qEnvironmentVariable("QN520_SCREENSHOT");
        // What the display shows, as a user sees it.
        if (!shot.isEmpty()) {
            QTest::qWait(200);
            QVERIFY(tool.frm.screen()->grabWindow(tool.frm.winId()).save(shot, "PNG"));
        }
    }
};

QTEST_MAIN(TestWinWindow)
#include "test_winwindow.moc"
