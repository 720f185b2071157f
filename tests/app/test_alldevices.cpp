// The All Devices tab in the window: it always lists the table as it is (after a commit of the
// Device Data page, a load from the controller or a file, an import, a zone lamp change), and
// a row opens its slot on the Device Data page through the page's usual commit.
#include "ControllerBlocks.h"
#include "FindControl.h"
#include "LinkTestSupport.h"
#include "MainWindowFixture.h"
#include "ModalDriver.h"
#include "TestSlots.h"
#include "app/QN520Main.h"
#include "config/ConfigFile.h"
#include "config/DeviceCsv.h"
#include "link/DeviceRecord.h"
#include "model/CodePage.h"
#include "model/Configuration.h"
#include "model/DeviceColumns.h"
#include "ui/AllDevicesPage.h"
#include "ui/DevicePage.h"
#include "ui/DeviceTableModel.h"
#include "ui/FileDialogs.h"
#include "ui/Messages.h"
#include "ui/Zone.h"
#include "ui/ZoneMatrixModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qn520;
using namespace qn520::test;

namespace {

DeviceSlot Slot(std::int32_t id, const QString& text) {
    return MakeSlot(id, kTypeFollower, kOutputSound, 1, 0, QString(), text);
}

} // namespace

class TestAllDevices : public QObject {
    Q_OBJECT
    std::unique_ptr<TQN520Frm> frm_;
    std::unique_ptr<TZonesFrm> zonesFrm_;
    QStringList messages_;
    QTemporaryDir dir_;

