// The window of the Windows build under Wine, on the windows platform of a virtual display:
// it starts, and "Load from QN520" through a COM port reads the simulator's sample site onto
// its pages. scripts/test-windows-e2e.sh makes COM5 the simulator's pseudo-terminal and runs
// it; QN520_TEST_PORT names another port, QN520_SCREENSHOT a PNG to keep of the loaded site.
// Its icon is drawn without an SVG plugin.
#include "SimConfiguration.h"
#include "ToolWindow.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QImageReader>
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

    // The window's icon, on the title bar and the task bar, is drawn although the Windows
    // build carries no SVG plugin: the icon is built in as PNG files.
    void iconShowsWithoutTheSvgPlugin() {
        QVERIFY(!QImageReader::supportedImageFormats().contains("svg"));
        Tool tool(QStringLiteral("COM5"));
        const QIcon icon = tool.frm.windowIcon();
        for (int size : {16, 32, 48, 256}) {
            const QImage image = icon.pixmap(size, size).toImage();
            QVERIFY2(!image.isNull(), qPrintable(QString::number(size)));
            QCOMPARE(image.width(), size);
            // Not a blank square: the drawing has opaque pixels.
            QVERIFY2(image.pixelColor(size / 2, size / 2).alpha() > 0,
                     qPrintable(QString::number(size)));
        }
    }
};

QTEST_MAIN(TestWinWindow)
#include "test_winwindow.moc"
