// The whole tool: the real main window, offscreen, driven through its buttons, against the
// real controller simulator on a pseudo-terminal that COM1 stands for.
#include "SimHarness.h"
#include "ToolWindow.h"

#include "SimConfiguration.h"
#include "app/QN520Main.h"
#include "config/ConfigFile.h"
#include "doc/SiteDocument.h"
#include "link/PosixSerialPort.h"
#include "model/CodePage.h"
#include "model/ConfigCompare.h"
#include "ui/DevicePage.h"
#include "ui/FileDialogs.h"
#include "ui/Messages.h"
#include "ui/RadioGroup.h"
#include "ui/Zone.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace qn520;
using qn520::sim::SampleSite;
using qn520::sim::SimConfiguration;
using qn520::simtest::kTransferWaitMs;
using qn520::simtest::SimProcess;
using qn520::simtest::Tool;

namespace {

bool SameSlot(const DeviceSlot& a, const DeviceSlot& b) {
    return a.deviceId == b.deviceId && a.outputFlags == b.outputFlags &&
           a.deviceFlags == b.deviceFlags && a.domeId == b.domeId && a.zoneMask == b.zoneMask &&
           FieldValue(a.text) == FieldValue(b.text) &&
           FieldValue(a.capcode) == FieldValue(b.capcode);
}

// The record number N of a status text prefix + N ("Data Sent for Device 3"), -1 for
// another text. The window shows the records' texts a few times a second: it may pass over
// some.
int RecordShown(const QString& status, const QString& prefix) {
    bool number = false;
    const int n = status.startsWith(prefix) ? status.mid(prefix.size()).toInt(&number) : -1;
    return number ? n : -1;
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

    QList<QString> messages_;

private slots:
    void init() {
        messages_.clear();
        SetMessageHook([this](MessageKind, const QString& text) { messages_.append(text); });
        // Loading over values the test has set throws them away.
        SetSaveAnswerHook([](const QString&) { return SaveAnswer::Discard; });
    }
    void cleanup() {
        SetMessageHook({});
        SetSaveAnswerHook({});
        SetFileDialogHook({});
    }

    void loadShowsTheSampleSiteOnBothPages() {
        SimProcess sim({});
        Tool tool(sim.path());
        tool.transfer("LoadBtn");
        QCOMPARE(tool.status(), QStringLiteral("Version 1.2 Done Receiving Data"));
        QVERIFY(messages_.isEmpty());

        const SimConfiguration site = SampleSite();
        for (int i = 0; i < DeviceTable::size(); ++i)
            QVERIFY2(tool.frm.deviceTable()[i] == site.devices[i], qPrintable(QString::number(i)));
        QCOMPARE(tool.frm.zoneLampList(), site.zones);

        // General page.
        QCOMPARE(tool.edit("FaultTxt")->text(), QStringLiteral("4"));
        QCOMPARE(tool.edit("MomTxt")->text(), QStringLiteral("10"));
        QCOMPARE(tool.edit("EgArmHTxt")->text(), QStringLiteral("10"));
        QCOMPARE(tool.edit("EgArmMTxt")->text(), QStringLiteral("30"));
        QCOMPARE(tool.get<RadioGroup>("EgArmAM")->itemIndex(), kItemPM);
        QCOMPARE(tool.edit("EgDArmHTxt")->text(), QStringLiteral("6"));
        QCOMPARE(tool.edit("EgDArmMTxt")->text(), QStringLiteral("15"));
        QCOMPARE(tool.get<RadioGroup>("EgDArmAM")->itemIndex(), kItemAM);
        QCOMPARE(tool.edit("Lev1CapTxt")->text(), QStringLiteral("0012345"));
        QCOMPARE(tool.edit("Lev2CapTxt")->text(), QStringLiteral("7654321"));

        // Device Data page: the slot at the Device Index, and the zone lamps by name.
        auto* zoneList = tool.get<QListWidget>("ZoneLst");
        QCOMPARE(zoneList->count(), 8);
        QCOMPARE(zoneList->item(4)->text(), QStringLiteral("Lobby=105"));
        tool.showIndex(44);
        QCOMPARE(tool.edit("DevIDTxt")->text(), QString::number(3 * 65536 + 4));
        QCOMPARE(tool.edit("DevTextTxt")->text(), QStringLiteral("Caf\u00e9 Entrance"));
        QCOMPARE(tool.edit("CapTxt")->text(), QStringLiteral("5000004"));
        QCOMPARE(zoneList->item(4)->checkState(), Qt::Unchecked);
        QCOMPARE(zoneList->item(7)->checkState(), Qt::Checked); // Exits
    }

    void anEditIsSentAndTheControllerHoldsIt() {
        QTemporaryDir dir;
        const QString saved = dir.filePath("controller.ini");
        SimProcess sim({"--save", saved});
        Tool tool(sim.path());
        tool.transfer("LoadBtn");

        tool.showIndex(42);
        tool.edit("DevTextTxt")->setText(QStringLiteral("East Exit (edited)"));
        tool.edit("DevIDTxt")->setText(QStringLiteral("123456"));
        tool.edit("Lev1CapTxt")->setText(QStringLiteral("1111111"));
        tool.transfer("SendBtn"); // the edit is still on the page, uncommitted
        QCOMPARE(tool.status(), QStringLiteral("Done Sending all Data"));
        QVERIFY2(sim.waitForLog("configuration written to " + saved), qPrintable(sim.log()));

        SimConfiguration held = SimConfiguration::Blank();
        QVERIFY(LoadConfiguration(saved, held.settings, held.zones, held.devices,
                                  TimeNotation::FromSystem()));
        QCOMPARE(held.devices[42].deviceId, 123456);
        QCOMPARE(FromAnsi(FieldValue(held.devices[42].text)), QStringLiteral("East Exit (edited)"));
        QCOMPARE(held.settings.level1Capcode, QStringLiteral("1111111"));
        QCOMPARE(held.zones, SampleSite().zones);
        for (int i = 0; i < DeviceTable::size(); ++i)
            if (i != 42)
                QCOMPARE(held.devices[i].deviceId, tool.frm.deviceTable()[i].deviceId);
    }

    // A slot shown on the Device Data page and left without an edit goes to the controller as
    // it came, also in a form the page cannot show (three type bits, a Dome Light ID of 0).
    void aShownSlotIsSentAsItCame() {
        QTemporaryDir dir;
        SimConfiguration site = SampleSite();
        site.devices[4].deviceId = 404;
        site.devices[4].deviceFlags = 79;
        site.devices[4].domeId = 0;
        const QString start = dir.filePath("start.ini");
        QVERIFY(SaveConfiguration(start, site.settings, site.zones, site.devices,
                                  TimeNotation::FromSystem()));
        const QString saved = dir.filePath("controller.ini");
        SimProcess sim({"--config", start, "--save", saved});
        Tool tool(sim.path());
        tool.transfer("LoadBtn");
        tool.get<QTabWidget>("PageControl1")->setCurrentWidget(tool.get("DevicePage"));
        tool.showIndex(4);
        QCOMPARE(tool.edit("DomeIDTxt")->text(), QStringLiteral("1"));
        tool.showIndex(5);
        tool.showIndex(4);
        QCOMPARE(tool.frm.document().undoText(), QStringLiteral("Load from QN520"));
        tool.transfer("SendBtn");
        QVERIFY2(sim.waitForLog("configuration written to " + saved), qPrintable(sim.log()));
        SimConfiguration held = SimConfiguration::Blank();
        QVERIFY(LoadConfiguration(saved, held.settings, held.zones, held.devices,
                                  TimeNotation::FromSystem()));
        QCOMPARE(int(held.devices[4].deviceFlags), 79);
        QCOMPARE(int(held.devices[4].domeId), 0);
        QVERIFY(SameSlot(held.devices[4], site.devices[4]));
    }

    void aBadClockFieldStopsTheSendBeforeTheLine() {
        SimProcess sim({"--reply-timeout", "100"});
        Tool tool(sim.path());
        tool.edit("CurHrTxt")->clear();
        tool.click("SendBtn");
        QVERIFY(!tool.frm.isBusy());
        QCOMPARE(messages_, QList<QString>{"'' is not a valid integer value"});
        QCOMPARE(tool.status(), QString());
        // Nothing reached the controller: it logs every transfer or handshake it sees (one
        // without a command word after 100 ms), and has logged only its start.
        QTest::qWait(400);
        QVERIFY2(sim.log().count(u'\n') == 1, qPrintable(sim.log()));
    }

    // A file's zone mask of 1025 (zone lamps 1 and 11), a file's Dome ID of 65536, a Device ID
    // past the record's 24 bits typed on the page and a capcode that is not plain digits: the
    // send names each and what to change, and the controller hears nothing.
    void aValueThatDoesNotFitStopsTheSendBeforeTheLine() {
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini"), saved = dir.filePath("controller.ini");
        Configuration site = SampleSite();
        const int slot = 44;
        site.devices[slot].zoneMask = 1025;
        site.devices[43].domeId = 65536;
        QVERIFY(SaveConfiguration(path, site.settings, site.zones, site.devices,
                                  TimeNotation::FromSystem()));
        SimProcess sim({"--reply-timeout", "100", "--save", saved});
        Tool tool(sim.path());
        SetFileDialogHook([&](const FileDialogRequest&) { return path; });
        tool.click("FileLoadBtn");
        tool.showIndex(45);
        tool.edit("DevIDTxt")->setText(QStringLiteral("16777216"));
        tool.edit("Lev1CapTxt")->setText(QStringLiteral("12a"));
        tool.click("SendBtn");
        QVERIFY(!tool.frm.isBusy());
        QCOMPARE(messages_.size(), 1);
        const QString& message = messages_[0];
        QVERIFY2(message.startsWith("Nothing was sent."), qPrintable(message));
        QVERIFY2(message.contains("\nDevice 44: its zone lamps are 1025 (Zone Data), but a "
                                  "device record carries three digits (0 to 999); a controller "
                                  "holds eight zone lamps, so clear zone lamp 11\n"),
                 qPrintable(message));
        QVERIFY2(message.contains("\nDevice 45: the Device ID 16777216 does not fit"),
                 qPrintable(message));
        QVERIFY2(message.contains("\nDevice 43: the Dome Light ID is 65536"), qPrintable(message));
        QVERIFY2(message.contains("\nGeneral page: the Level 1 pager escalation capcode is "
                                  "\"12a\"; it is sent as the digits it is written with"),
                 qPrintable(message));
        QCOMPARE(tool.status(), "Loaded from " + path);
        // Nothing reached the controller: it logs every transfer or handshake it sees.
        QTest::qWait(400);
        QVERIFY2(sim.log().count(u'\n') == 1, qPrintable(sim.log()));
        QVERIFY(!QFile::exists(saved));
    }

    // A file of ten zone lamps goes out with its first eight, and the window says which it
    // left out in the words of qn520-cli.
    void zoneLampsPastEightAreNamedAfterASend() {
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini"), saved = dir.filePath("controller.ini");
        Configuration site = SampleSite();
        site.zones.append("Garden=009");
        site.zones.append("Roof=010");
        QVERIFY(SaveConfiguration(path, site.settings, site.zones, site.devices,
                                  TimeNotation::FromSystem()));
        SimProcess sim({"--save", saved});
        Tool tool(sim.path());
        SetFileDialogHook([&](const FileDialogRequest&) { return path; });
        tool.click("FileLoadBtn");
        tool.transfer("SendBtn");
        QCOMPARE(tool.status(),
                 QStringLiteral("Done Sending all Data; ") + ZoneLampsNotSentText(site.zones));
        QCOMPARE(ZoneLampsNotSentText(site.zones),
                 QStringLiteral("zone lamps 9 to 10 are not sent (a controller holds eight)"));
        QVERIFY2(sim.waitForLog("configuration written to " + saved), qPrintable(sim.log()));
    }

    void aSavedFileLoadsIntoAFreshWindow() {
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        SimProcess sim({});
        auto first = std::make_unique<Tool>(sim.path());
        first->transfer("LoadBtn");

        QList<FileDialogRequest> asked;
        SetFileDialogHook([&](const FileDialogRequest& request) {
            asked.append(request);
            return path;
        });
        first->click("FileSaveBtn");
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].title, QStringLiteral("Save QN520 Data"));
        QCOMPARE(asked[0].fileName, QStringLiteral("QN520.ini"));
        QCOMPARE(asked[0].directory, QDir::currentPath());
        QCOMPARE(asked[0].defaultSuffix, QStringLiteral("ini"));
        QCOMPARE(asked[0].filter, QStringLiteral("Ini Files (*.ini)"));
        first->click("FileSaveBtn"); // the save dialog offers the file chosen last time
        QCOMPARE(asked[1].fileName, path);
        QVERIFY(messages_.isEmpty());