    template <class T = QWidget> T* get(const char* name) const {
        return FindControl<T>(frm_.get(), name);
    }
    QLineEdit* edit(const char* name) const { return get<QLineEdit>(name); }
    QTabWidget* tabs() const { return get<QTabWidget>("PageControl1"); }
    AllDevicesPage& overview() const { return frm_->allDevicesPage(); }
    // The slots the tab lists, in the order shown.
    QList<int> listed() const {
        QList<int> indexes;
        const QSortFilterProxyModel& proxy = overview().proxy();
        for (int r = 0; r < proxy.rowCount(); ++r)
            indexes << proxy.index(r, 0).data(DeviceTableModel::kSlotRole).toInt();
        return indexes;
    }
    QString listedText(int slot) const {
        const DeviceTableModel& model = overview().model();
        return model.index(model.rowOf(slot), int(DeviceColumn::Text)).data().toString();
    }
    QModelIndex rowOf(int slot) const {
        const DeviceTableModel& model = overview().model();
        return overview().proxy().mapFromSource(model.index(model.rowOf(slot), 0));
    }
    void showPage(const char* name) { tabs()->setCurrentWidget(get(name)); }
    // The zone matrix's cell of a slot and a zone lamp, as the view shows it.
    QModelIndex matrixCell(int slot, int zone) const {
        const ZoneMatrixModel& model = overview().matrixModel();
        return overview().matrixProxy().mapFromSource(
            model.index(model.rowOf(slot), ZoneMatrixModel::columnOf(zone)));
    }
    // The Device Data page's zone check marks.
    QList<bool> zoneMarks() const {
        QList<bool> marks;
        auto* list = get<QListWidget>("ZoneLst");
        for (int i = 0; i < list->count(); ++i)
            marks << (list->item(i)->checkState() == Qt::Checked);
        return marks;
    }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        messages_.clear();
        SetMessageHook([this](MessageKind, const QString& text) { messages_ << text; });
        QVERIFY(test::OpenMainWindow(frm_, zonesFrm_));
    }
    void cleanup() {
        test::CloseMainWindow(frm_, zonesFrm_);
        SetMessageHook({});
        SetAnswerHook({});
        SetFileDialogHook({});
    }

    void thirdTab() {
        QCOMPARE(tabs()->count(), 3);
        QCOMPARE(tabs()->tabText(2), QStringLiteral("All Devices"));
        QCOMPARE(tabs()->widget(2)->objectName(), QStringLiteral("AllDevicesPage"));
        QVERIFY(listed().isEmpty());
    }

    // Opening the tab commits the Device Data page, so the tab shows what was just typed.
    void openingTheTabShowsThePageEdits() {
        showPage("DevicePage");
        edit("DevIdxTxt")->setText("12");
        edit("DevIDTxt")->setText("4242");
        edit("DevTextTxt")->setText("Room 214");
        showPage("AllDevicesPage");
        QCOMPARE(frm_->deviceTable()[12].deviceId, 4242);
        QCOMPARE(listed(), QList<int>{12});
        QCOMPARE(listedText(12), QStringLiteral("Room 214"));
    }

    // While a transfer runs, opening the tab commits nothing: a load may have just filled the
    // slot the page shows.
    void openingTheTabDuringATransferCommitsNothing() {
        showPage("DevicePage");
        edit("DevTextTxt")->setText("typed before the load");
        frm_->SetBusy(true);
        frm_->deviceTable()[1] = Slot(11, "loaded");
        showPage("AllDevicesPage");
        frm_->SetBusy(false);
        QCOMPARE(frm_->deviceTable()[1], Slot(11, "loaded"));
    }

    // Activating a row commits the page into the slot it showed, then shows the row's slot on
    // the Device Data page.
    void activatingARowCommitsAndShows() {
        frm_->deviceTable()[7] = Slot(70, "Stairs");
        frm_->deviceTable()[250] = Slot(2500, "Roof");
        showPage("AllDevicesPage");
        QCOMPARE(listed(), (QList<int>{7, 250}));

        auto* view = get<QTableView>("DeviceView");
        view->setFocus();
        view->setCurrentIndex(rowOf(250));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(tabs()->currentWidget(), get("DevicePage"));
        QCOMPARE(frm_->devicePage().currentSlot(), 250);
        QCOMPARE(edit("DevIdxTxt")->text(), QStringLiteral("250"));
        QCOMPARE(edit("DevTextTxt")->text(), QStringLiteral("Roof"));

        // An edit of slot 250 goes in before slot 7 is shown.
        edit("DevTextTxt")->setText("Roof hatch");
        overview().DeviceViewActivate(rowOf(7));
        QCOMPARE(frm_->deviceTable()[250].text, Slot(2500, "Roof hatch").text);
        QCOMPARE(frm_->devicePage().currentSlot(), 7);
        QCOMPARE(edit("DevTextTxt")->text(), QStringLiteral("Stairs"));
        QCOMPARE(listedText(250), QStringLiteral("Roof hatch"));

        // The row of the slot shown stays current when the tab is opened again.
        overview().DeviceViewActivate(rowOf(250));
        showPage("AllDevicesPage");
        QCOMPARE(view->currentIndex().data(DeviceTableModel::kSlotRole).toInt(), 250);
    }

    // Enter in a cell's open editor keeps the value and closes the editor, the tab staying in
    // front; Enter on the cell without an editor then opens the device, with the new value.
    void enterKeepsTheCellEdit_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("kept");
        QTest::newRow("text") << int(DeviceColumn::Text) << "Hall door" << QList<int>{}
                              << "Hall door";
        QTest::newRow("device id")
            << int(DeviceColumn::DeviceId) << "4711" << QList<int>{} << "4711";
        QTest::newRow("type") << int(DeviceColumn::Type) << "" << QList<int>{Qt::Key_Down}
                              << "Latching";
        QTest::newRow("active") << int(DeviceColumn::Active) << "" << QList<int>{Qt::Key_Space}
                                << "yes";
        QTest::newRow("outputs") << int(DeviceColumn::Outputs) << ""
                                 << QList<int>{Qt::Key_Down, Qt::Key_Space} << "Sound, Relay 1";
    }
    void enterKeepsTheCellEdit() {
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QList<int>, keys);
        QFETCH(QString, kept);
        frm_->deviceTable()[7] = Slot(70, "Stairs");
        showPage("AllDevicesPage");
        frm_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frm_.get()));
        auto* view = get<QTableView>("DeviceView");
        view->setFocus();
        view->setCurrentIndex(rowOf(7).siblingAtColumn(column));
        QTest::keyClick(view, Qt::Key_F2);
        QWidget* editor = view->indexWidget(view->currentIndex());
        QVERIFY(editor);
        QVERIFY(editor->isAncestorOf(QApplication::focusWidget()) ||
                editor == QApplication::focusWidget());
        editor = QApplication::focusWidget();
        if (!typed.isEmpty()) {
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, typed);
        }
        for (int key : keys)
            QTest::keyClick(editor, Qt::Key(key));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(!view->indexWidget(view->currentIndex()));
        QCOMPARE(tabs()->currentWidget(), get("AllDevicesPage"));
        const DeviceTableModel& model = overview().model();
        QCOMPARE(model.index(model.rowOf(7), column).data().toString(), kept);
        QCOMPARE(frm_->document().undoText(), QStringLiteral("Edit Device 7"));
        QCOMPARE(messages_, QStringList());

        QCOMPARE(QApplication::focusWidget(), view);
        QCOMPARE(view->currentIndex(), rowOf(7).siblingAtColumn(column));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(tabs()->currentWidget(), get("DevicePage"));
        QCOMPARE(frm_->devicePage().currentSlot(), 7);
        QCOMPARE(
            DeviceColumnText(DeviceColumn(column), 7, frm_->deviceTable()[7], frm_->zoneLampList()),
            kept);
    }

    // At the window's size the Text column is on screen without scrolling, next to the
    // device ID.
    void textOnScreen() {
        frm_->deviceTable()[7] = Slot(70, "Twenty-five characters ok");
        showPage("AllDevicesPage");
        auto* view = get<QTableView>("DeviceView");
        const int text = int(DeviceColumn::Text);
        QVERIFY(view->columnWidth(text) > 0);
        QVERIFY(view->columnViewportPosition(text) >= 0);
        QVERIFY2(view->columnViewportPosition(text) + view->columnWidth(text) <=
                     view->viewport()->width(),
                 qPrintable(QString::number(view->columnViewportPosition(text))));
    }

    // A file load lists every used slot of the file and names the file for the report.
    void fileLoadListsEverySlot() {
        Configuration config = Configuration::Blank();
        for (int i : {1, 99, 300})
            config.devices[i] = Slot(i * 10, QStringLiteral("Device %1").arg(i));
        const QString path = dir_.filePath("site.ini");
        QVERIFY(SaveConfiguration(path, config.settings, config.zones, config.devices,
                                  TimeNotation::FromSystem())
                    .ok());
        SetFileDialogHook([&](const FileDialogRequest&) { return path; });
        showPage("AllDevicesPage");
        get<QPushButton>("FileLoadBtn")->click();
        QCOMPARE(listed(), (QList<int>{1, 99, 300}));
        QCOMPARE(listedText(99), QStringLiteral("Device 99"));
        QCOMPARE(overview().source(), path);
    }

    // An export that its import would not give back is refused in the error box before a file
    // is asked for; one that it would is written.
    void exportRefusedBeforeAFileIsChosen() {
        frm_->deviceTable()[7] = Slot(70, QStringLiteral("Seven"));
        frm_->deviceTable()[7].domeId = 300;
        showPage("AllDevicesPage");
        int asked = 0;
        const QString path = dir_.filePath("devices.csv");
        SetFileDialogHook([&](const FileDialogRequest&) {
            ++asked;
            return path;
        });
        get<QPushButton>("ExportCsvBtn")->click();
        QCOMPARE(asked, 0);
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_.front().contains("Slot 7: the dome ID \"300\" is not a number from 0 "
                                            "to 255"),
                 qPrintable(messages_.front()));
        QVERIFY(!QFile::exists(path));
        frm_->deviceTable()[7].domeId = 3;
        get<QPushButton>("ExportCsvBtn")->click();
        QCOMPARE(asked, 1);
        QCOMPARE(messages_.size(), 1);
        QVERIFY(QFile::exists(path));
    }

    // A load from the controller lists every used slot it brought.
    void controllerLoadListsEverySlot() {
        // The controller's zone lamps come with the load; slot 150 lights the second one.
        Configuration controller = Configuration::Blank();
        controller.zones = ZoneLampList(QStringList{"Hall=001", "Lobby=002", "Stairs=003"});
        QList<ScriptedPeer::Step> script = HandshakeSteps();
        script << ScriptedPeer::expect("QNS\r") << ScriptedPeer::send(Ack())
               << ScriptedPeer::send(sim::EncodeControllerGeneralBlock(
                      controller.settings, controller.zones, sim::ControllerVersion{}))
               << ScriptedPeer::send(sim::EncodeZoneNamesBlock(controller.zones))
               << ScriptedPeer::expect(Ack());
        for (int i : {2, 150, 300}) {
            DeviceSlot slot = Slot(i, QStringLiteral("Loaded %1").arg(i));
            slot.zoneMask = i == 150 ? 0b10 : 0;
            script << ScriptedPeer::send(EncodeDeviceRecord(i, slot))
                   << ScriptedPeer::expect(Ack());
        }
        script << ScriptedPeer::send(EndOfTableRecord()) << ScriptedPeer::silence(150);
        ScriptedPeer peer;
        peer.start(script);
        ComPortMap ports;
        ports.setOverride(1, peer.slavePath());
        frm_->SetComPortMap(ports);
        frm_->SetLinkTiming(kTestTimeouts, 0);
        frm_->deviceTable()[5] = Slot(5, "before the load");
        showPage("AllDevicesPage");
        QSignalSpy finished(frm_.get(), &TQN520Frm::TransferFinished);
        get<QPushButton>("LoadBtn")->click();
        QVERIFY(!get("AllDevicesPage")->isEnabled());
        QVERIFY(finished.wait(20000));
        QVERIFY2(peer.failure().isEmpty(), qPrintable(peer.failure()));
        QVERIFY(get("AllDevicesPage")->isEnabled());
        QCOMPARE(listed(), (QList<int>{2, 5, 150, 300}));
        QCOMPARE(listedText(150), QStringLiteral("Loaded 150"));
        const DeviceTableModel& model = overview().model();
        QCOMPARE(model.index(model.rowOf(150), int(DeviceColumn::ZoneLamps)).data().toString(),
                 QStringLiteral("Lobby"));
        QCOMPARE(overview().source(), QStringLiteral("the controller on COM1, station 1"));
    }

    // An import replaces the table and the Device Data page shows the imported slot, not its
    // old contents.
    void importShowsOnThePage() {
        showPage("DevicePage");
        edit("DevIdxTxt")->setText("3");
        edit("DevIDTxt")->setText("33");
        edit("DevTextTxt")->setText("old text");
        DeviceTable imported;
        imported.Initialise();
        imported[3] = Slot(3000, "Imported three");
        imported[4] = Slot(4000, "Imported four");
        const QString path = dir_.filePath("devices.csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ExportDeviceCsv(imported, frm_->zoneLampList()));
        file.close();
        SetFileDialogHook([&](const FileDialogRequest&) { return path; });
        SetAnswerHook([](const QString&) { return true; });
        // The page's edits are unsaved: they are discarded for the import.
        QStringList asked;
        SetSaveAnswerHook([&](const QString& question) {
            asked << question;
            return SaveAnswer::Discard;
        });
        showPage("AllDevicesPage");
        get<QPushButton>("ImportCsvBtn")->click();
        SetSaveAnswerHook({});
        QCOMPARE(asked, QStringList{"Save changes to Untitled?"});
        QCOMPARE(messages_.size(), 1); // the question
        QCOMPARE(listed(), (QList<int>{3, 4}));
        QCOMPARE(frm_->deviceTable()[3].deviceId, 3000);
        QCOMPARE(edit("DevIDTxt")->text(), QStringLiteral("3000"));
        QCOMPARE(edit("DevTextTxt")->text(), QStringLiteral("Imported three"));
        QVERIFY(frm_->devicePage().pageLoaded());
        QCOMPARE(get<QStatusBar>("StatusBar1")->currentMessage(),
                 QStringLiteral("Imported 2 devices from ") + path);
    }

    // In the zone matrix a click on a check box, or Space on it, turns that zone lamp on or off
    // for the device as one step: the Device Data page shows it at once, the bits beyond the
    // zone lamps stay, and Undo takes each step back.
    void zoneMatrixToggles() {
        DeviceSlot seven = Slot(70, "Seven");
        seven.zoneMask = 0b1;
        DeviceSlot eight = Slot(80, "Eight");
        eight.zoneMask = 0b1000000000; // bit 9: no zone lamp has it
        frm_->deviceTable()[7] = seven;
        frm_->deviceTable()[8] = eight;
        showPage("DevicePage");
        frm_->devicePage().GoToSlot(7);
        showPage("AllDevicesPage");
        get<QCheckBox>("ZoneMatrixCk")->click();
        auto* view = get<QTableView>("ZoneMatrixView");
        QVERIFY(view->isVisible());
        QList<bool> marks(8, false);
        marks[0] = true;
        QCOMPARE(zoneMarks(), marks);

        // A click on the check box of Zone2 of the device the Device Data page shows.
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.rect = view->visualRect(matrixCell(7, 2));
        option.features = QStyleOptionViewItem::HasCheckIndicator;
        const QRect box =
            view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(frm_->deviceTable()[7].zoneMask, 0b101);
        QCOMPARE(frm_->document().undoText(), QStringLiteral("Edit Device 7"));
        marks[2] = true;
        QCOMPARE(zoneMarks(), marks);
        QCOMPARE(matrixCell(7, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(frm_->deviceTable()[8], eight);

        // Space on Zone1 of the other device.
        view->setFocus();
        view->setCurrentIndex(matrixCell(8, 1));
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(frm_->deviceTable()[8].zoneMask, 0b1000000010);
        QCOMPARE(frm_->document().undoText(), QStringLiteral("Edit Device 8"));
        QCOMPARE(view->currentIndex(), matrixCell(8, 1));
        QCOMPARE(zoneMarks(), marks);

        get<QPushButton>("UndoBtn")->click();
        QCOMPARE(frm_->deviceTable()[8], eight);
        get<QPushButton>("UndoBtn")->click();
        QCOMPARE(frm_->deviceTable()[7], seven);
        marks[2] = false;
        QCOMPARE(zoneMarks(), marks);
        QCOMPARE(matrixCell(7, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }

    // A zone lamp renamed in the Zone Lamps dialog shows in the tab.
    void zoneLampRenameShows() {
        DeviceSlot slot = Slot(10, "Hall");
        slot.zoneMask = 0b100;
        frm_->deviceTable()[9] = slot;
        showPage("AllDevicesPage");
        QSignalSpy reset(&overview().model(), &QAbstractItemModel::modelReset);
        ModalDriver driver([&](QDialog* dialog) {
            frm_->zoneLampList().setName(2, QStringLiteral("Lobby"));
            dialog->accept();
        });
        frm_->ZoneBtnClick();
        QVERIFY(driver.ran());
        QVERIFY(reset.count() >= 1);
        const DeviceTableModel& model = overview().model();
        QCOMPARE(model.index(model.rowOf(9), int(DeviceColumn::ZoneLamps)).data().toString(),
                 QStringLiteral("Lobby"));
    }
};

QTEST_MAIN(TestAllDevices)
#include "test_alldevices.moc"
