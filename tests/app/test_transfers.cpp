// The window's transfers as the technician drives them, over a pseudo-terminal with a
// scripted controller: Cancel and Esc, the worker's errors, and COM numbers that follow an
// adapter plugged in while the tool runs.
#include "FindControl.h"
#include "LinkTestSupport.h"
#include "ModalDriver.h"
#include "app/QN520Main.h"
#include "app/StatusTexts.h"
#include "app/TransferRunner.h"
#include "doc/SiteDocument.h"
#include "link/LoadFromDevice.h"
#include "ui/DevicePage.h"
#include "ui/FileDialogs.h"
#include "ui/Messages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace qn520;
using namespace qn520::test;

namespace {

// Keeps every report with the thread it arrived on.
class ThreadCheckingObserver : public TransferObserver {
public:
    QStringList statuses;
    bool offThread = false;
    void status(const QString& text) override {
        statuses.append(text);
        offThread = offThread || QThread::currentThread() != qApp->thread();
    }
};

// A controller's upload up to its records, after its ACK to "QNS": version 1.2, fault window
// 7 hours, the zone lamps, their names and the byte after them.
QByteArray UploadHead(const QByteArray& general = "0102"
                                                  "0705"
                                                  "20000630"
                                                  "0012345"
                                                  "0000000"
                                                  "001002003004005006007008"
                                                  "\r") {
    return general + QByteArray("North").leftJustified(16 * 8, ' ') + "\r";
}

QByteArray Record(int index, const char* text) {
    DeviceSlot slot;
    slot.deviceId = 1000 + index;
    StoreField(slot.text, text);
    return EncodeDeviceRecord(index, slot);
}

} // namespace

Q_DECLARE_METATYPE(QList<ScriptedPeer::Step>)

class TestTransfers : public QObject {
    Q_OBJECT
    QStringList messages_;

    // Shows the window with COM1 standing for the peer's line.
    static void ShowOnPeer(TQN520Frm& frm, const ScriptedPeer& peer, ReadTimeouts timeouts) {
        ComPortMap ports;
        ports.setOverride(1, peer.slavePath());
        frm.SetComPortMap(ports);
        frm.SetLinkTiming(timeouts, 0);
        frm.show();
    }

    QString status(TQN520Frm& frm) {
        return FindControl<QStatusBar>(&frm, "StatusBar1")->currentMessage();
    }

private slots:
    void init() {
        messages_.clear();
        SetMessageHook([this](MessageKind, const QString& text) { messages_.append(text); });
    }
    void cleanup() { SetMessageHook({}); }

    // An error that escapes the transfer code ends the transfer with its message; the
    // reports before it arrive in order on the GUI thread, and the port it had open is closed.
    void workerErrorEndsTheTransfer() {
        ScriptedPeer peer;
        TransferRunner runner;
        ThreadCheckingObserver observer;
        QSignalSpy finished(&runner, &TransferRunner::finished);
        runner.Start(
            [&](TransferObserver& report, std::stop_token) -> TransferOutcome {
                auto port = PosixSerialPort::Open(peer.slavePath());
                report.status("opened");
                report.status(peer.toolHoldsSlave() ? "held" : "not held");
                throw std::runtime_error("record table corrupt");
            },
            observer);
        QVERIFY(runner.IsRunning());
        QVERIFY(finished.wait(5000));
        QVERIFY(!runner.IsRunning());
        QCOMPARE(observer.statuses, (QStringList{"opened", "held"}));
        QVERIFY(!observer.offThread);
        const auto outcome = finished.at(0).at(0).value<TransferOutcome>();
        QVERIFY(!outcome.completed);
        QCOMPARE(outcome.messageKind, OutcomeMessage::Error);
        QVERIFY2(outcome.message.contains("record table corrupt"), qPrintable(outcome.message));
        QVERIFY(!peer.toolHoldsSlave());
    }