        Tool second(sim.path());
        second.click("FileLoadBtn");
        QCOMPARE(asked[2].title, QStringLiteral("Load QN520 Data"));
        QCOMPARE(asked[2].fileName, QStringLiteral("QN520.ini")); // each dialog keeps its own
        QVERIFY(messages_.isEmpty());
        for (int i = 0; i < DeviceTable::size(); ++i)
            QVERIFY2(SameSlot(second.frm.deviceTable()[i], first->frm.deviceTable()[i]),
                     qPrintable(QString::number(i)));
        QCOMPARE(second.frm.zoneLampList(), first->frm.zoneLampList());
        SiteSettings a = first->frm.ReadSiteSettings(), b = second.frm.ReadSiteSettings();
        for (SiteSettings* s : {&a, &b})
            s->currentHour = s->currentMinute = s->currentSecond = s->currentDate = QString();
        QCOMPARE(b, a);
        second.showIndex(44);
        QCOMPARE(second.edit("DevTextTxt")->text(), QStringLiteral("Caf\u00e9 Entrance"));
    }

    void aFileThatCannotBeReadChangesNothing() {
        SimProcess sim({});
        Tool tool(sim.path());
        tool.transfer("LoadBtn");
        const DeviceTable before = tool.frm.deviceTable();
        SetFileDialogHook(
            [](const FileDialogRequest&) { return QStringLiteral("/nonexistent/x.ini"); });
        tool.click("FileLoadBtn");
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_[0].startsWith("Cannot read /nonexistent/x.ini"),
                 qPrintable(messages_[0]));
        QVERIFY(tool.frm.deviceTable() == before);
        QCOMPARE(tool.edit("FaultTxt")->text(), QStringLiteral("4"));
        QCOMPARE(tool.frm.zoneLampList(), SampleSite().zones);
    }

    // The controller falls silent after five records: the load ends with its status text,
    // the window takes input again, and the page shows what was loaded, not what it showed
    // before, so no later refresh writes old values over a loaded slot.
    void aLoadCutShortShowsWhatArrived() {
        SimProcess sim({"--stop-after", "5"});
        Tool tool(sim.path());
        tool.edit("DevTextTxt")->setText(QStringLiteral("typed before the load"));
        tool.transfer("LoadBtn");
        QCOMPARE(tool.status(), QStringLiteral("Version 1.2 Error Receiving Device Data"));
        const SimConfiguration site = SampleSite();
        for (int i = 1; i <= 5; ++i)
            QVERIFY(tool.frm.deviceTable()[i] == site.devices[i]);
        QCOMPARE(tool.frm.deviceTable()[6].deviceId, 0);
        QVERIFY(tool.frm.devicePage().pageLoaded());
        QCOMPARE(tool.edit("DevTextTxt")->text(), QStringLiteral("Room 101 Bed A"));
        tool.showIndex(2); // commits slot 1 as the page shows it now
        QCOMPARE(FieldValue(tool.frm.deviceTable()[1].text), QByteArray("Room 101 Bed A"));
        // The window says how far it came, and Undo takes the whole load back.
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_[0].startsWith("The load broke off after 5 devices (the last in slot "),
                 qPrintable(messages_[0]));
        QVERIFY(messages_[0].endsWith("Undo takes the whole load back."));
        QCOMPARE(tool.frm.document().undoText(), QStringLiteral("Load from QN520"));
        tool.frm.UndoClick();
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(tool.frm.deviceTable()[i].deviceId, 0);
        QCOMPARE(tool.frm.zoneLampList(), ZoneLampList::Defaults());
        QCOMPARE(tool.edit("FaultTxt")->text(), QStringLiteral("1"));
        QVERIFY(tool.frm.document().undoText() != QStringLiteral("Load from QN520"));
    }

    // A stray byte on the line puts the records out of step: the load fails, and the window
    // keeps what it held before it, what had already been applied taken back.
    void aGarbledLoadKeepsTheWindow() {
        SimProcess sim({"--stray-byte", "6", "--reply-timeout", "300"});
        Tool tool(sim.path());
        tool.frm.deviceTable()[3].deviceId = 33;
        tool.frm.devicePage().DevIdxTxtChange();
        const DeviceTable before = tool.frm.deviceTable();
        const ZoneLampList zones = tool.frm.zoneLampList();
        const QString fault = tool.edit("FaultTxt")->text();
        tool.transfer("LoadBtn");
        QCOMPARE(tool.status(), QStringLiteral("Version 1.2 Error Receiving Device Data"));
        QVERIFY(tool.frm.deviceTable() == before);
        QCOMPARE(tool.frm.zoneLampList(), zones);
        QCOMPARE(tool.edit("FaultTxt")->text(), fault);
        QVERIFY(!tool.frm.document().isModified());
    }

    // While a load runs, the status bar shows the devices received so far and the slot the
    // last one filled, with the bar moving and no share: the controller does not say how many
    // follow. A compare reads as a load does and shows the same.
    void aLoadCountsTheDevicesReceived_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("load") << "LoadBtn";
        QTest::newRow("compare") << "CompareBtn";
    }
    void aLoadCountsTheDevicesReceived() {
        QFETCH(QString, button);
        SimProcess sim({"--stop-after", "5"});
        Tool tool(sim.path());
        const SimConfiguration site = SampleSite();
        int fifth = -1;
        for (int n = 0, count = 0; n < DeviceTable::size() && count < 5; ++n)
            if (site.devices[n].used() && ++count == 5)
                fifth = n;
        QSignalSpy finished(&tool.frm, &TQN520Frm::TransferFinished);
        tool.click(qPrintable(button));
        auto* label = tool.get<QLabel>("TransferLbl");
        QVERIFY(label->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(label->text(),
                                  QStringLiteral("5 devices received, slot %1").arg(fifth),
                                  kTransferWaitMs);
        QCOMPARE(tool.get<QProgressBar>("TransferBar")->maximum(), 0);
        QVERIFY(finished.wait(kTransferWaitMs));
        QVERIFY(label->isHidden());
        QCOMPARE(tool.status(), QStringLiteral("Version 1.2 Error Receiving Device Data"));
    }

    void aRefusedRecordEndsTheSend() {
        SimProcess sim({"--nak-record", "2"});
        Tool tool(sim.path());
        tool.frm.deviceTable()[5].deviceId = 5;
        tool.frm.deviceTable()[9].deviceId = 9;
        tool.frm.deviceTable()[12].deviceId = 12;
        tool.transfer("SendBtn");
        QCOMPARE(tool.status(), QStringLiteral("Error getting ack for sending of Device 9"));
        QVERIFY(messages_.isEmpty());
    }

    // The line goes away (the simulator closes its end) in the middle of a paced transfer, as
    // when the adapter is pulled: the transfer ends at once with its status text, the window
    // takes input again and the port is free for the next transfer.
    void anUnpluggedLineEndsTheTransferAtOnce_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("ended");
        QTest::newRow("load") << "LoadBtn"
                              << "Version 1.2 Received Device "
                              << "Version 1.2 Error Receiving Device Data";
        QTest::newRow("send") << "SendBtn"
                              << "Data Sent for Device "
                              << "Error getting ack for sending of Device ";
    }
    void anUnpluggedLineEndsTheTransferAtOnce() {
        QFETCH(QString, button);
        QFETCH(QString, progress);
        QFETCH(QString, ended);
        auto sim = std::make_unique<SimProcess>(QStringList{"--paced"});
        Tool tool(sim->path());
        for (int i = 1; i <= 10; ++i)
            tool.frm.deviceTable()[i].deviceId = i;
        tool.frm.SetLinkTiming(ReadTimeouts{100, 15000}, 50);
        QSignalSpy finished(&tool.frm, &TQN520Frm::TransferFinished);
        tool.click(button.toLatin1().constData());
        QTRY_VERIFY_WITH_TIMEOUT(RecordShown(tool.status(), progress) >= 3, 10000);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(sim->stop(SIGTERM));
        QVERIFY(finished.wait(kTransferWaitMs));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        // The send names the record whose acknowledgement never came: 4, unless the machine
        // was slow enough for the kill to land a record later.
        QVERIFY2(tool.status().startsWith(ended), qPrintable(tool.status()));
        QVERIFY(tool.get<QPushButton>("LoadBtn")->isEnabled());
        // A load says how far it came; a send's status says it.
        if (button == "LoadBtn") {
            QCOMPARE(messages_.size(), 1);
            QVERIFY2(messages_[0].startsWith("The load broke off after "),
                     qPrintable(messages_[0]));
        } else {
            QVERIFY(messages_.isEmpty());
        }

        SimProcess again({});
        ComPortMap ports;
        ports.setOverride(1, again.path());
        tool.frm.SetComPortMap(ports);
        tool.transfer("LoadBtn");
        QCOMPARE(tool.status(), QStringLiteral("Version 1.2 Done Receiving Data"));
    }

    // Cancel ends a paced transfer within a second of the click, with the port free again and
    // the next transfer working. A send asks first; a load keeps what it received.
    void cancelEndsATransferPromptly_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("ended");
        QTest::newRow("load") << "LoadBtn"
                              << "Version 1.2 Received Device "
                              << "Load cancelled";
        QTest::newRow("send") << "SendBtn"
                              << "Data Sent for Device "
                              << "Send cancelled";
    }
    void cancelEndsATransferPromptly() {
        QFETCH(QString, button);
        QFETCH(QString, progress);
        QFETCH(QString, ended);
        const bool send = button == "SendBtn";
        SimProcess sim({"--paced", "--reply-timeout", "300"});
        Tool tool(sim.path());
        for (int i = 1; i <= 40; ++i)
            tool.frm.deviceTable()[i].deviceId = i;
        tool.frm.SetLinkTiming(ReadTimeouts{100, 15000}, 50);
        int asked = 0;
        SetAnswerHook([&](const QString&) { return ++asked > 0; });
        QSignalSpy finished(&tool.frm, &TQN520Frm::TransferFinished);
        tool.click(button.toLatin1().constData());
        QTRY_VERIFY_WITH_TIMEOUT(RecordShown(tool.status(), progress) >= 3, 20000);
        auto* cancel = tool.get<QPushButton>("CancelBtn");
        QVERIFY(cancel->isVisible() && cancel->isEnabled());
        QCOMPARE(cancel->accessibleName(), QStringLiteral("Cancel"));
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(finished.wait(5000));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        SetAnswerHook({});
        QCOMPARE(tool.status(), ended);
        QCOMPARE(asked, send ? 1 : 0);
        if (send)
            QCOMPARE(messages_, QStringList{"The controller will keep only part of the "
                                            "configuration. Stop sending?"});
        else // how far the load came
            QVERIFY(messages_.size() == 1 &&
                    messages_[0].startsWith("The load was cancelled after "));
        QVERIFY(cancel->isHidden());
        if (!send) // what arrived before the cancel stays
            QCOMPARE(tool.frm.deviceTable()[3], SampleSite().devices[3]);
        // The port is free at once, and the controller listens again after its time-out.
        QVERIFY(PosixSerialPort::Open(sim.path()));
        QVERIFY2(sim.waitForLog(send ? "send: " : "load: ", 3000), qPrintable(sim.log()));
        // A paced simulator on a busy machine may stall longer than the usual gap inside a
        // record; the next load is about the port, not about that gap.
        tool.frm.SetLinkTiming(ReadTimeouts{1000, 15000}, 50);
        tool.transfer("LoadBtn");
        QCOMPARE(tool.status(), QStringLiteral("Version 1.2 Done Receiving Data"));
    }

    // Closing the window during a load or a compare offers to cancel it; Yes cancels and
    // closes.
    void closingDuringATransferCancelsIt_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("question");
        QTest::newRow("load") << "LoadBtn"
                              << "A load is running. Cancel it and close the tool?";
        QTest::newRow("compare")
            << "CompareBtn"
            << "A compare with the controller is running. Cancel it and close the tool?";
    }
    void closingDuringATransferCancelsIt() {
        QFETCH(QString, button);
        QFETCH(QString, question);
        SimProcess sim({"--paced", "--reply-timeout", "300"});
        Tool tool(sim.path());
        tool.frm.SetLinkTiming(ReadTimeouts{100, 15000}, 50);
        SetAnswerHook([](const QString&) { return true; });
        QSignalSpy finished(&tool.frm, &TQN520Frm::TransferFinished);
        tool.click(button.toLatin1().constData());
        QTRY_VERIFY_WITH_TIMEOUT(RecordShown(tool.status(), "Version 1.2 Received Device ") >= 1,
                                 20000);
        QVERIFY(!tool.frm.close()); // not yet: the transfer ends first
        QVERIFY(finished.wait(5000));
        SetAnswerHook({});
        QCOMPARE(messages_, QStringList{question});
        QCOMPARE(tool.status(), QStringLiteral("Load cancelled"));
        QTRY_VERIFY_WITH_TIMEOUT(!tool.frm.isVisible(), 2000);
    }

    void aRefusedSaveShowsTheErrorAndKeepsTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[General]\r\nStation=3\r\n");
        }
        SimProcess sim({});
        Tool tool(sim.path());
        // A folder standing where the file's folder should be refuses the save, even as root.
        const QString refused = path + "/inner.ini";
        SetFileDialogHook([&](const FileDialogRequest&) { return refused; });
        tool.click("FileSaveBtn");
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_[0].startsWith("Unable to write to " + refused),
                 qPrintable(messages_[0]));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[General]\r\nStation=3\r\n"));
    }

    // A fast line brings hundreds of records a second: the window shows a load's record
    // status and progress at most five times a second and the last of them at the end, not
    // once a record (the sample site has 43 devices).
    void recordsAreShownAFewTimesASecond() {
        SimProcess sim({});
        Tool tool(sim.path());
        // Room for a machine under load: the counts, not the times, are checked.
        tool.frm.SetLinkTiming(ReadTimeouts{1000, 15000}, 50);
        QStringList shown;
        connect(tool.get<QStatusBar>("StatusBar1"), &QStatusBar::messageChanged,
                [&shown](const QString& text) { shown << text; });
        QElapsedTimer timer;
        timer.start();
        tool.transfer("LoadBtn");
        const qint64 ms = timer.elapsed();
        // Five a second, one at the end, and the load's handful of other texts.
        QVERIFY2(shown.size() <= ms / 200 + 8,
                 qPrintable(QStringLiteral("%1 texts in %2 ms").arg(shown.size()).arg(ms)));
        int last = 0;
        for (int n = 0; n < DeviceTable::size(); ++n)
            if (SampleSite().devices[n].used())
                last = n;
        QVERIFY2(shown.contains(QStringLiteral("Version 1.2 Received Device %1").arg(last)),
                 qPrintable(shown.join(u'|') + sim.log()));
        QCOMPARE(tool.status(), QStringLiteral("Version 1.2 Done Receiving Data"));
    }
};

QTEST_MAIN(TestEndToEnd)
#include "test_endtoend.moc"
