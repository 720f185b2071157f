// The configuration as one document: every change one step that Undo takes back and Redo
// makes again, the caption's file name and unsaved mark, and the question before unsaved
// changes would be thrown away.
#include "FindControl.h"
#include "MainWindowFixture.h"
#include "ModalDriver.h"
#include "TestSlots.h"
#include "app/QN520Main.h"
#include "config/ConfigFile.h"
#include "config/DeviceBulkEdit.h"
#include "config/DeviceCsv.h"
#include "model/SlotText.h"
#include "ui/AllDevicesPage.h"
#include "ui/DevicePage.h"
#include "ui/DeviceTableModel.h"
#include "ui/EditSelectedDialog.h"
#include "ui/FileDialogs.h"
#include "ui/Messages.h"
#include "ui/Zone.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <memory>

using namespace qn520;

namespace {

// The caption of a window with no file and no unsaved changes. The tests build the other captions
// from it: " - " and the file name, then "*" for unsaved changes, as in kTitle + " - North
// Wing.ini*".
const QString kTitle = QStringLiteral("Quenvara 520 Programming 1.00");

// The ways of changing the configuration that steps() goes through. A new value needs a case in
// makeStep, a row in steps_data and, unless it changes the text of slot 7, a case in shown.
enum class Step { DevicePage, TableCell, EditSelected, Paste, ZoneLamp, General, FileLoad };
// The actions guardedActions() tries with unsaved changes. Exit and Close end with the window
// closed, so the test checks them apart from the three that replace data.
enum class Action { Exit, Close, FileLoad, LoadFromController, ImportCsv };

} // namespace

// QTest::addColumn and QFETCH carry these types through Qt's meta-type system. The macro
// specialises a template of the global namespace, so it stands outside the unnamed one.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(SaveAnswer)

class TestEditing : public QObject {
    Q_OBJECT
    std::unique_ptr<TQN520Frm> frm_;
    // Built on the window's zone lamp list and on the window itself, so it has to go first.
    // CloseMainWindow keeps that order, and so does the declaration after frm_, since members are
    // destroyed in reverse.
    std::unique_ptr<TZonesFrm> zonesFrm_;
    // The texts the message hook caught. init() empties it before each test function and each data
    // row, so the sizes compared below count from the start of that row.
    QStringList messages_;
    // One directory for the whole run: files written by one data row are still there for the next,
    // so a test that checks whether a file exists must remove it first.
    QTemporaryDir dir_;

