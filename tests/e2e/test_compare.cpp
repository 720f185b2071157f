// "Compare with QN520" and "Verify after sending": the real window, offscreen, against the
// real controller simulator on a pseudo-terminal.
#include "SimHarness.h"
#include "ToolWindow.h"

#include "SimConfiguration.h"
#include "model/ConfigCompare.h"
#include "model/DeviceColumns.h"
#include "ui/AllDevicesPage.h"
#include "ui/CompareDialog.h"
#include "ui/DevicePage.h"
#include "ui/DeviceTableModel.h"
#include "ui/Messages.h"
#include "ui/RadioGroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QTableWidget>

#include <csignal>
#include <functional>
#include <memory>

using namespace qn520;
using qn520::sim::SampleSite;
using qn520::simtest::kTransferWaitMs;
using qn520::simtest::SimProcess;
using qn520::simtest::Tool;

namespace {

using ToolChange = std::function<void(Tool&)>;

// What the tool holds, without the running clock.
Configuration Held(TQN520Frm& frm) {
    SiteSettings settings = frm.ReadSiteSettings();
    settings.currentHour = settings.currentMinute = settings.currentSecond = QString();
    settings.currentDate = QString();
    settings.currentItem = kItemAM;
    return {settings, frm.zoneLampList(), frm.deviceTable()};
}

// What the tool holds once the Device Data page is committed, as a compare (or a send) does
// first.
Configuration Committed(TQN520Frm& frm) {
    frm.devicePage().DevIdxTxtChange();
    return Held(frm);
}

void ChangeSettings(Tool& tool, const std::function<void(SiteSettings&)>& change) {
    SiteSettings settings = tool.frm.ReadSiteSettings();
    change(settings);
    tool.frm.ApplySiteSettings(settings);
}

// The compare dialog the window shows, or null.
TCompareFrm* OpenDialog(Tool& tool) {
    for (auto* dialog : tool.frm.findChildren<TCompareFrm*>("CompareFrm"))
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

QList<Difference> Rows(TCompareFrm* dialog) {
    auto* grid = FindControl<QTableWidget>(dialog, "DiffGrid");
    QList<Difference> rows;
    for (int row = 0; row < grid->rowCount(); ++row)
        rows.append(
            {grid->item(row, 0)->text(), grid->item(row, 1)->text(), grid->item(row, 2)->text()});
    return rows;
}

// The status texts other than those a transfer gives for each record.
const QRegularExpression
    kRecordText(QStringLiteral("^(?!.* Received Device |Data Sent for Device)"));

// Every status text the window shows, with whether it was busy then.
struct StatusLog {
    explicit StatusLog(Tool& tool) {
        connection_ =
            QObject::connect(tool.get<QStatusBar>("StatusBar1"), &QStatusBar::messageChanged,
                             &tool.frm, [this, &tool](const QString& text) {
                                 if (!text.isEmpty())
                                     texts.append({text, tool.frm.isBusy()});
                             });
    }
    QStringList Texts() const {
        QStringList out;
        for (const auto& [text, busy] : texts)
            out << text;
        return out;
    }
    ~StatusLog() { QObject::disconnect(connection_); }
    QList<std::pair<QString, bool>> texts;

private:
    QMetaObject::Connection connection_;
};

} // namespace

Q_DECLARE_METATYPE(ToolChange)
Q_DECLARE_METATYPE(qn520::Difference)

class TestCompare : public QObject {
    Q_OBJECT

    QStringList messages_;
    std::unique_ptr<SimProcess> sample_; // the sample site, unpaced, for the tests that only load

    // A window that has loaded the sample site.
    std::unique_ptr<Tool> LoadedTool() {
        if (!sample_)
            sample_ = std::make_unique<SimProcess>(QStringList{});
        auto tool = std::make_unique<Tool>(sample_->path());
        tool->transfer("LoadBtn");
        return tool;
    }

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
    }