    // Esc during a transfer is Cancel: the load waiting for a silent controller ends at once,
    // and the window stays. Cancel takes the focus, so the keyboard reaches it.
    void escapeCancelsARunningLoad() {
        ScriptedPeer peer;
        peer.start({ScriptedPeer::expect("\x7B"), ScriptedPeer::silence(500)});
        TQN520Frm frm;
        ShowOnPeer(frm, peer, {100, 15000});
        QVERIFY(QTest::qWaitForWindowActive(&frm));
        QSignalSpy finished(&frm, &TQN520Frm::TransferFinished);
        QTest::mouseClick(FindControl<QPushButton>(&frm, "LoadBtn"), Qt::LeftButton);
        QVERIFY(frm.isBusy());
        auto* cancel = FindControl<QPushButton>(&frm, "CancelBtn");
        QVERIFY(cancel->isVisible());
        QCOMPARE(QApplication::focusWidget(), cancel);
        QTRY_COMPARE(status(frm), QStringLiteral("Trying to Connect to Station 1"));
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(&frm, Qt::Key_Escape);
        QVERIFY(finished.wait(3000));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(status(frm), QStringLiteral("Load cancelled"));
        QVERIFY(frm.isVisible());
        QVERIFY(messages_.isEmpty());
        QVERIFY(PortIsFree(peer));
    }

    // COM numbers are looked up again before each transfer: after "Plug in the adapter and
    // try again", plugging it in and retrying reaches it without a restart, and the label
    // beside the Com Port field follows.
    void pluggedAdapterIsFoundOnRetry() {
        QTemporaryDir root;
        QDir(root.path()).mkpath("sys/class/tty");
        QDir(root.path()).mkpath("dev");
        ScriptedPeer peer;
        peer.start({ScriptedPeer::expect("\x7B"), ScriptedPeer::send("01x\r"),
                    ScriptedPeer::expect("QNS\r"), ScriptedPeer::silence(300)});
        TQN520Frm frm;
        frm.SetComPortMap(ComPortMap::FromSystem(root.path() + "/sys", root.path() + "/dev"));
        frm.SetLinkTiming({100, 200}, 0);
        auto* label = FindControl<QLabel>(&frm, "ComDevLbl");
        QCOMPARE(label->text(), QStringLiteral("COM1: no serial device"));
        QSignalSpy finished(&frm, &TQN520Frm::TransferFinished);

        frm.LoadBtnClick();
        QVERIFY(finished.wait(3000));
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_[0].contains("Plug in the adapter and try again"),
                 qPrintable(messages_[0]));