    // Finds a control of the main window by its object name. The default type is enough where a
    // tab page is passed on as a plain widget.
    template <class T = QWidget> T* get(const char* name) const {
        return FindControl<T>(frm_.get(), name);
    }
    QLineEdit* edit(const char* name) const { return get<QLineEdit>(name); }
    SiteDocument& doc() { return frm_->document(); }
    // Switches the tab as a click would, with the same effects: opening the All Devices tab
    // commits what was typed on the Device Data page.
    void showPage(const char* name) {
        get<QTabWidget>("PageControl1")->setCurrentWidget(get(name));
    }
    QTableView* view() { return get<QTableView>("DeviceView"); }
    // Selects the rows of the given slots in the All Devices table. Rows are found by the slot
    // number they carry, because a row's place in the proxy is not its slot number; a slot that is
    // not listed is passed over.
    void selectSlots(const QList<int>& indexes) {
        auto& proxy = frm_->allDevicesPage().proxy();
        // The selects below add to the selection, so rows of an earlier call would otherwise stay
        // in it.
        view()->clearSelection();
        for (int r = 0; r < proxy.rowCount(); ++r)
            if (indexes.contains(proxy.index(r, 0).data(DeviceTableModel::kSlotRole).toInt()))
                view()->selectionModel()->select(proxy.index(r, 0), QItemSelectionModel::Select |
                                                                        QItemSelectionModel::Rows);
    }
    // An index of the table model itself, not of the proxy the view shows: right for the model's
    // setData, wrong for the view. The slot must be listed already.
    QModelIndex cell(int slot, DeviceColumn column) {
        auto& model = frm_->allDevicesPage().model();
        return model.index(model.rowOf(slot), int(column));
    }
    // Two used slots, 7 and 8, set up as no step: the start is clean.
    void twoDevices() {
        // Writing straight into the table goes round the document, so nothing lands on the undo
        // stack and canUndo() stays false.
        frm_->deviceTable()[7] = MakeSlot(70, kTypeFollower, kOutputSound, 1, 0, "", "Seven");
        frm_->deviceTable()[8] = MakeSlot(80, kTypeFollower, kOutputSound, 1, 0, "", "Eight");
        // Lists the two slots in the tab, so that cell() and selectSlots() can find their rows.
        frm_->allDevicesPage().Refresh();
    }
    // Makes one change by the route the step stands for. twoDevices() must have run, as most cases
    // work on slot 7 or on both slots. A QVERIFY that fails here returns from this helper, not
    // from the test that called it.
    void makeStep(Step step) {
        switch (step) {
        case Step::DevicePage:
            showPage("DevicePage");
            frm_->devicePage().GoToSlot(7);
            edit("DevTextTxt")->setText("Seven changed");
            // Going to another slot commits the one being left; until then the new text is in the
            // edit field and not yet a step.
            frm_->devicePage().GoToSlot(8);
            break;
        case Step::TableCell:
            showPage("AllDevicesPage");
            // Sets the value through the model, the way a cell editor hands it over; true means
            // the table took it.
            QVERIFY(frm_->allDevicesPage().model().setData(cell(7, DeviceColumn::Text),
                                                           "Seven changed"));
            break;
        case Step::EditSelected: {
            showPage("AllDevicesPage");
            selectSlots({7, 8});
            DeviceBulkEdit bulk;
            // Both selected slots get this pattern, but shown() reads slot 7, so the text slot 8
            // ends up with plays no part in the check.
            bulk.textPattern = QStringLiteral("Seven changed");
            QVERIFY(frm_->allDevicesPage().EditSelected(bulk));
            break;
        }
        case Step::Paste:
            showPage("AllDevicesPage");
            selectSlots({7, 8});
            // The first line names the column, the next two go to the selected rows in order: slot
            // 7 gets the new text and slot 8 the text it has. The step is still named for two
            // devices.
            QGuiApplication::clipboard()->setText("Text\nSeven changed\nEight\n");
            frm_->allDevicesPage().DeviceViewPaste();
            break;
        case Step::ZoneLamp: {
            // The driver must exist before ZoneBtnClick, which does not return until the dialog is
            // closed. Its timer fires inside the dialog's event loop, renames the first zone lamp
            // and accepts.
            ModalDriver driver([&](QDialog* dialog) {
                frm_->zoneLampList().setName(0, QStringLiteral("Seven changed"));
                dialog->accept();
            });
            frm_->ZoneBtnClick();
            QVERIFY(driver.ran());
            break;
        }
        case Step::General:
            // Setting the text is enough to make the step: the General page needs no commit from
            // leaving a field or a tab.
            edit("FaultTxt")->setText("9");
            break;
        // The file is a copy of the present configuration with another text in slot 7, so that
        // text is what the load changes and what Undo has to bring back.
        case Step::FileLoad: {
            const QString path = dir_.filePath("other.ini");
            DeviceTable table = frm_->deviceTable();
            StoreField(table[7].text, "Seven changed");
            QVERIFY(SaveConfiguration(path, frm_->ReadSiteSettings(), frm_->zoneLampList(), table,
                                      TimeNotation::FromSystem())
                        .ok());
            QVERIFY(frm_->OpenFile(path));
            break;
        }
        }
    }
    // What each step changes, as the pages show it.
    QString shown(Step step) {
        switch (step) {
        case Step::ZoneLamp:
            return frm_->zoneLampList().name(0);
        case Step::General:
            return edit("FaultTxt")->text();
        // The other five steps all change the text of slot 7, so it is read from the table they
        // share.
        default:
            return SlotText(frm_->deviceTable()[7]);
        }
    }

private slots:
    // Runs before each data row too, so each row starts with a new window, no file and an empty
    // undo stack. The message hook is in place before the window is made, so a message is
    // collected instead of waiting in a box for a click.
    void init() {
        QVERIFY(dir_.isValid());
        messages_.clear();
        SetMessageHook([this](MessageKind, const QString& text) { messages_.append(text); });
        QVERIFY(test::OpenMainWindow(frm_, zonesFrm_));
    }
    // The hooks are global and the tests' lambdas refer to local variables of the test function,
    // so none may stay set when the next test starts.
    void cleanup() {
        test::CloseMainWindow(frm_, zonesFrm_);
        SetMessageHook({});
        SetSaveAnswerHook({});
        SetFileDialogHook({});
    }