    // The seventh button sits below "Exit" after a gap, the check box under it, unchecked;
    // both are reached with Tab from "Exit" and take no input during a transfer.
    void buttonAndCheckBox() {
        if (!sample_)
            sample_ = std::make_unique<SimProcess>(QStringList{});
        Tool tool(sample_->path());
        auto* exit = tool.get<QPushButton>("ExitBtn");
        auto* compare = tool.get<QPushButton>("CompareBtn");
        auto* verify = tool.get<QCheckBox>("VerifyCk");
        // Each caption shows on two lines in the column; the accessible name is it on one.
        QCOMPARE(compare->accessibleName(), QStringLiteral("Compare with QN520"));
        QCOMPARE(compare->text().replace('\n', ' '), compare->accessibleName());
        QCOMPARE(verify->accessibleName(), QStringLiteral("Verify after sending"));
        QCOMPARE(verify->text().replace('\n', ' '), verify->accessibleName());
        QVERIFY(!verify->isChecked());
        QCOMPARE(compare->x(), exit->x());
        QCOMPARE(compare->width(), exit->width());
        const int spacing = tool.get<QPushButton>("HelpBtn")->y() - exit->y();
        QVERIFY(compare->y() - exit->y() > spacing); // a gap above it
        QVERIFY(verify->y() >= compare->y() + compare->height());
        for (QWidget* control : {static_cast<QWidget*>(compare), static_cast<QWidget*>(verify)})
            QVERIFY2(control->sizeHint().width() <= control->width() &&
                         control->sizeHint().height() <= control->height(),
                     qPrintable(control->objectName()));

        tool.frm.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tool.frm));
        exit->setFocus();
        QTest::keyClick(exit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), compare);
        QTest::keyClick(compare, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), verify);
        QTest::keyClick(verify, Qt::Key_Space);
        QVERIFY(verify->isChecked());

        QSignalSpy finished(&tool.frm, &TQN520Frm::TransferFinished);
        tool.click("CompareBtn");
        QVERIFY(!compare->isEnabled() && !verify->isEnabled());
        QVERIFY(finished.wait(kTransferWaitMs));
        QVERIFY(compare->isEnabled() && verify->isEnabled());
    }

    // The controller holds what the tool holds: the dialog says so with the controller's
    // version, lists nothing, and the tool is left as it was.
    void identicalConfigurationsGiveNoDifference() {
        SimProcess sim({"--version", "2.7"});
        Tool tool(sim.path());
        tool.transfer("LoadBtn");
        const Configuration before = Committed(tool.frm);
        tool.transfer("CompareBtn");
        QCOMPARE(tool.status(), QStringLiteral("Compared: the controller holds the same "
                                               "configuration as the tool"));
        TCompareFrm* dialog = OpenDialog(tool);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Compare with QN520"));
        QCOMPARE(FindControl<QLabel>(dialog, "SummaryLbl")->text(),
                 QStringLiteral("The controller holds the same configuration as the tool. "
                                "Station 1, controller version 2.7."));
        QCOMPARE(DifferencesAsText(Rows(dialog)), DifferencesAsText({}));
        QTest::mouseClick(FindControl<QPushButton>(dialog, "CloseBtn"), Qt::LeftButton);
        QVERIFY(!OpenDialog(tool));
        QVERIFY(Held(tool.frm) == before);
        QVERIFY(messages_.isEmpty());
    }

    // One change in the tool after a load gives exactly one row, with the texts the pages
    // show; a value the controller stores the same gives none. The Device Data page's edits
    // are part of the compare without being committed first.
    void singleChanges_data() {
        QTest::addColumn<ToolChange>("change");
        QTest::addColumn<QList<Difference>>("rows");
        auto row = [](const char* name, ToolChange change, QList<Difference> rows) {
            QTest::newRow(name) << change << rows;
        };
        auto settings = [](std::function<void(SiteSettings&)> change) {
            return [change](Tool& t) {
                ChangeSettings(t, change);
            };
        };
        // Slot 42 of the sample site: East Exit Door, an active egress follower with sound,
        // relay 5, dome light 42 (not enabled), zone lamps East Wing and Exits.
        auto onSlot42 = [](std::function<void(Tool&)> edit) {
            return [edit](Tool& t) {
                t.showIndex(42);
                edit(t);
            };
        };
        auto check = [](const char* name, bool on) {
            return [name, on](Tool& t) {
                t.get<QCheckBox>(name)->setChecked(on);
            };
        };
        auto text = [](const char* name, const char* value) {
            return [name, value](Tool& t) {
                t.edit(name)->setText(QString::fromUtf8(value));
            };
        };
        row("fault window", settings([](SiteSettings& s) { s.faultHours = 5; }),
            {{"Fault Window in Hours", "5", "4"}});
        row("momentary time", settings([](SiteSettings& s) { s.momentarySeconds = 20; }),
            {{"Momentary Time in Sec.", "20", "10"}});
        row("arm time across noon", settings([](SiteSettings& s) { s.armItem = kItemAM; }),
            {{"Egress Arm Time", "10:30 AM", "10:30 PM"}});
        row("disarm minute", settings([](SiteSettings& s) { s.disarmMinute = 45; }),
            {{"Egress Disarm Time", "6:45 AM", "6:15 AM"}});
        row("level 1 capcode", settings([](SiteSettings& s) { s.level1Capcode = "1111111"; }),
            {{"Pager Escalation Capcode Level 1", "1111111", "0012345"}});
        row("level 1 capcode without its zeros",
            settings([](SiteSettings& s) { s.level1Capcode = "12345"; }), {});
        row("level 2 capcode", settings([](SiteSettings& s) { s.level2Capcode = ""; }),
            {{"Pager Escalation Capcode Level 2", "", "7654321"}});
        row("zone name", [](Tool& t) { t.frm.zoneLampList().setName(4, "Foyer"); },
            {{"Zone Lamp 5 Name", "Foyer", "Lobby"}});
        row("zone name with the field's padding",
            [](Tool& t) { t.frm.zoneLampList().setName(4, "Lobby   "); }, {});
        // A controller gives "  Lobby" back as "Lobby": a send refuses it, and it differs.
        row("zone name a controller does not give back",
            [](Tool& t) { t.frm.zoneLampList().setName(4, "  Lobby"); },
            {{"Zone Lamp 5 Name", "  Lobby", "Lobby"}});
        row("zone ID", [](Tool& t) { t.frm.zoneLampList().setValue(0, "7"); },
            {{"Zone Lamp 1 ID", "7", "101"}});
        row("device ID", onSlot42(text("DevIDTxt", "123456")),
            {{"Device 42: Device ID", "123456", "196610"}});
        row("device type",
            onSlot42([](Tool& t) { t.get<RadioGroup>("DevTypeRG")->setItemIndex(2); }),
            {{"Device 42: Device Type", "Latching", "Follower"}});
        row("active", onSlot42(check("DevActiveCk", false)),
            {{"Device 42: Device is Active", "no", "yes"}});
        row("egress", onSlot42(check("EgressCk", false)),
            {{"Device 42: Device is Egress", "no", "yes"}});
        row("priority", onSlot42([](Tool& t) { t.get<RadioGroup>("PriorityRG")->setItemIndex(1); }),
            {{"Device 42: Device Priority", "Emergency", "Normal"}});
        row("dome ID", onSlot42(text("DomeIDTxt", "43")),
            {{"Device 42: Dome Light ID", "43", "42"}});
        row("dome light", onSlot42(check("DomeEnCk", true)),
            {{"Device 42: Enable Dome Light", "yes", "no"}});
        row("sound", onSlot42(check("SoundCk", false)), {{"Device 42: Enable Sound", "no", "yes"}});
        row("relay", onSlot42(check("Relay5Ck", false)), {{"Device 42: Relay 5", "no", "yes"}});
        row("zone lamp bit", onSlot42([](Tool& t) {
                t.get<QListWidget>("ZoneLst")->item(0)->setCheckState(Qt::Unchecked);
            }),
            {{"Device 42: Zone Lamp East Wing", "no", "yes"}});
        row("capcode", onSlot42(text("CapTxt", "5000009")),
            {{"Device 42: Pager Capcode", "5000009", "5000002"}});
        row("text", onSlot42(text("DevTextTxt", "East Exit Door (new)")),
            {{"Device 42: Text for Device", "East Exit Door (new)", "East Exit Door"}});
        row("text with a Windows-1252 letter", onSlot42(text("DevTextTxt", "Caf\u00e9 Exit")),
            {{"Device 42: Text for Device", "Caf\u00e9 Exit", "East Exit Door"}});
        row("slot used in the tool only",
            [](Tool& t) {
                t.frm.deviceTable()[50].deviceId = 77;
                StoreField(t.frm.deviceTable()[50].text, "Spare");
            },
            {{"Device 50", "ID 77, Spare", "free"}});
        row("slot used in the controller only",
            [](Tool& t) { t.frm.deviceTable()[45].deviceId = 0; },
            {{"Device 45", "free", "ID 196613, Service Door (spare)"}});
    }
    void singleChanges() {
        QFETCH(ToolChange, change);
        QFETCH(QList<Difference>, rows);
        auto tool = LoadedTool();
        change(*tool);
        tool->transfer("CompareBtn");
        TCompareFrm* dialog = OpenDialog(*tool);
        QVERIFY(dialog);
        QCOMPARE(DifferencesAsText(Rows(dialog)), DifferencesAsText(rows));
        QCOMPARE(tool->status(), CompareStatusText(rows.size()));
        QCOMPARE(FindControl<QLabel>(dialog, "SummaryLbl")->text(),
                 CompareSummaryText(rows.size(), "1", "1.2"));
        QVERIFY(messages_.isEmpty());
    }

    // "Take Controller's Values" leaves the tool as a load from the same controller leaves
    // an equal tool: a short zone list grows to eight, a slot the controller does not hold
    // keeps its values, the page shows the loaded slot.
    void takeControllersValuesActsAsALoad() {
        SimProcess sim({});
        auto prepare = [](Tool& t) {
            t.frm.zoneLampList() = ZoneLampList(QStringList{"A=1", "B=2", "C=3", "D=4", "E=5"});
            t.frm.devicePage().RefillZoneLst();
            t.frm.deviceTable()[50].deviceId = 77;
            ChangeSettings(t, [](SiteSettings& s) { s.faultHours = 9; });
            t.edit("DevTextTxt")->setText("typed, not committed"); // on slot 1
        };
        Tool compared(sim.path());
        prepare(compared);
        Tool loaded(sim.path());
        prepare(loaded);

        compared.transfer("CompareBtn");
        TCompareFrm* dialog = OpenDialog(compared);
        QVERIFY(dialog);
        QVERIFY(Rows(dialog).size() > 40);
        QTest::mouseClick(FindControl<QPushButton>(dialog, "TakeBtn"), Qt::LeftButton);
        QVERIFY(!OpenDialog(compared));
        loaded.transfer("LoadBtn");

        QVERIFY(Held(compared.frm) == Held(loaded.frm));
        QCOMPARE(compared.frm.zoneLampList().count(), 8);
        QCOMPARE(compared.frm.deviceTable()[50].deviceId, 77);
        QCOMPARE(compared.frm.devicePage().pageLoaded(), loaded.frm.devicePage().pageLoaded());
        QCOMPARE(compared.edit("DevTextTxt")->text(), QStringLiteral("Room 101 Bed A"));
        auto* zoneList = compared.get<QListWidget>("ZoneLst");
        QCOMPARE(zoneList->count(), 8);
        QCOMPARE(zoneList->item(4)->text(), QStringLiteral("Lobby=105"));
        // The All Devices tab shows the table the values went into.
        const DeviceTableModel& overview = compared.frm.allDevicesPage().model();
        QCOMPARE(overview.rowCount(), loaded.frm.allDevicesPage().model().rowCount());
        QCOMPARE(overview.index(overview.rowOf(1), int(DeviceColumn::Text)).data().toString(),
                 QStringLiteral("Room 101 Bed A"));
        QVERIFY(messages_.isEmpty());
    }

    // With "Verify after sending" a completed send goes straight on with a compare, busy all
    // the way; a controller that stored one record wrongly is caught, naming that slot.
    void verifyAfterSending_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("verified");
        QTest::addColumn<QList<Difference>>("rows");
        QTest::addColumn<int>("zoneLamps"); // how many the tool holds; 0: those loaded
        QTest::newRow("stored as sent")
            << QStringList{} << "Verified: the controller holds what was sent"
            << QList<Difference>{} << 0;
        // The second record sent is slot 2's, Room 101 Bed B with dome light 101.
        QTest::newRow("one record stored wrongly")
            << QStringList{"--corrupt-record", "2"} << "Verify found 1 difference"
            << QList<Difference>{{"Device 2: Dome Light ID", "101", "102"}} << 0;
        // The controller holds eight: blank ones for those the tool lacks.
        QTest::newRow("three zone lamps")
            << QStringList{} << "Verified: the controller holds what was sent"
            << QList<Difference>{} << 3;
        QTest::newRow("ten zone lamps")
            << QStringList{}
            << "Verified: the controller holds what was sent; zone lamps 9 to 10 are not sent (a "
               "controller holds eight)"
            << QList<Difference>{} << 10;
    }
    void verifyAfterSending() {
        QFETCH(QStringList, options);
        QFETCH(QString, verified);
        QFETCH(QList<Difference>, rows);
        QFETCH(int, zoneLamps);
        SimProcess sim(options);
        Tool tool(sim.path());
        tool.transfer("LoadBtn");
        if (zoneLamps > 0) {
            ZoneLampList& zones = tool.frm.zoneLampList();
            zones.clear();
            for (int i = 0; i < zoneLamps; ++i)
                zones.append(QStringLiteral("Lamp %1=%2").arg(i + 1).arg(200 + i));
        }
        const Configuration before = Committed(tool.frm);
        tool.get<QCheckBox>("VerifyCk")->setChecked(true);
        StatusLog log(tool);
        QSignalSpy finished(&tool.frm, &TQN520Frm::TransferFinished);
        tool.transfer("SendBtn");
        QCOMPARE(finished.size(), 1); // one end, after the verify
        // The simulator saw the send, then the verify's load.
        QTRY_VERIFY2(sim.log().count("load: ") == 2, qPrintable(sim.log()));
        QVERIFY(sim.log().indexOf("send: ") < sim.log().lastIndexOf("load: "));

        const QStringList texts = log.Texts();
        const qsizetype sent = texts.indexOf("Done Sending all Data");
        QVERIFY2(sent > 0, qPrintable(texts.join('|')));
        QCOMPARE(texts.mid(sent + 1, 1), QStringList{"Trying to Connect to Station 1"});
        QVERIFY(texts.contains("Version 1.2 Done Receiving Data"));
        QCOMPARE(texts.constLast(), verified);
        QCOMPARE(tool.status(), verified);
        for (qsizetype i = 0; i + 1 < log.texts.size(); ++i)
            QVERIFY2(log.texts[i].second, qPrintable(log.texts[i].first));

        TCompareFrm* dialog = OpenDialog(tool);
        QCOMPARE(dialog != nullptr, !rows.isEmpty());
        if (dialog)
            QCOMPARE(DifferencesAsText(Rows(dialog)), DifferencesAsText(rows));
        QVERIFY(Held(tool.frm) == before);
        QVERIFY(messages_.isEmpty());
    }

    // A compare that fails part-way shows the status texts and messages a load shows against
    // the same controller, opens no dialog and changes nothing in the tool.
    void aFailedCompareChangesNothing_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("ended");
        QTest::newRow("no answer") << QStringList{"--silent"} << "Error connecting to Station 1";
        QTest::newRow("wrong station")
            << QStringList{"--answer-as-station", "7"} << "Error connecting to Station 1";
        QTest::newRow("NAK") << QStringList{"--nak-command"} << "Error getting ack to QNS command";
        QTest::newRow("records stop") << QStringList{"--stop-after", "5", "--reply-timeout", "300"}
                                      << "Version 1.2 Error Receiving Device Data";
        QTest::newRow("a stray byte") << QStringList{"--stray-byte", "4", "--reply-timeout", "300"}
                                      << "Version 1.2 Error Receiving Device Data";
    }
    void aFailedCompareChangesNothing() {
        QFETCH(QStringList, options);
        QFETCH(QString, ended);
        SimProcess sim(options);

        Tool loaded(sim.path());
        StatusLog loadLog(loaded);
        loaded.transfer("LoadBtn");
        // All but the load's word on what it left in the window, which a compare leaves as
        // it was.
        QStringList loadMessages = messages_;
        loadMessages.removeIf([](const QString& m) { return m.startsWith("The load broke off"); });
        messages_.clear();

        Tool compared(sim.path());
        compared.frm.deviceTable()[3].deviceId = 33;
        const Configuration before = Committed(compared.frm);
        StatusLog compareLog(compared);
        compared.transfer("CompareBtn");
        QCOMPARE(compared.status(), ended);
        // The records' texts are shown a few times a second, as many as came in that time.
        QCOMPARE(compareLog.Texts().filter(kRecordText), loadLog.Texts().filter(kRecordText));
        QCOMPARE(messages_, loadMessages);
        QVERIFY(!OpenDialog(compared));
        QVERIFY(Held(compared.frm) == before);
    }

    // Cancel ends a compare, or the compare of a verify, at once with the load's status text
    // and without a question; no dialog, nothing changed, and the next compare works.
    void cancelEndsACompare_data() {
        QTest::addColumn<bool>("verify");
        QTest::newRow("compare") << false;
        QTest::newRow("verify after a send") << true;
    }
    void cancelEndsACompare() {
        QFETCH(bool, verify);
        SimProcess sim({"--paced", "--reply-timeout", "300"});
        Tool tool(sim.path());
        for (int i = 2; i <= 11; ++i) // slot 1 is on the page, which the transfer commits
            tool.frm.deviceTable()[i].deviceId = i;
        tool.frm.SetLinkTiming(ReadTimeouts{100, 15000}, 50);
        tool.get<QCheckBox>("VerifyCk")->setChecked(verify);
        const Configuration before = Committed(tool.frm);
        SetAnswerHook([](const QString&) { return true; });
        StatusLog log(tool);
        QSignalSpy finished(&tool.frm, &TQN520Frm::TransferFinished);
        tool.click(verify ? "SendBtn" : "CompareBtn");
        QTRY_VERIFY_WITH_TIMEOUT(tool.status() == "Version 1.2 Received Device 3", 30000);
        QCOMPARE(log.Texts().contains("Done Sending all Data"), verify);
        QElapsedTimer timer;
        timer.start();
        tool.click("CancelBtn");
        QVERIFY(finished.wait(5000));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        SetAnswerHook({});
        QCOMPARE(tool.status(), QStringLiteral("Load cancelled"));
        QCOMPARE(finished.size(), 1);
        QVERIFY(messages_.isEmpty()); // no question
        QVERIFY(!OpenDialog(tool));
        QVERIFY(Held(tool.frm) == before);

        QVERIFY2(sim.waitForLog("load: ", 3000), qPrintable(sim.log()));
        // A wide gap between bytes: this compare is not about timing, and the paced simulator
        // may be held up on a busy machine.
        tool.frm.SetLinkTiming(ReadTimeouts{1000, 15000}, 50);
        tool.get<QCheckBox>("VerifyCk")->setChecked(false);
        tool.transfer("CompareBtn");
        QVERIFY2(OpenDialog(tool), qPrintable(tool.status() + "\n" + sim.log()));
    }

    // The adapter is pulled during a compare: it ends at once as a load would, with no dialog.
    void aPulledAdapterEndsTheCompare() {
        auto sim = std::make_unique<SimProcess>(QStringList{"--paced"});
        Tool tool(sim->path());
        tool.frm.SetLinkTiming(ReadTimeouts{100, 15000}, 50);
        const Configuration before = Committed(tool.frm);
        QSignalSpy finished(&tool.frm, &TQN520Frm::TransferFinished);
        tool.click("CompareBtn");
        QTRY_VERIFY_WITH_TIMEOUT(tool.status() == "Version 1.2 Received Device 3", 30000);
        QVERIFY(sim->stop(SIGTERM));
        QVERIFY(finished.wait(kTransferWaitMs));
        QCOMPARE(tool.status(), QStringLiteral("Version 1.2 Error Receiving Device Data"));
        QVERIFY(!OpenDialog(tool));
        QVERIFY(Held(tool.frm) == before);
        QVERIFY(messages_.isEmpty());
    }
};

QTEST_MAIN(TestCompare)
#include "test_compare.moc"