        // The adapter appears: its class entry and its node, which leads to the peer's line.
        QDir(root.path()).mkpath("sys/class/tty/ttyUSB0");
        QVERIFY(QFile::link(peer.slavePath(), root.path() + "/dev/ttyUSB0"));
        frm.LoadBtnClick();
        QCOMPARE(label->text(), "COM1 = " + root.path() + "/dev/ttyUSB0");
        QVERIFY(finished.wait(3000));
        QCOMPARE(status(frm), QStringLiteral("Error getting ack to QNS command"));
        QCOMPARE(messages_.size(), 1);
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
    }

    // A load whose bytes came out of step or garbled leaves the window as it was: table,
    // zone lamps, General page and Device Data page, with no step to undo and nothing marked
    // changed; the status says what happened and the hint what to do.
    void garbledLoadKeepsTheWindow_data() {
        using Script = QList<ScriptedPeer::Step>;
        QTest::addColumn<Script>("upload");
        QTest::addColumn<QString>("lastStatus");
        const Script head{ScriptedPeer::expect("QNS\r"), ScriptedPeer::send(Ack()),
                          ScriptedPeer::send(UploadHead()), ScriptedPeer::expect(Ack())};
        const Script two{ScriptedPeer::send(Record(2, "Two")), ScriptedPeer::expect(Ack()),
                         ScriptedPeer::send(Record(5, "Five")), ScriptedPeer::expect(Ack())};
        QTest::newRow("a record a byte ahead after two")
            << head + two + Script{ScriptedPeer::send("x" + Record(9, "Nine").left(56))}
            << "Version 1.2 Error Receiving Device Data";
        QTest::newRow("index 813 after two")
            << head + two + Script{ScriptedPeer::send("7{3" + Record(9, "Nine").mid(3))}
            << "Version 1.2 Error Receiving Device Data";
        QTest::newRow("noise in the general data")
            << Script{ScriptedPeer::expect("QNS\r"), ScriptedPeer::send(Ack()),
                      ScriptedPeer::send(UploadHead().replace(5, 1, "\xFF"))}
            << "Error getting general data";
    }
    void garbledLoadKeepsTheWindow() {
        QFETCH(QList<ScriptedPeer::Step>, upload);
        QFETCH(QString, lastStatus);
        ScriptedPeer peer;
        peer.start(HandshakeSteps() + upload, 1000);
        TQN520Frm frm;
        ShowOnPeer(frm, peer, {100, 300});
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        frm.deviceTable()[2].deviceId = 77;
        StoreField(frm.deviceTable()[2].text, "Kept");
        frm.devicePage().DevIdxTxtChange(); // the page keeps its slot in its own form first
        const Configuration before{frm.ReadSiteSettings(), frm.zoneLampList(), frm.deviceTable()};
        const QString pageText = FindControl<QLineEdit>(&frm, "DevTextTxt")->text();
        QSignalSpy finished(&frm, &TQN520Frm::TransferFinished);
        FindControl<QPushButton>(&frm, "LoadBtn")->click();
        QVERIFY(finished.wait(5000));
        QCOMPARE(status(frm), lastStatus);
        QCOMPARE(FindControl<QLabel>(&frm, "StatusHintLbl")->toolTip(), RejectedLoadHint());
        for (int n = 0; n < DeviceTable::size(); ++n)
            QVERIFY2(frm.deviceTable()[n] == before.devices[n], qPrintable(QString::number(n)));
        QCOMPARE(frm.zoneLampList(), before.zones);
        QCOMPARE(SiteDocument::WithoutClock(frm.ReadSiteSettings()),
                 SiteDocument::WithoutClock(before.settings));
        QCOMPARE(FindControl<QLineEdit>(&frm, "DevTextTxt")->text(), pageText);
        QVERIFY(!frm.document().canUndo());
        QVERIFY(!frm.document().isModified());
        QVERIFY(messages_.isEmpty());
        QVERIFY(peer.finish());
    }

    // A load that breaks off keeps what arrived, and says so: one message tells how far it
    // came, what of the window is now the controller's and that Undo takes it back. The load
    // is one step: Undo gives back the window as it was, Redo the load again. As long as the
    // window holds what the load left, a save or a send asks first; after another edit not.
    void brokenOffLoadIsMadePlain_data() {
        using Script = QList<ScriptedPeer::Step>;
        QTest::addColumn<Script>("breakOff");
        const QByteArray nine = Record(9, "Nine");
        QTest::newRow("a record cut short")
            << Script{ScriptedPeer::send(nine.left(30)), ScriptedPeer::silence(400)};
        QTest::newRow("a pause inside a record")
            << Script{ScriptedPeer::send(nine.left(30)), ScriptedPeer::pause(250),
                      ScriptedPeer::send(nine.mid(30)), ScriptedPeer::silence(300)};
        QTest::newRow("the controller silent") << Script{ScriptedPeer::silence(400)};
    }
    void brokenOffLoadIsMadePlain() {
        QFETCH(QList<ScriptedPeer::Step>, breakOff);
        ScriptedPeer peer;
        peer.start(HandshakeSteps() +
                       QList<ScriptedPeer::Step>{
                           ScriptedPeer::expect("QNS\r"), ScriptedPeer::send(Ack()),
                           ScriptedPeer::send(UploadHead()), ScriptedPeer::expect(Ack()),
                           ScriptedPeer::send(Record(2, "Two")), ScriptedPeer::expect(Ack()),
                           ScriptedPeer::send(Record(5, "Five")), ScriptedPeer::expect(Ack())} +
                       breakOff,
                   1000);
        TQN520Frm frm;
        ShowOnPeer(frm, peer, {100, 300});
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        frm.deviceTable()[2].deviceId = 77;
        frm.deviceTable()[9].deviceId = 99;
        StoreField(frm.deviceTable()[9].text, "Old nine");
        frm.devicePage().DevIdxTxtChange();
        const Configuration before{frm.ReadSiteSettings(), frm.zoneLampList(), frm.deviceTable()};
        QSignalSpy finished(&frm, &TQN520Frm::TransferFinished);
        FindControl<QPushButton>(&frm, "LoadBtn")->click();
        QVERIFY(finished.wait(5000));
        QVERIFY(peer.finish());
        QCOMPARE(status(frm), QStringLiteral("Version 1.2 Error Receiving Device Data"));
        QCOMPARE(messages_,
                 QStringList{"The load broke off after 2 devices (the last in slot 5). The General "
                             "page, the zone lamps and those 2 devices are now the controller's; "
                             "every other slot holds what it held before the load.\n\nUndo takes "
                             "the whole load back."});

        // What arrived is the controller's, the rest as it was.
        const Configuration mix{frm.ReadSiteSettings(), frm.zoneLampList(), frm.deviceTable()};
        QCOMPARE(mix.devices[2].deviceId, 1002);
        QCOMPARE(mix.devices[5].deviceId, 1005);
        QVERIFY(mix.devices[9] == before.devices[9]);
        QCOMPARE(mix.settings.faultHours, 7);
        QCOMPARE(mix.zones.at(0), QStringLiteral("North=001"));
        QCOMPARE(frm.document().undoText(), QStringLiteral("Load from QN520"));

        // Save and Send ask, and answered No do nothing.
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        int dialogs = 0;
        SetFileDialogHook([&](const FileDialogRequest&) {
            ++dialogs;
            return path;
        });
        QStringList questions;
        SetAnswerHook([&](const QString& question) {
            questions << question;
            return false;
        });
        messages_.clear();
        FindControl<QPushButton>(&frm, "FileSaveBtn")->click();
        FindControl<QPushButton>(&frm, "SendBtn")->click();
        // Save in the question before the changes would be lost is a save too.
        SetSaveAnswerHook([](const QString&) { return SaveAnswer::Save; });
        FindControl<QPushButton>(&frm, "FileLoadBtn")->click();
        SetSaveAnswerHook({});
        QCOMPARE(questions, (QStringList{SaveBrokenLoadQuestion(), SendBrokenLoadQuestion(),
                                         SaveBrokenLoadQuestion()}));
        QVERIFY(questions[0].endsWith("Save it anyway?"));
        QCOMPARE(dialogs, 0);
        QVERIFY(!QFile::exists(path));
        QVERIFY(!frm.isBusy());
        QCOMPARE(status(frm), QStringLiteral("Version 1.2 Error Receiving Device Data"));

        // Undo takes the whole load back; Redo brings it again, and the question with it.
        frm.UndoClick();
        QVERIFY(frm.deviceTable() == before.devices);
        QCOMPARE(frm.zoneLampList(), before.zones);
        QCOMPARE(SiteDocument::WithoutClock(frm.ReadSiteSettings()),
                 SiteDocument::WithoutClock(before.settings));
        QVERIFY(!frm.document().isModified());
        QVERIFY(!frm.document().canUndo());
        frm.RedoClick();
        QVERIFY(frm.deviceTable() == mix.devices);
        questions.clear();
        SetAnswerHook([&](const QString& question) {
            questions << question;
            return true;
        });
        FindControl<QPushButton>(&frm, "FileSaveBtn")->click();
        QCOMPARE(questions, QStringList{SaveBrokenLoadQuestion()});
        QCOMPARE(dialogs, 1);
        QVERIFY(QFile::exists(path));

        // Another edit: the window holds the technician's configuration now.
        questions.clear();
        FindControl<QLineEdit>(&frm, "FaultTxt")->setText("9");
        QCOMPARE(frm.document().undoText(), QStringLiteral("Edit General"));
        FindControl<QPushButton>(&frm, "FileSaveBtn")->click();
        QCOMPARE(questions, QStringList());
        QCOMPARE(dialogs, 2);
        SetFileDialogHook({});
        SetAnswerHook({});
    }

    // The question's default is No: Enter keeps the file unwritten.
    void brokenOffSaveDefaultsToNo() {
        ScriptedPeer peer;
        peer.start(HandshakeSteps() + QList<ScriptedPeer::Step>{ScriptedPeer::expect("QNS\r"),
                                                                ScriptedPeer::send(Ack()),
                                                                ScriptedPeer::send(UploadHead()),
                                                                ScriptedPeer::expect(Ack()),
                                                                ScriptedPeer::silence(400)},
                   1000);
        SetMessageHook({});
        TQN520Frm frm;
        ShowOnPeer(frm, peer, {100, 300});
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        QSignalSpy finished(&frm, &TQN520Frm::TransferFinished);
        QString told;
        {
            ModalDriver driver([&](QDialog* box) {
                told = qobject_cast<QMessageBox*>(box)->text();
                QTest::keyClick(box, Qt::Key_Return);
            });
            FindControl<QPushButton>(&frm, "LoadBtn")->click();
            QVERIFY(finished.wait(5000));
            QTRY_VERIFY(driver.ran());
        }
        QVERIFY(peer.finish());
        QCOMPARE(told, QStringLiteral("The load broke off before the first device. The General "
                                      "page and the zone lamps are now the controller's; every "
                                      "device slot holds what it held before the load.\n\nUndo "
                                      "takes the whole load back."));
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        SetFileDialogHook([&](const FileDialogRequest&) { return path; });
        QString asked;
        bool noIsDefault = false;
        ModalDriver driver([&](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            asked = box->text();
            noIsDefault = box->defaultButton() == box->button(QMessageBox::No);
            QTest::keyClick(box, Qt::Key_Return);
        });
        FindControl<QPushButton>(&frm, "FileSaveBtn")->click();
        QVERIFY(driver.ran());
        QCOMPARE(asked, SaveBrokenLoadQuestion());
        QVERIFY(noIsDefault);
        QVERIFY(!QFile::exists(path));
        SetFileDialogHook({});
    }

    // A station that does not answer: the status keeps its text, and beside it a hint names
    // the device COM1 stands for and what to check. The next status clears it.
    void noAnswerHint_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("load") << "LoadBtn";
        QTest::newRow("send") << "SendBtn";
    }
    void noAnswerHint() {
        QFETCH(QString, button);
        ScriptedPeer peer;
        peer.start({ScriptedPeer::expect("\x7B"), ScriptedPeer::expect("\x7B")});
        TQN520Frm frm;
        ShowOnPeer(frm, peer, {100, 200});
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        QSignalSpy finished(&frm, &TQN520Frm::TransferFinished);
        FindControl<QPushButton>(&frm, button.toLatin1().constData())->click();
        QVERIFY(finished.wait(5000));
        QCOMPARE(status(frm), QStringLiteral("Error connecting to Station 1"));
        auto* hint = FindControl<QLabel>(&frm, "StatusHintLbl");
        QVERIFY(hint->isVisible());
        const QString text = "COM1 = " + peer.slavePath() +
                             ". Check the cable, station number 1 and the controller's power.";
        QCOMPARE(hint->toolTip(), text);
        QCOMPARE(hint->accessibleName(), text);
        // The hint stands beside the message and leaves it its room, in a wide window and in
        // a narrow one, where it shows what fits.
        auto* bar = FindControl<QStatusBar>(&frm, "StatusBar1");
        for (const int width : {1200, 636, 400}) {
            frm.resize(width, frm.height());
            QTRY_COMPARE(bar->width(), frm.width());
            QTRY_VERIFY2(hint->geometry().left() - 2 >=
                             6 + bar->fontMetrics().horizontalAdvance(status(frm)),
                         qPrintable(QString::number(width)));
            QVERIFY(hint->geometry().right() < bar->width());
            QVERIFY(hint->text() == text || hint->text().endsWith(QChar(0x2026)));
            QVERIFY(text.startsWith(hint->text().chopped(1)));
        }
        QVERIFY(messages_.isEmpty());
        frm.SetStatus("Trying again");
        QVERIFY(hint->isHidden());
        QVERIFY(peer.finish());
    }
};

QTEST_MAIN(TestTransfers)
#include "test_transfers.moc"
