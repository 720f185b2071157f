#include "FindControl.h"
#include "ModalDriver.h"
#include "SimHarness.h"
#include "link/StationScan.h"
#include "ui/FindDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qn520;
using qn520::simtest::SimProcess;

namespace {

// Short enough that silent stations cost little, long enough for a loaded machine.
constexpr int kTestWaitMs = 150;

QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

QList<bool> Checks(const QListWidget* list) {
    QList<bool> checks;
    for (int row = 0; row < list->count(); ++row)
        checks << (list->item(row)->checkState() == Qt::Checked);
    return checks;
}

// A machine with a USB adapter and a built-in port, in a folder of its own.
struct FakeMachine {
    QTemporaryDir root;
    QString dev() const { return root.path() + "/dev/"; }

    // The class entry of a tty (as the kernel makes it first) and its node.
    void plug(const QString& tty, bool builtIn = false) {
        QDir dir(root.path());
        dir.mkpath("sys/class/tty/" + tty);
        if (builtIn) {
            dir.mkpath("sys/devices/platform/" + tty);
            QFile::link(root.path() + "/sys/devices/platform/" + tty,
                        root.path() + "/sys/class/tty/" + tty + "/device");
        }
        dir.mkpath("dev");
        QFile node(dev() + tty);
        node.open(QIODevice::WriteOnly);
    }
    ComPortMap map() const {
        return ComPortMap::FromSystem(root.path() + "/sys", root.path() + "/dev");
    }
};

} // namespace

class TestFindDialog : public QObject {
    Q_OBJECT

