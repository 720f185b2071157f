#include "PaintCounter.h"
#include "ui/Controls.h"

#include <QProgressBar>
#include <QTest>

using namespace qn520;

class TestControls : public QObject {
    Q_OBJECT
private slots:
    // A progress bar without a share moves by the style's animation. Paced, it is drawn a few
    // times a second and goes on moving; left alone it is drawn with every frame.
    void pacedStyleAnimation_data() {
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<int>("fewest");
        QTest::addColumn<int>("most");
        QTest::newRow("paced at 200 ms") << 200 << 3 << 6;
        QTest::newRow("not paced") << 0 << 12 << 1000;
    }
    void pacedStyleAnimation() {
        QFETCH(int, intervalMs);
        QFETCH(int, fewest);
        QFETCH(int, most);
        QProgressBar bar;
        bar.setRange(0, 0);
        if (intervalMs > 0)
            PaceStyleAnimation(&bar, intervalMs);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QTest::qWait(100);
        PaintCounter paints;
        bar.installEventFilter(&paints);
        QTest::qWait(1000);
        QVERIFY2(paints.count >= fewest && paints.count <= most,
                 qPrintable(QStringLiteral("%1 paints in a second").arg(paints.count)));
    }
};

QTEST_MAIN(TestControls)
#include "test_controls.moc"
