// Finding the controller from the window: "Find..." beside the Com Port field, a scan
// against the simulator, and "Use" setting Com Port and Station for Reports; the label beside
// the Com Port field following an adapter plugged in and pulled out while the tool runs, even
// during a transfer, which goes on undisturbed.
#include "FindControl.h"
#include "LinkTestSupport.h"
#include "ModalDriver.h"
#include "SimHarness.h"
#include "app/QN520Main.h"
#include "ui/FindDialog.h"
#include "ui/Messages.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

using namespace qn520;
using namespace qn520::test;
using qn520::simtest::SimProcess;

class TestFindController : public QObject {
    Q_OBJECT
    QStringList messages_;

private slots:
    void init() {
        messages_.clear();
        SetMessageHook([this](MessageKind, const QString& text) { messages_.append(text); });
    }
    void cleanup() { SetMessageHook({}); }

    void findSetsComPortAndStation() {
        SimProcess station12({"--station", "12"});
        TQN520Frm frm;
        ComPortMap ports(QStringList{"/tmp/qn520-other-line"});
        ports.setOverride(4, station12.path());
        frm.SetComPortMap(ports);
        frm.show();
        QString answers;
        ModalDriver driver([&](QDialog* dialog) {
            auto* find = qobject_cast<TFindFrm*>(dialog);
            QVERIFY(find);
            find->setStationWaitMs(150);
            QSignalSpy finished(find, &TFindFrm::scanFinished);
            QTest::mouseClick(FindControl<QPushButton>(find, "ScanBtn"), Qt::LeftButton);
            QVERIFY(finished.wait(15000));
            auto* list = FindControl<QListWidget>(find, "AnswerList");
            for (int row = 0; row < list->count(); ++row)
                answers += list->item(row)->text() + u'\n';
            // The other line does not exist: it is listed with its reason, the answer after it.
            list->setCurrentRow(list->count() - 1);
            QTest::mouseClick(FindControl<QPushButton>(find, "UseBtn"), Qt::LeftButton);
        });
        QTest::mouseClick(FindControl<QPushButton>(&frm, "FindBtn"), Qt::LeftButton);
        QVERIFY(driver.ran());
        QCOMPARE(driver.title(), QString("Find Controller"));
        QVERIFY2(answers.endsWith("COM4 (" + station12.path() + "): station 12\n"),
                 qPrintable(answers));
        QVERIFY2(answers.startsWith("COM1 (/tmp/qn520-other-line): Cannot open serial port"),
                 qPrintable(answers));
        QCOMPARE(frm.ReadSiteSettings().comPort, 4);
        QCOMPARE(frm.ReadSiteSettings().station, 12);
        QCOMPARE(FindControl<QLineEdit>(&frm, "StaTxt")->text(), QString("12"));
        QCOMPARE(FindControl<QLabel>(&frm, "ComDevLbl")->text(), "COM4 = " + station12.path());
        QVERIFY(messages_.isEmpty());
    }

    // A node that appears and disappears in the watched device folder: the COM numbers and
    // the label follow within about a second. A load running meanwhile keeps its port and
    // gets through its handshake.
    void labelFollowsPluggingDuringATransfer() {
        QTemporaryDir root;
        QDir dir(root.path());
        QVERIFY(dir.mkpath("sys/class/tty/ttyUSB0") && dir.mkpath("sys/class/tty/ttyUSB1") &&
                dir.mkpath("dev"));
        const QString dev = root.path() + "/dev/";
        ScriptedPeer peer;
        peer.start({ScriptedPeer::expect("\x7B"), ScriptedPeer::pause(2500),
                    ScriptedPeer::send("01x\r"), ScriptedPeer::expect("QNS\r")});
        TQN520Frm frm;
        frm.SetComPortMap(ComPortMap::FromSystem(root.path() + "/sys", root.path() + "/dev"));
        frm.SetLinkTiming({100, 5000}, 0);
        auto* label = FindControl<QLabel>(&frm, "ComDevLbl");
        QCOMPARE(label->text(), QString("COM1: no serial device"));

        // The adapter that carries the controller is plugged in.
        QVERIFY(QFile::link(peer.slavePath(), dev + "ttyUSB1"));
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), "COM1 = " + dev + "ttyUSB1", 3000);

        QSignalSpy finished(&frm, &TQN520Frm::TransferFinished);
        frm.LoadBtnClick();
        QTRY_COMPARE(frm.statusBar()->currentMessage(), QString("Trying to Connect to Station 1"));
        // Another adapter comes in ahead of it: COM1 now stands for that one.
        QFile node(dev + "ttyUSB0");
        QVERIFY(node.open(QIODevice::WriteOnly));
        node.close();
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), "COM1 = " + dev + "ttyUSB0", 3000);
        QVERIFY(frm.isBusy());
        // ... and goes again.
        QVERIFY(QFile::remove(dev + "ttyUSB0"));
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), "COM1 = " + dev + "ttyUSB1", 3000);

        QVERIFY(finished.wait(10000));
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
        QCOMPARE(frm.statusBar()->currentMessage(), QString("Error getting ack to QNS command"));
        QVERIFY(messages_.isEmpty());
    }
};

QTEST_MAIN(TestFindController)
#include "test_findcontroller.moc"