    // Each way of changing the configuration is one named step: Undo shows the state before
    // it on the pages, Redo the state after.
    void steps_data() {
        // The columns are the way of changing, the step's name on the undo stack, and the value
        // shown() gives before and after it.
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("device page") << Step::DevicePage << "Edit Device 7"
                                     << "Seven"
                                     << "Seven changed";
        QTest::newRow("table cell") << Step::TableCell << "Edit Device 7"
                                    << "Seven"
                                    << "Seven changed";
        // The number in the name is the count of selected devices, here slots 7 and 8.
        QTest::newRow("edit selected") << Step::EditSelected << "Edit Selected (2 devices)"
                                       << "Seven"
                                       << "Seven changed";
        QTest::newRow("paste") << Step::Paste << "Paste (2 devices)"
                               << "Seven"
                               << "Seven changed";
        // For this row and the General row the value before comes from a new window, not from
        // twoDevices(): the first zone lamp is named Zone0 and the Fault field holds 1.
        QTest::newRow("zone lamp") << Step::ZoneLamp << "Edit Zone Lamp"
                                   << "Zone0"
                                   << "Seven changed";
        QTest::newRow("general") << Step::General << "Edit General"
                                 << "1"
                                 << "9";
        QTest::newRow("load from file") << Step::FileLoad << "Load from File"
                                        << "Seven"
                                        << "Seven changed";
    }
    void steps() {
        QFETCH(Step, step);
        QFETCH(QString, name);
        QFETCH(QString, before);
        QFETCH(QString, after);
        twoDevices();
        // Makes sure the step has something to change; if the value were already the new one, the
        // checks after it would prove nothing.
        QCOMPARE(shown(step), before);
        makeStep(step);
        QCOMPARE(messages_, QStringList());
        QCOMPARE(shown(step), after);
        QCOMPARE(doc().undoText(), name);
        QCOMPARE(get<QPushButton>("UndoBtn")->toolTip(), "Undo " + name);
        // Opening this tab commits the Device Data page. That must add no step of its own, or the
        // Undo click below would take back the wrong one.
        showPage("AllDevicesPage");
        // One click has to bring the old value back, which shows that the change was a single
        // step, even where it covered two devices.
        get<QPushButton>("UndoBtn")->click();
        QCOMPARE(shown(step), before);
        QCOMPARE(get<QPushButton>("RedoBtn")->toolTip(), "Redo " + name);
        get<QPushButton>("RedoBtn")->click();
        QCOMPARE(shown(step), after);
        // Ctrl+Z where no text field takes it.
        frm_->activateWindow();
        // Qt matches a shortcut against the active window, so the keys below would do nothing
        // before the window is active.
        QVERIFY(QTest::qWaitForWindowActive(frm_.get()));
        view()->setFocus();
        QTest::keyClick(view(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shown(step), before);
        QTest::keyClick(view(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(shown(step), after);
    }

    // The Device Data page shows a cell's edit at once.
    void tableEditShowsOnThePage() {
        twoDevices();
        showPage("DevicePage");
        // The page has to show slot 7 before the cell is edited, since the test is about a page
        // already open on the slot that changes.
        frm_->devicePage().GoToSlot(7);
        showPage("AllDevicesPage");
        QVERIFY(frm_->allDevicesPage().model().setData(cell(7, DeviceColumn::DeviceId), "4711"));
        QCOMPARE(edit("DevIDTxt")->text(), QStringLiteral("4711"));
        // 0 is the device ID of a free slot, so it is refused as a cell value: setData returns
        // false and the message says why.
        QVERIFY(!frm_->allDevicesPage().model().setData(cell(7, DeviceColumn::DeviceId), "0"));
        // The message may come after setData has returned, so the check keeps the event loop
        // running until it arrives.
        QTRY_COMPARE(messages_.size(), 1);
        QVERIFY2(messages_[0].startsWith("Device ID of device 7 was not changed"),
                 qPrintable(messages_[0]));
        // The refused 0 left the value of the edit before it.
        QCOMPARE(frm_->deviceTable()[7].deviceId, 4711);
    }

    // A bad pasted cell changes nothing and names its row and column.
    void badPasteChangesNothing() {
        twoDevices();
        showPage("AllDevicesPage");
        selectSlots({7, 8});
        // The header counts as row 1, so the bad "x" is in row 3, column 1. The row before it is
        // sound, which shows that a paste is taken as a whole or not at all.
        QGuiApplication::clipboard()->setText("Device ID\tText\n5\tfine\nx\tfine too\n");
        frm_->allDevicesPage().DeviceViewPaste();
        QCOMPARE(messages_.size(), 1);
        QVERIFY2(messages_[0].contains("Row 3, column 1 (Device ID)"), qPrintable(messages_[0]));
        QCOMPARE(SlotText(frm_->deviceTable()[7]), QStringLiteral("Seven"));
        // twoDevices() made no step, so an empty undo stack means the paste made none either.
        QVERIFY(!doc().canUndo());
    }

    // The caption names the file and marks unsaved changes; back at the saved state by Undo,
    // the mark goes.
    void caption() {
        QCOMPARE(frm_->windowTitle(), kTitle);
        edit("FaultTxt")->setText("9");
        QCOMPARE(frm_->windowTitle(), kTitle + "*");
        const QString path = dir_.filePath("North Wing.ini");
        // Answers the save dialog with the path, so no real file dialog opens.
        SetFileDialogHook([&](const FileDialogRequest&) { return path; });
        get<QPushButton>("FileSaveBtn")->click();
        QCOMPARE(frm_->windowTitle(), kTitle + " - North Wing.ini");
        edit("FaultTxt")->setText("12");
        QCOMPARE(frm_->windowTitle(), kTitle + " - North Wing.ini*");
        // Takes back 12 and returns to 9, the value that was saved, so the configuration matches
        // the file again.
        frm_->UndoClick();
        QCOMPARE(frm_->windowTitle(), kTitle + " - North Wing.ini");
        QCOMPARE(edit("FaultTxt")->text(), QStringLiteral("9"));
        // Goes back past the saved state: Fault is 1 again while the file holds 9, so the mark
        // returns although nothing new was typed. The file name stays.
        frm_->UndoClick();
        QCOMPARE(frm_->windowTitle(), kTitle + " - North Wing.ini*");
    }

    // The Com Port is no value of the file: changing it marks nothing unsaved and is no step,
    // and Undo of another change leaves it. The station is in the file: changing it marks.
    void comPortNotSaved() {
        edit("ComTxt")->setText("3");
        QCOMPARE(frm_->windowTitle(), kTitle);
        QVERIFY(!doc().canUndo());
        QStringList asked;
        // With Cancel a question would also keep the window open; the list left empty below proves
        // that none was asked.
        SetSaveAnswerHook([&](const QString& question) {
            asked << question;
            return SaveAnswer::Cancel;
        });
        // Closes the window without destroying it: frm_ still owns it, and the edits below go on
        // working on it.
        frm_->close();
        QCOMPARE(asked, QStringList());
        edit("StaTxt")->setText("4");
        QCOMPARE(frm_->windowTitle(), kTitle + "*");
        frm_->UndoClick();
        QCOMPARE(frm_->windowTitle(), kTitle);
        QCOMPARE(edit("StaTxt")->text(), QStringLiteral("1"));
        // The Undo above put the station back to 1 and must not carry the port back with it.
        QCOMPARE(frm_->ReadSiteSettings().comPort, 3);
    }

    // Each action that would throw unsaved changes away asks first: Save saves and goes on,
    // Discard goes on, Cancel stops the action.
    void guardedActions_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<SaveAnswer>("answer");
        const std::pair<const char*, Action> actions[] = {
            {"exit", Action::Exit},
            {"close", Action::Close},
            {"load from file", Action::FileLoad},
            {"load from controller", Action::LoadFromController},
            {"import csv", Action::ImportCsv}};
        const std::pair<const char*, SaveAnswer> answers[] = {{"save", SaveAnswer::Save},
                                                              {"discard", SaveAnswer::Discard},
                                                              {"cancel", SaveAnswer::Cancel}};
        // Five actions with three answers each give 15 rows, named like "exit, save".
        for (const auto& [actionName, action] : actions)
            for (const auto& [answerName, answer] : answers)
                QTest::addRow("%s, %s", actionName, answerName) << action << answer;
    }
    // Runs the action with an unsaved change, then, where the first round leaves the window open
    // and the change in place, once more after Undo. That second round is reached by Cancel for
    // Exit and Close and by Discard for the other three.
    void guardedActions() {
        QFETCH(Action, action);
        QFETCH(SaveAnswer, answer);
        const QString saved = dir_.filePath("guarded.ini");
        // A row with the answer Save leaves this file in the shared directory, and the check that
        // it exists would then be wrong for the next row.
        QFile::remove(saved);
        QStringList asked;
        SetSaveAnswerHook([&](const QString& question) {
            asked << question;
            return answer;
        });
        QList<FileDialogRequest::Mode> dialogs;
        // Records the mode of each request: a Save request gets the path above, and an Open
        // request is the sign that a load or import went on past the question.
        SetFileDialogHook([&](const FileDialogRequest& request) {
            dialogs << request.mode;
            return request.mode == FileDialogRequest::Mode::Save ? saved : QString();
        });
        ComPortMap ports;
        // Port 1 leads to a path that does not exist, so a load from the controller starts, fails
        // soon and still reports its end, without touching a real port.
        ports.setOverride(1, dir_.filePath("no-such-line"));
        frm_->SetComPortMap(ports);
        edit("FaultTxt")->setText("9");

        // Nothing unsaved: nothing is asked.
        for (bool changed : {true, false}) {
            if (!changed) {
                // Takes back the Fault value so nothing is unsaved, and empties both lists so the
                // second round counts from zero.
                frm_->UndoClick();
                asked.clear();
                dialogs.clear();
            }
            // Made before the click, so the signal cannot be missed.
            QSignalSpy finished(frm_.get(), &TQN520Frm::TransferFinished);
            switch (action) {
            case Action::Exit:
                get<QPushButton>("ExitBtn")->click();
                break;
            case Action::Close:
                frm_->close();
                break;
            case Action::FileLoad:
                get<QPushButton>("FileLoadBtn")->click();
                break;
            case Action::LoadFromController:
                get<QPushButton>("LoadBtn")->click();
                break;
            case Action::ImportCsv:
                frm_->allDevicesPage().ImportCsvBtnClick();
                break;
            }
            // With nothing unsaved the action goes on whatever the answer would be; otherwise
            // Cancel alone stops it.
            const bool goesOn = !changed || answer != SaveAnswer::Cancel;
            // Compares the whole list, so a question asked twice fails too. The name is Untitled
            // because no file has been loaded or saved yet.
            QCOMPARE(asked, changed ? QStringList{"Save changes to Untitled?"} : QStringList{});
            QCOMPARE(QFile::exists(saved), changed && answer == SaveAnswer::Save);
            if (action == Action::Exit || action == Action::Close) {
                // Closing hides the window, so it is still visible exactly when the answer was
                // Cancel.
                QCOMPARE(frm_->isVisible(), !goesOn);
                if (!goesOn)
                    continue;
                break; // the window is closed
            }
            if (action == Action::LoadFromController) {
                // The transfer is under way when click() returns. Waiting for its end keeps the
                // second round and cleanup() from meeting a busy window.
                QCOMPARE(frm_->isBusy(), goesOn);
                if (goesOn)
                    QVERIFY(finished.wait(5000));
            } else {
                // Open requests alone are counted, as the answer Save brings a Save request of its
                // own.
                QCOMPARE(dialogs.count(FileDialogRequest::Mode::Open), goesOn ? 1 : 0);
            }
            if (changed && answer == SaveAnswer::Save)
                QCOMPARE(frm_->windowTitle(), kTitle + " - guarded.ini");
            if (changed && answer != SaveAnswer::Discard)
                break; // saved or cancelled: the second round would find other states
        }
    }

    // A slot shown on the Device Data page and left without an edit stays as the file gave
    // it, in a form the page cannot show (three type bits, a Dome Light ID of 0): going to
    // another slot, to the All Devices tab or saving adds no step, no unsaved mark, and the
    // saved file holds the slot as it was.
    void showingKeepsSlot() {
        const QString path = dir_.filePath("keep.ini");
        DeviceTable table = frm_->deviceTable();
        // The zone mask 0x0300 sets bits 8 and 9, beyond the eight zone lamps the page lists, so a
        // commit built from the check marks alone would lose them.
        table[4] = MakeSlot(40, 79, kOutputSound, 0, 0x0300, "12", "Room 4");
        QVERIFY(SaveConfiguration(path, frm_->ReadSiteSettings(), frm_->zoneLampList(), table,
                                  TimeNotation::FromSystem())
                    .ok());
        QVERIFY(frm_->OpenFile(path));
        showPage("DevicePage");
        frm_->devicePage().GoToSlot(4);
        // The page shows 1 where the slot holds 0. Writing back what the page shows would turn the
        // 0 into 1, which the read at the end would find.
        QCOMPARE(edit("DomeIDTxt")->text(), QStringLiteral("1"));
        // Leaving slot 4 commits it, and so does opening the All Devices tab below; both must see
        // that nothing was edited.
        frm_->devicePage().GoToSlot(5);
        frm_->devicePage().GoToSlot(4);
        showPage("AllDevicesPage");
        QCOMPARE(frm_->windowTitle(), kTitle + " - keep.ini");
        // The one step is the load from the file itself.
        QCOMPARE(doc().undoStack().count(), 1);
        const QString saved = dir_.filePath("kept.ini");
        SetFileDialogHook([&](const FileDialogRequest&) { return saved; });
        get<QPushButton>("FileSaveBtn")->click();
        SiteSettings settings;
        ZoneLampList zones;
        DeviceTable read;
        read.Initialise();
        QVERIFY(LoadConfiguration(saved, settings, zones, read, TimeNotation::FromSystem()).ok());
        QCOMPARE(int(read[4].deviceFlags), 79);
        QCOMPARE(int(read[4].domeId), 0);
        // Compares the whole slot with the one written at the start, capcode, text and zone mask
        // included.
        QVERIFY(read[4] == table[4]);
        QCOMPARE(doc().undoStack().count(), 1);
    }

    // The dialog's values: only what is ticked, the check lists as added and removed bits.
    void editSelectedDialog() {
        TEditSelectedFrm dialog(2, ZoneLampList::Defaults());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Selected Devices"));
        // Nothing ticked yet: the optional values are empty and the bit masks 0, so this edit
        // would change no device.
        const DeviceBulkEdit untouched = dialog.Edit();
        QVERIFY(!untouched.typeItem && !untouched.textPattern && !untouched.firstDeviceId);
        QCOMPARE(untouched.zonesOn | untouched.zonesOff | untouched.outputsOn, 0);
        FindControl<QCheckBox>(&dialog, "TypeCk")->setChecked(true);
        FindControl<QComboBox>(&dialog, "TypeCmb")->setCurrentIndex(2);
        FindControl<QCheckBox>(&dialog, "NumberTextsCk")->setChecked(true);
        FindControl<QLineEdit>(&dialog, "TextPatternTxt")->setText("Room {n} Bed A");
        auto* zones = FindControl<QListWidget>(&dialog, "ZoneLst");
        // A checked item gives a bit to switch on, an unchecked one a bit to switch off, and a
        // partly checked one neither. Item 1 becomes 0b10 in zonesOn and item 3 becomes 0b1000 in
        // zonesOff.
        zones->item(1)->setCheckState(Qt::Checked);
        zones->item(3)->setCheckState(Qt::Unchecked);
        FindControl<QListWidget>(&dialog, "OutputLst")->item(0)->setCheckState(Qt::Unchecked);
        const DeviceBulkEdit edit = dialog.Edit();
        QCOMPARE(edit.typeItem, std::optional<int>(2));
        QCOMPARE(edit.textPattern, std::optional<QString>("Room {n} Bed A"));
        // The test never sets the first number; 1 is what the dialog starts with.
        QCOMPARE(edit.firstNumber, 1);
        QCOMPARE(int(edit.zonesOn), 0b10);
        QCOMPARE(int(edit.zonesOff), 0b1000);
        QCOMPARE(int(edit.outputsOff), int(kOutputSound));
        QVERIFY(!edit.active && !edit.capcode);
    }

    // With ten zone lamps (a file may bring them) the ninth and tenth can be removed or left
    // as each device has them, never added: a controller holds eight.
    void editSelectedDialogZoneLampsPastTheEighth() {
        // Makes the entries Z1=1 to Z10=10, two more than a controller holds.
        QStringList entries;
        for (int i = 1; i <= 10; ++i)
            entries << QStringLiteral("Z%1=%2").arg(i).arg(i);
        TEditSelectedFrm dialog(2, ZoneLampList(entries));
        auto* zones = FindControl<QListWidget>(&dialog, "ZoneLst");
        QCOMPARE(zones->count(), 10);
        zones->item(7)->setCheckState(Qt::Checked);
        // The list does not let the ninth item be checked and makes it unchecked, which means
        // remove. The tenth is tried the same way and then set back to partly checked, which means
        // leave as it is.
        zones->item(8)->setCheckState(Qt::Checked);
        zones->item(9)->setCheckState(Qt::Checked);
        QCOMPARE(zones->item(8)->checkState(), Qt::Unchecked);
        zones->item(9)->setCheckState(Qt::PartiallyChecked);
        QVERIFY(zones->item(8)->toolTip().contains("A controller holds eight zone lamps"));
        const DeviceBulkEdit edit = dialog.Edit();
        // The eighth lamp, bit 7, is the last that can be added. The ninth, bit 8, is removed, and
        // the tenth, bit 9, is in neither mask.
        QCOMPARE(int(edit.zonesOn), 1 << 7);
        QCOMPARE(int(edit.zonesOff), 1 << 8);
    }

    // Load from File tells, in one message, each line of the file that the tool cannot take
    // as written and what it made of it; the pages show that. A sound file loads in silence.
    void loadTellsValuesNotTakenAsWritten() {
        const QString path = dir_.filePath("odd.ini");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\r\nFault=99\r\nMomentary=1\r\n[Zones]\r\nHall=010\r\n"
                   "Hall=011\r\n[Device 4]\r\nIndex=4\r\nDevice ID=1e3\r\n[Device 5]\r\n"
                   "Index=5\r\nDevice ID=55\r\nCapcode=12345678\r\n");
        file.close();
        SetFileDialogHook([&](const FileDialogRequest&) { return path; });
        // Without the hook the message opens as a real box, so its title and text can be read as
        // the user sees them.
        SetMessageHook({});
        QString shown, title;
        // Set up before the click below, which does not return until the box is closed.
        ModalDriver driver([&](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            QVERIFY(box);
            title = box->windowTitle();
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        get<QPushButton>("FileLoadBtn")->click();
        QVERIFY(driver.ran());
        QCOMPARE(title, QStringLiteral("QN520"));
        // Each entry is one line of the message: a heading, a blank line, the five findings in the
        // order of the file, a blank line and the advice.
        const QStringList expected{
            QDir::toNativeSeparators(path) + ": some lines do not read as they are written. The "
                                             "pages show what the tool made of them, and a send "
                                             "sends what the pages show.",
            "",
            "line 2, [General] Fault \"99\": the General page's range is 0 to 18; the page shows "
            "18",
            "line 3, [General] Momentary \"1\": the General page's range is 2 to 99; the page "
            "shows 2",
            "line 6, [Zones] Hall \"011\": zone lamp 2 has the name of zone lamp 1 (line 5), and a "
            "file does not tell capitals from small letters: a program that reads it by names "
            "gives both the ID \"010\"; listed as \"Hall=011\" with its own ID",
            "line 9, [Device 4] Device ID \"1e3\": it is not a plain decimal number; taken as 0, "
            "so the slot stays free: nothing of this section is shown or sent",
            "line 13, [Device 5] Capcode \"12345678\": it has 8 characters; a device's capcode "
            "holds 7; taken as \"1234567\"",
            "",
            "Correct these lines in the file and load it again, or check the pages and save the "
            "file."};
        QCOMPARE(shown.split(u'\n'), expected);
        // The pages show what the message says.
        QCOMPARE(edit("FaultTxt")->text(), QStringLiteral("18"));
        QCOMPARE(edit("MomTxt")->text(), QStringLiteral("2"));
        // Both lamps stay in the list, each with its own ID, although they share a name.
        QCOMPARE(frm_->zoneLampList().entries(), (QStringList{"Hall=010", "Hall=011"}));
        QCOMPARE(frm_->deviceTable()[4].deviceId, 0);
        QCOMPARE(FieldValue(frm_->deviceTable()[5].capcode), QByteArray("1234567"));
        // No "*": values the tool had to change while loading do not count as unsaved changes.
        QCOMPARE(frm_->windowTitle(), kTitle + " - odd.ini");

        // One message, whatever the number of lines; none for a sound file.
        SetMessageHook([this](MessageKind, const QString& text) { messages_.append(text); });
        // OpenFile returns true for such a file: it is loaded, and the message is a report, not a
        // refusal.
        QVERIFY(frm_->OpenFile(path));
        QCOMPARE(messages_.size(), 1);
        // Writes the values as they were taken, so they now read as written. The default zone
        // lamps replace the two named Hall, which would be reported again.
        QVERIFY(SaveConfiguration(path, frm_->ReadSiteSettings(), ZoneLampList::Defaults(),
                                  frm_->deviceTable(), TimeNotation::FromSystem())
                    .ok());
        QVERIFY(frm_->OpenFile(path));
        QCOMPARE(messages_.size(), 1);
    }

    // A file named at start opens as "Load from File" opens it; one that cannot be read
    // leaves the tool as it started, with the message.
    void openAtStart() {
        const QString path = dir_.filePath("start.ini");
        DeviceTable table = frm_->deviceTable();
        table[12] = MakeSlot(1200, kTypeFollower, kOutputSound, 1, 0, "", "Lobby");
        QVERIFY(SaveConfiguration(path, frm_->ReadSiteSettings(), frm_->zoneLampList(), table,
                                  TimeNotation::FromSystem())
                    .ok());
        // The failing open comes first, on a new window, so the checks after it can tell that
        // caption and table are untouched. Slot 12 is used in start.ini and must still be free
        // here.
        QVERIFY(!frm_->OpenFile(dir_.filePath("missing.ini")));
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(frm_->windowTitle(), kTitle);
        QCOMPARE(frm_->deviceTable()[12].deviceId, 0);
        QVERIFY(frm_->OpenFile(path));
        QCOMPARE(frm_->deviceTable()[12].deviceId, 1200);
        QCOMPARE(frm_->windowTitle(), kTitle + " - start.ini");
    }
};

// Makes a main() that creates the QApplication and runs the private slots as tests. The class is
// declared in a source file, so the moc output has to be included after it.
QTEST_MAIN(TestEditing)
#include "test_editing.moc"