    template <class T = QWidget> static T* get(const TFindFrm& frm, const char* name) {
        return FindControl<T>(&frm, name);
    }
    static QListWidget* list(const TFindFrm& frm, const char* name) {
        return get<QListWidget>(frm, name);
    }
    static void click(const TFindFrm& frm, const char* name) {
        QTest::mouseClick(get<QPushButton>(frm, name), Qt::LeftButton);
    }

private slots:
    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessible");
        const std::pair<const char*, const char*> controls[] = {
            {"PortLst", "Serial devices"}, {"ScanBtn", "Scan"},
            {"ScanBar", "Scan progress"},  {"ScanLbl", "Scan status"},
            {"AnswerList", "Answers"},     {"UseBtn", "Use"},
            {"CancelBtn", "Cancel"},       {"AddNetBtn", "Add Network Port..."},
        };
        for (const auto& [name, accessible] : controls)
            QTest::newRow(name) << QString(name) << QString(accessible);
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, accessible);
        TFindFrm frm(ComPortMap{});
        QCOMPARE(frm.objectName(), QString("FindFrm"));
        QCOMPARE(frm.windowTitle(), QString("Find Controller"));
        auto* control = frm.findChild<QWidget*>(name);
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(control->accessibleName(), accessible);
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            QCOMPARE(button->text(), accessible);
    }

    // Tab walks the dialog top to bottom; Space checks and unchecks a port.
    void keyboard() {
        TFindFrm frm(ComPortMap(QStringList{"/dev/ttyUSB7"}));
        frm.show();
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        get(frm, "PortLst")->setFocus();
        QStringList walked;
        for (int i = 0; i < 5; ++i) {
            walked << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // Use stays disabled until an answer is chosen, so Tab passes it by.
        QCOMPARE(walked,
                 (QStringList{"PortLst", "AddNetBtn", "ScanBtn", "AnswerList", "CancelBtn"}));
        get(frm, "PortLst")->setFocus();
        QCOMPARE(Checks(list(frm, "PortLst")), QList<bool>{true});
        QTest::keyClick(get(frm, "PortLst"), Qt::Key_Space);
        QCOMPARE(Checks(list(frm, "PortLst")), QList<bool>{false});
    }

    // The list names each device as the Com Port label does; USB adapters and mapped devices
    // are checked, built-in ports not. Plugging in and pulling out while the dialog is open
    // changes the list within about a second, and a port keeps its check mark.
    void portsFollowPlugging() {
        FakeMachine machine;
        machine.plug("ttyS0", true);
        machine.plug("ttyUSB0");
        ComPortMap ports = machine.map();
        ports.setOverride(9, "/tmp/qn520-line");
        TFindFrm frm(ports);
        auto* portLst = list(frm, "PortLst");
        const QString dev = machine.dev();
        QCOMPARE(Texts(portLst),
                 (QStringList{"COM1 = " + dev + "ttyUSB0", "COM2 = " + dev + "ttyS0",
                              "COM9 = /tmp/qn520-line"}));
        QCOMPARE(Checks(portLst), (QList<bool>{true, false, true}));
        portLst->item(1)->setCheckState(Qt::Checked);

        machine.plug("ttyUSB1");
        QTRY_COMPARE_WITH_TIMEOUT(portLst->count(), 4, 5000);
        QCOMPARE(Texts(portLst),
                 (QStringList{"COM1 = " + dev + "ttyUSB0", "COM2 = " + dev + "ttyUSB1",
                              "COM3 = " + dev + "ttyS0", "COM9 = /tmp/qn520-line"}));
        QCOMPARE(Checks(portLst), (QList<bool>{true, true, true, true}));
        QVERIFY(QFile::remove(dev + "ttyUSB0"));
        QTRY_COMPARE_WITH_TIMEOUT(portLst->count(), 3, 5000);
        QCOMPARE(Texts(portLst).constFirst(), "COM1 = " + dev + "ttyUSB1");
    }

    // Scan: every checked port in turn, each answer listed as "COM n (device): station s",
    // the unchecked port left alone; Use takes the chosen answer.
    void scanAndUse() {
        SimProcess station3({"--station", "3"}), station12({"--station", "12"}),
            silent({"--silent"});
        ComPortMap ports;
        ports.setOverride(1, station3.path());
        ports.setOverride(2, silent.path());
        ports.setOverride(3, station12.path());
        TFindFrm frm(ports);
        frm.setStationWaitMs(kTestWaitMs);
        frm.show();
        list(frm, "PortLst")->item(1)->setCheckState(Qt::Unchecked);
        QVERIFY(!get(frm, "UseBtn")->isEnabled());
        QSignalSpy finished(&frm, &TFindFrm::scanFinished);

        click(frm, "ScanBtn");
        QVERIFY(frm.isScanning());
        QVERIFY(!get(frm, "ScanBtn")->isEnabled());
        QVERIFY(!get(frm, "PortLst")->isEnabled());
        QVERIFY(finished.wait(20000));
        QCOMPARE(Texts(list(frm, "AnswerList")),
                 (QStringList{"COM1 (" + station3.path() + "): station 3",
                              "COM3 (" + station12.path() + "): station 12"}));
        QCOMPARE(get<QProgressBar>(frm, "ScanBar")->value(), 30);
        QCOMPARE(get<QProgressBar>(frm, "ScanBar")->maximum(), 30);
        QCOMPARE(get<QLabel>(frm, "ScanLbl")->text(),
                 QString("Found 2 controllers. Choose one and press Use."));
        QVERIFY(get(frm, "ScanBtn")->isEnabled());
        // The unchecked line was never addressed.
        QVERIFY2(!silent.log().contains("not answered"), qPrintable(silent.log()));

        // The first answer is chosen already; the second is taken.
        QVERIFY(get(frm, "UseBtn")->isEnabled());
        list(frm, "AnswerList")->setCurrentRow(1);
        click(frm, "UseBtn");
        QCOMPARE(frm.result(), int(QDialog::Accepted));
        QVERIFY(frm.choice());
        QCOMPARE(frm.choice()->comNumber, 3);
        QCOMPARE(frm.choice()->station, 12);
    }

    // A device that is gone since the scan is refused by Use: its old COM number may stand
    // for another device by now.
    void useRefusesAGoneDevice() {
        auto station2 = std::make_unique<SimProcess>(QStringList{"--station", "2"});
        const QString path = station2->path();
        ComPortMap ports;
        ports.setOverride(1, path);
        TFindFrm frm(ports);
        frm.setStationWaitMs(kTestWaitMs);
        frm.show();
        QSignalSpy finished(&frm, &TFindFrm::scanFinished);
        click(frm, "ScanBtn");
        QVERIFY(finished.wait(20000));
        QCOMPARE(Texts(list(frm, "AnswerList")), QStringList{"COM1 (" + path + "): station 2"});
        station2.reset(); // the line is gone
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(path), 20000);
        click(frm, "UseBtn");
        QVERIFY(!frm.choice());
        QVERIFY(frm.isVisible());
        QCOMPARE(get<QLabel>(frm, "ScanLbl")->text(),
                 "COM1 (" + path + ") is no longer there. Plug it in again and scan again.");
    }

    // "Add Network Port..." asks for host, port and kind; the address goes under the first
    // free COM number, checked, and a wrong entry is explained in the small dialog.
    void addNetworkPort_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("kind");       // row of the kind box: 0 RFC 2217, 1 raw
        QTest::addColumn<QString>("listed"); // empty: refused
        QTest::newRow("rfc2217") << "10.0.0.7"
                                 << "4001" << 0 << "COM2 = rfc2217://10.0.0.7:4001";
        QTest::newRow("raw IPv6") << "::1"
                                  << "4002" << 1 << "COM2 = tcp://[::1]:4002";
        QTest::newRow("no port") << "10.0.0.7"
                                 << "" << 0 << "";
    }
    void addNetworkPort() {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(int, kind);
        QFETCH(QString, listed);
        ComPortMap ports;
        ports.setOverride(1, "/tmp/qn520-line");
        TFindFrm frm(ports);
        frm.show();
        QString explained;
        ModalDriver driver([&](QDialog* ask) {
            FindControl<QLineEdit>(ask, "HostTxt")->setText(host);
            FindControl<QLineEdit>(ask, "NetPortTxt")->setText(port);
            FindControl<QComboBox>(ask, "NetModeCb")->setCurrentIndex(kind);
            ask->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            explained = FindControl<QLabel>(ask, "NetLbl")->text();
        });
        click(frm, "AddNetBtn");
        QVERIFY(driver.ran());
        QCOMPARE(driver.title(), QString("Add Network Port"));
        auto* portLst = list(frm, "PortLst");
        if (listed.isEmpty()) {
            QCOMPARE(portLst->count(), 1);
            QVERIFY2(explained.contains("no port"), qPrintable(explained));
            return;
        }
        QCOMPARE(Texts(portLst), (QStringList{"COM1 = /tmp/qn520-line", listed}));
        QCOMPARE(Checks(portLst), (QList<bool>{true, true}));
        QCOMPARE(frm.ports().device(2), listed.mid(7));
    }

    // Use during a scan stops it and takes the answer as soon as the port is closed.
    void useDuringScan() {
        SimProcess station2({"--station", "2"});
        ComPortMap ports(QStringList{station2.path()});
        TFindFrm frm(ports); // the real wait: 13 silent stations would take over 3 s
        frm.show();
        click(frm, "ScanBtn");
        QTRY_COMPARE_WITH_TIMEOUT(list(frm, "AnswerList")->count(), 1, 5000);
        QElapsedTimer clock;
        clock.start();
        click(frm, "UseBtn");
        QTRY_VERIFY_WITH_TIMEOUT(!frm.isVisible(), 2000);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(frm.result(), int(QDialog::Accepted));
        QCOMPARE(frm.choice()->comNumber, 1);
        QCOMPARE(frm.choice()->station, 2);
    }

    // A port that cannot be opened is listed with the reason the transfers give, and cannot
    // be used.
    void unopenablePortListed() {
        ComPortMap ports;
        ports.setOverride(5, "/tmp/qn520-no-such-device");
        TFindFrm frm(ports);
        frm.setStationWaitMs(kTestWaitMs);
        frm.show();
        QSignalSpy finished(&frm, &TFindFrm::scanFinished);
        click(frm, "ScanBtn");
        QVERIFY(finished.wait(5000));
        auto* answers = list(frm, "AnswerList");
        QCOMPARE(answers->count(), 1);
        QVERIFY2(answers->item(0)->text().startsWith(
                     "COM5 (/tmp/qn520-no-such-device): Cannot open serial port: Error 2 No such "
                     "file or directory COM5 stands for /tmp/qn520-no-such-device, which does "
                     "not exist."),
                 qPrintable(answers->item(0)->text()));
        answers->setCurrentRow(0);
        QVERIFY(!get(frm, "UseBtn")->isEnabled());
        QVERIFY(get<QLabel>(frm, "ScanLbl")->text().contains("could not be scanned"));
    }

    // Cancel stops a scan at once and keeps the dialog open; Cancel again, or Esc, closes it
    // without a choice. Nothing checked: nothing to scan, and the dialog says so.
    void cancel() {
        SimProcess silent({"--silent"});
        TFindFrm frm(ComPortMap(QStringList{silent.path()}));
        frm.setStationWaitMs(5000);
        frm.show();
        QSignalSpy finished(&frm, &TFindFrm::scanFinished);
        click(frm, "ScanBtn");
        QVERIFY(silent.waitForLog("not answered", 5000));
        QElapsedTimer clock;
        clock.start();
        click(frm, "CancelBtn");
        QVERIFY(finished.wait(2000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(frm.isVisible());
        QCOMPARE(get<QLabel>(frm, "ScanLbl")->text(),
                 QString("Scan stopped; 0 controllers found so far."));

        list(frm, "PortLst")->item(0)->setCheckState(Qt::Unchecked);
        click(frm, "ScanBtn");
        QVERIFY(!frm.isScanning());
        QCOMPARE(get<QLabel>(frm, "ScanLbl")->text(), QString("Check at least one port to scan."));

        QTest::keyClick(&frm, Qt::Key_Escape);
        QVERIFY(!frm.isVisible());
        QCOMPARE(frm.result(), int(QDialog::Rejected));
        QVERIFY(!frm.choice());
    }
};

QTEST_MAIN(TestFindDialog)
#include "test_finddialog.moc"
