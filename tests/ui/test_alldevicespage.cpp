/*
 * Drives the all-devices tab the way a user would and checks what it shows, copies, exports,
 * imports and prints against a small device table held in memory. Tests write the document's
 * storage directly and call Refresh, then read the result back through the page's proxies, labels,
 * signals and the clipboard. Message boxes, questions and file dialogs go through global hooks, so
 * a test supplies the answers and inspects the recorded texts. Qt Test runs init and cleanup
 * around each test function and each data row, so every run starts with a fresh page and the same
 * four devices.
 */
#include "FindControl.h"
#include "ModalDriver.h"
#include "TestSlots.h"
#include "config/DeviceCsv.h"
#include "model/CodePage.h"
#include "model/DeviceColumns.h"
#include "ui/AllDevicesPage.h"
#include "ui/DeviceTableModel.h"
#include "ui/FileDialogs.h"
#include "ui/Messages.h"
#include "ui/ZoneMatrixModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qn520;

// A tab over a small table: four used slots whose values sort differently as numbers and as
// texts, and three named zone lamps.
class TestAllDevicesPage : public QObject {
    Q_OBJECT
    SiteDocument doc_;
    // The document's storage: set-up writes it directly, as no step.
    DeviceTable& table_ = doc_.tableStorage();
    // Like table_, a reference into doc_, so doc_ has to be declared first. Assigning to either
    // one overwrites the document's own object in place, which is how the page sees the new
    // values.
    ZoneLampList& zones_ = doc_.zoneLampStorage();
    // Built anew by init. It is declared after doc_, so it is destroyed before the document it
    // refers to.
    std::unique_ptr<AllDevicesPage> page_;
    // Filled by the message hook in the order the page reports. A question is recorded here as
    // well as answered, so an import that asks leaves one entry even when nothing went wrong.
    QList<QPair<MessageKind, QString>> messages_;
    // One directory for the whole run, not one per test: a file written by one test is still there
    // for the next, so a test that needs a file to be absent has to remove it itself.
    QTemporaryDir dir_;

    template <class T = QWidget> T* get(const char* name) const {
        return FindControl<T>(page_.get(), name);
    }
    QSortFilterProxyModel& proxy() { return page_->proxy(); }
    // The slots of the rows as shown, top to bottom.
    QList<int> shownSlots() {
        QList<int> indexes;
        for (int r = 0; r < proxy().rowCount(); ++r)
            indexes << proxy().index(r, 0).data(DeviceTableModel::kSlotRole).toInt();
        return indexes;
    }
    // Looks the slot up in the source model, not the proxy, so the answer does not depend on
    // sorting or filtering. The slot must have a row there: showFreeSlots asks for slot 1 only
    // after the free slots have been switched on.
    QString cell(int slot, DeviceColumn column) {
        const int row = page_->model().rowOf(slot);
        return page_->model().index(row, int(column)).data().toString();
    }
    // Slots that are filtered out have no proxy row and are passed over silently.
    void selectRows(const QList<int>& indexes) {
        auto* view = get<QTableView>("DeviceView");
        view->clearSelection();
        for (int r = 0; r < proxy().rowCount(); ++r)
            if (indexes.contains(proxy().index(r, 0).data(DeviceTableModel::kSlotRole).toInt()))
                view->selectionModel()->select(proxy().index(r, 0), QItemSelectionModel::Select |
                                                                        QItemSelectionModel::Rows);
        // Selecting rows does not move the current index, so it is set separately, with NoUpdate
        // to leave the selection as built. With nothing selected, value(0) is an invalid index and
        // there is no current row. Tests that care which row is current pass a single slot.
        view->selectionModel()->setCurrentIndex(view->selectionModel()->selectedRows().value(0),
                                                QItemSelectionModel::NoUpdate);
    }

private slots:
    // The storage is filled before the page is built, so the page lists these devices from the
    // start and no Refresh is needed. Many expected texts, orders and counts below are derived
    // from these values; changing one means going through those tests again.
    void init() {
        table_ = DeviceTable();
        table_.Initialise();
        // The columns test shows how the arguments appear: device ID 100, type and flags, outputs,
        // dome ID 12, zone mask, capcode, text. Mask 0b101 has bits 0 and 2 set, which gives the
        // first and third zone lamps, "East Wing, Exits"; output bit 0x04 shows as "Relay 2".
        table_[3] = MakeSlot(100, kTypeLatching | kFlagActive | kFlagEgress, kOutputSound | 0x04,
                             12, 0b101, "1234567", QStringLiteral("Room 214"));
        table_[20] = MakeSlot(9, kTypeMomentary | kFlagEmergency | kFlagDomeEnabled, 0, 2, 0, "",
                              QStringLiteral("K\u00fcche"));
        // 0x7E sets bits 1 to 6, shown as Relay 1 to Relay 6 without Sound. Mask 0b010 is the
        // second zone lamp, Lobby, so the word "lobby" occurs in this slot twice, in its text and
        // in its zone lamps.
        table_[100] =
            MakeSlot(10, kTypeFollower, 0x7E, 255, 0b010, "42", QStringLiteral("Lobby door"));
        // No type bits are set, so the Type column is empty. The device ID is the highest of the
        // four as a number, yet as text it would come before "9".
        table_[300] = MakeSlot(16777215, 0, kOutputSound, 0, 0, "900", QStringLiteral("Pendant"));
        // Slot 0 carries a device ID like a used slot but must not appear: the lists start at slot
        // 1. If it were counted, every "4 devices" below would read 5.
        table_[0] = MakeSlot(5, kTypeFollower, 0, 1, 0, "", QStringLiteral("never listed"));
        // Each entry is a name and a number, shown together in the matrix heading as "Lobby
        // (002)". The position in the list, not the number, decides the bit in a slot's zone mask.
        zones_ = ZoneLampList(QStringList{"East Wing=001", "Lobby=002", "Exits=003"});
        page_ = std::make_unique<AllDevicesPage>(doc_, [] {
            SiteSettings settings;
            settings.faultHours = 7;
            return settings;
        });
        page_->resize(800, 400);
        page_->show();
        // Column widths, visibility and mouse positions only mean something once the window is
        // really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(page_.get()));
        // The list is a member and outlives each test, so entries from the previous one have to go
        // before the hook starts adding new ones.
        messages_.clear();
        SetMessageHook([this](MessageKind kind, const QString& text) {
            messages_.append({kind, text});
        });
        // Yes is the default answer, which lets exportThenImport go through;
        // refusedImportChangesNothing installs its own answer.
        SetAnswerHook([](const QString&) { return true; });
        QVERIFY(dir_.isValid());
    }
    // The page goes first, while the hooks are still in place. The hooks are then cleared because
    // they are global and several capture local variables of the test that has just ended, which
    // must not be used again.
    void cleanup() {
        page_.reset();
        SetMessageHook({});
        SetAnswerHook({});
        SetFileDialogHook({});
    }

    // Each column is as wide as its heading and its widest value, a long list of zone lamps
    // to a limit; Text, the last, has room for its longest text however narrow the view.
    void columnsFitTheirValues() {
        zones_ = ZoneLampList(QStringList{"East Wing, Nursing Station North=001",
                                          "West Wing, Day Room and Kitchen=002", "Exits=003"});
        // All three lamps joined give about 70 characters, well past the limit of 40 average
        // characters, so the Zone Lamps column takes the capped branch below.
        table_[3].zoneMask = 0b111;
        StoreField(table_[100].text, ToAnsi(QStringLiteral("Bathroom 2nd floor, call button")));
        page_->Refresh();
        auto* view = get<QTableView>("DeviceView");
        const QFontMetrics metrics = view->fontMetrics();
        const int limit = metrics.averageCharWidth() * 40;
        for (int c = 0; c < kDeviceColumnCount; ++c) {
            int widest = metrics.horizontalAdvance(DeviceColumnNames()[c]);
            // The widest value is measured from the display text the proxy returns, so the check
            // follows what the table holds after StoreField and not the literals above.
            for (int r = 0; r < proxy().rowCount(); ++r)
                widest = std::max(widest,
                                  metrics.horizontalAdvance(proxy().index(r, c).data().toString()));
            const int width = view->columnWidth(c);
            const QString column = DeviceColumnNames()[c];
            // Text is held to its full width even beyond the limit. Other columns are either under
            // the limit and must fit completely, or over it and must end close to it, with a few
            // pixels allowed for rounding and cell margins.
            if (c == int(DeviceColumn::Text) || widest < limit)
                QVERIFY2(
                    width >= widest,
                    qPrintable(QStringLiteral("%1: %2 < %3").arg(column).arg(width).arg(widest)));
            else
                QVERIFY2(width >= limit - 1 && width <= limit + 20, qPrintable(column));
        }
    }

    // Changes made while the tab is not on screen size the columns when it is shown again.
    void columnsFitValuesChangedWhileHidden() {
        auto* view = get<QTableView>("DeviceView");
        const int text = int(DeviceColumn::Text);
        const int before = view->columnWidth(text);
        page_->hide();
        // Exactly 25 characters, the most a device text can hold according to the import message,
        // so this is also the longest case by count.
        const QString longer = QStringLiteral("Bathroom 2nd floor, north");
        StoreField(table_[100].text, ToAnsi(longer));
        page_->Refresh();
        page_->show();
        const int widest = view->fontMetrics().horizontalAdvance(longer);
        // The comparison with the earlier width proves that the column really grew; without it, a
        // column that was wide enough beforehand would pass without having been sized again.
        QVERIFY2(view->columnWidth(text) >= widest && view->columnWidth(text) > before,
                 qPrintable(QStringLiteral("%1 < %2").arg(view->columnWidth(text)).arg(widest)));
    }

    // Every control by its name, with its caption as its accessible name, reached by Tab in
    // reading order.
    void controls() {
        const QList<QPair<const char*, QString>> controls = {
            {"FilterTxt", "Filter"},
            {"ShowFreeCk", "Show free slots"},
            {"ZoneMatrixCk", "Zone Matrix"},
            {"DeviceView", "Devices"},
            {"EditSelectedBtn", "Edit Selected..."},
            {"ExportCsvBtn", "Export CSV..."},
            {"ImportCsvBtn", "Import CSV..."},
            {"PrintReportBtn", "Print Report..."},
        };
        QCOMPARE(page_->accessibleName(), QStringLiteral("All Devices"));
        for (const auto& [name, caption] : controls) {
            QCOMPARE(get(name)->accessibleName(), caption);
            // The line edit and the table are not buttons and are checked by accessible name
            // alone. For buttons and check boxes the text must match exactly, so a mnemonic "&" in
            // a caption would fail here.
            if (auto* button = qobject_cast<QAbstractButton*>(get(name)))
                QCOMPARE(button->text(), caption);
        }
        page_->activateWindow();
        // Without an active window QApplication::focusWidget() is null, and the loop below would
        // dereference it.
        QVERIFY(QTest::qWaitForWindowActive(page_.get()));
        get("FilterTxt")->setFocus();
        // Each pass checks where the focus is and then presses Tab, so the list above must be in
        // Tab order. Tab skips disabled controls, so all of these have to be enabled, and it must
        // leave the table instead of moving from cell to cell.
        for (const auto& [name, caption] : controls) {
            QCOMPARE(QApplication::focusWidget()->objectName(), QString(name));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    }

    // A row per used slot 1 to 300, in slot order, each column the page's text.
    void columns() {
        QCOMPARE(shownSlots(), (QList<int>{3, 20, 100, 300}));
        QStringList header;
        for (int c = 0; c < kDeviceColumnCount; ++c)
            header << proxy().headerData(c, Qt::Horizontal).toString();
        // Text right after Device ID, where it is seen without scrolling, as in the matrix.
        QCOMPARE(header,
                 (QStringList{"Slot", "Device ID", "Text", "Type", "Active", "Egress", "Priority",
                              "Dome ID", "Dome Light", "Outputs", "Zone Lamps", "Pager Capcode"}));
        const QList<QPair<int, QStringList>> rows = {
            {3,
             {"3", "100", "Room 214", "Latching", "yes", "yes", "Normal", "12", "no",
              "Sound, Relay 2", "East Wing, Exits", "1234567"}},
            {20,
             {"20", "9", "K\u00fcche", "Momentary", "no", "no", "Emergency", "2", "yes", "", "",
              ""}},
            {100,
             {"100", "10", "Lobby door", "Follower", "no", "no", "Normal", "255", "no",
              "Relay 1, Relay 2, Relay 3, Relay 4, Relay 5, Relay 6", "Lobby", "42"}},
            {300,
             {"300", "16777215", "Pendant", "", "no", "no", "Normal", "0", "no", "Sound", "",
              "900"}},
        };
        for (const auto& [slot, texts] : rows)
            for (int c = 0; c < kDeviceColumnCount; ++c)
                QCOMPARE(cell(slot, DeviceColumn(c)), texts[c]);
        QCOMPARE(get<QLabel>("CountLbl")->text(), QStringLiteral("4 devices"));
    }

    // Every column sorts, numbers as numbers, texts without regard to case.
    void sorting_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<int>>("indexes");
        auto row = [](const char* name, DeviceColumn column, Qt::SortOrder order,
                      QList<int> indexes) {
            QTest::newRow(name) << int(column) << int(order) << indexes;
        };
        // The table starts in ascending slot order, so only the descending case shows that sorting
        // by slot does something.
        row("slot descending", DeviceColumn::Slot, Qt::DescendingOrder, {300, 100, 20, 3});
        // As numbers the IDs run 9, 10, 100, 16777215, which is slots 20, 100, 3, 300. As texts
        // they would run "10", "100", "16777215", "9", which is slots 100, 3, 300, 20, so a text
        // sort fails this row.
        row("device ID", DeviceColumn::DeviceId, Qt::AscendingOrder, {20, 100, 3, 300});
        row("dome ID", DeviceColumn::DomeId, Qt::AscendingOrder, {300, 20, 3, 100});
        // Capcodes are stored as text but compared as numbers: empty, 42, 900, 1234567. As texts
        // "1234567" would come straight after the empty one and put slot 3 second.
        row("capcode, empty first", DeviceColumn::Capcode, Qt::AscendingOrder, {20, 100, 300, 3});
        row("text", DeviceColumn::Text, Qt::AscendingOrder, {20, 100, 300, 3});
        // Descending by name gives Momentary, Latching, Follower and then the empty type of slot
        // 300.
        row("type descending", DeviceColumn::Type, Qt::DescendingOrder, {20, 3, 100, 300});
        row("priority descending", DeviceColumn::Priority, Qt::DescendingOrder, {3, 100, 300, 20});
    }
    void sorting() {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QList<int>, indexes);
        get<QTableView>("DeviceView")->sortByColumn(column, Qt::SortOrder(order));
        if (column != int(DeviceColumn::Priority))
            QCOMPARE(shownSlots(), indexes);
        else // equal keys keep no particular order: the one Emergency row ends the list
            QCOMPARE(shownSlots().last(), indexes.last());
    }

    // The filter keeps the rows with its text in any column, case aside, as it is typed.
    void filtering_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("indexes");
        QTest::newRow("nothing") << "" << QList<int>{3, 20, 100, 300};
        QTest::newRow("a text, other case") << "room 2" << QList<int>{3};
        QTest::newRow("a zone lamp name") << "lobby" << QList<int>{100};
        QTest::newRow("an accented text") << "K\u00fc" << QList<int>{20};
        // Slot 3 matches by its dome ID 12 and by its capcode 1234567. Device ID 16777215 contains
        // "21" but not "12", so slot 300 stays out.
        QTest::newRow("a number in any column") << "12" << QList<int>{3};
        QTest::newRow("a word of the page") << "emergency" << QList<int>{20};
        // The only x in any column is in "Exits", one of the zone lamps of slot 3.
        QTest::newRow("one character") << "x" << QList<int>{3};
        QTest::newRow("no match") << "Room 215" << QList<int>{};
    }
    void filtering() {
        QFETCH(QString, typed);
        QFETCH(QList<int>, indexes);
        auto* filter = get<QLineEdit>("FilterTxt");
        filter->setFocus();
        // Typed key by key; QTest types no accented letter, which goes in as one insertion.
        for (QChar c : typed) {
            if (c.unicode() < 0x80)
                QTest::keyClick(filter, c.toLatin1());
            else
                filter->insert(QString(c));
        }
        QCOMPARE(shownSlots(), indexes);
        // With an empty filter the label has the short form "4 devices", which columns checks. The
        // last number counts devices in the table, so it stays 4 however few rows match.
        if (!typed.isEmpty())
            QCOMPARE(get<QLabel>("CountLbl")->text(),
                     QStringLiteral("%1 of 4 rows shown; 4 devices").arg(indexes.size()));
    }

    // "Show free slots" adds a row for every free slot; the current row stays current.
    void showFreeSlots() {
        selectRows({100});
        get<QCheckBox>("ShowFreeCk")->setChecked(true);
        QCOMPARE(proxy().rowCount(), kLastSlot);
        QCOMPARE(cell(1, DeviceColumn::DeviceId), QString());
        QCOMPARE(cell(1, DeviceColumn::Type), QStringLiteral("Follower"));
        // The current row is compared by slot because its row number changes: slot 100 is the
        // third row among the used slots and far lower once all slots are listed.
        QCOMPARE(get<QTableView>("DeviceView")->currentIndex().data(DeviceTableModel::kSlotRole),
                 QVariant(100));
        get<QCheckBox>("ShowFreeCk")->setChecked(false);
        QCOMPARE(shownSlots(), (QList<int>{3, 20, 100, 300}));
    }

    // "Zone Matrix" puts the matrix in place of the device columns, next in the Tab order,
    // filtered like them, with the device that was current still current; free slots have no
    // row in it.
    void zoneMatrixView() {
        auto* matrix = get<QTableView>("ZoneMatrixView");
        auto* devices = get<QTableView>("DeviceView");
        QCOMPARE(matrix->accessibleName(), QStringLiteral("Zone Matrix"));
        selectRows({100});
        // Free slots are switched on before the matrix is opened, so that the row count of 4 below
        // proves the matrix leaves them out whatever the box says.
        get<QCheckBox>("ShowFreeCk")->setChecked(true);
        auto* check = get<QCheckBox>("ZoneMatrixCk");
        page_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page_.get()));
        check->setFocus();
        QTest::keyClick(check, Qt::Key_Space);
        QVERIFY(check->isChecked());
        QVERIFY(matrix->isVisible());
        // Tab goes on from the box into the matrix.
        QTest::keyClick(check, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), matrix);
        QVERIFY(!devices->isVisible());
        QVERIFY(!get("ShowFreeCk")->isEnabled());
        QCOMPARE(matrix->currentIndex().data(ZoneMatrixModel::kSlotRole), QVariant(100));
        QCOMPARE(matrix->currentIndex().column(), ZoneMatrixModel::columnOf(0));
        QCOMPARE(page_->matrixProxy().rowCount(), 4);
        // Slot, Device ID and Text come first, so the lamps start at column 3 and column 4 is the
        // second lamp.
        QCOMPARE(page_->matrixProxy().headerData(4, Qt::Horizontal).toString(),
                 QStringLiteral("Lobby (002)"));
        QCOMPARE(get<QLabel>("CountLbl")->text(), QStringLiteral("4 devices"));
        get<QLineEdit>("FilterTxt")->setText(QStringLiteral("room"));
        QCOMPARE(page_->matrixProxy().rowCount(), 1);
        QCOMPARE(page_->matrixProxy().index(0, 0).data(ZoneMatrixModel::kSlotRole), QVariant(3));
        QCOMPARE(get<QLabel>("CountLbl")->text(), QStringLiteral("1 of 4 rows shown; 4 devices"));
        // Makes slot 3 current in the matrix in place of slot 100. The last check of this test
        // relies on it: the device view must take over this row when it comes back.
        matrix->selectRow(0);
        QCOMPARE(page_->SelectedSlots(), std::vector<int>{3});
        // Ctrl+C copies the selected rows in the matrix's columns, its check boxes as yes/no.
        QApplication::clipboard()->clear();
        QTest::keyClick(matrix, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("Slot\tDevice ID\tText\tEast Wing (001)\tLobby (002)\tExits (003)\n"
                                "3\t100\tRoom 214\tyes\tno\tyes\n"));
        check->setChecked(false);
        QVERIFY(devices->isVisible());
        QVERIFY(get("ShowFreeCk")->isEnabled());
        QCOMPARE(devices->currentIndex().data(DeviceTableModel::kSlotRole), QVariant(3));
    }

    // Refresh lists the table as it is now; the model reads the table, it holds no copy.
    void refreshShowsTheTableAsItIs() {
        QSignalSpy reset(&page_->model(), &QAbstractItemModel::modelReset);
        // A device ID of 0 frees the slot. One device goes and one comes, so the count label still
        // says 4 and only the list of slots shows the difference.
        table_[3].deviceId = 0;
        table_[50] = MakeSlot(777, kTypeFollower, 0, 1, 0, "", QStringLiteral("New"));
        zones_.setName(1, QStringLiteral("Hall"));
        page_->Refresh();
        // One reset per Refresh: a second one would make the views rebuild twice.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(shownSlots(), (QList<int>{20, 50, 100, 300}));
        QCOMPARE(cell(100, DeviceColumn::ZoneLamps), QStringLiteral("Hall"));
        QCOMPARE(get<QLabel>("CountLbl")->text(), QStringLiteral("4 devices"));
    }

    // Enter and a double-click ask for the row's slot.
    void activation() {
        QSignalSpy activated(page_.get(), &AllDevicesPage::deviceActivated);
        auto* view = get<QTableView>("DeviceView");
        view->sortByColumn(int(DeviceColumn::DeviceId), Qt::AscendingOrder);
        view->setFocus();
        // In device ID order the rows are slots 20, 100, 3, 300, so row 1 is slot 100 and row 2 is
        // slot 3. Sorting first makes sure the signal carries the slot and not a row number of the
        // view or the model.
        view->setCurrentIndex(proxy().index(1, 3));
        QTest::keyClick(view, Qt::Key_Return);
        const QRect second = view->visualRect(proxy().index(2, 1));
        // A double-click is a press on the row, then the double-click event.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second.center());
        // Two signals for one Enter and one double-click also means that the plain click before
        // the double-click sends none.
        QCOMPARE(activated.count(), 2);
        QCOMPARE(activated[0][0].toInt(), 100);
        QCOMPARE(activated[1][0].toInt(), 3);
    }

    // Ctrl+C copies the selected rows in the order shown, tab-separated, under a header.
    void copy() {
        auto* view = get<QTableView>("DeviceView");
        view->sortByColumn(int(DeviceColumn::Slot), Qt::DescendingOrder);
        selectRows({3, 300});
        view->setFocus();
        QApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        // Empty values keep their place: slot 300 has no type, so two tabs follow "Pendant", and
        // every line has the same number of fields as the header.
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("Slot\tDevice ID\tText\tType\tActive\tEgress\tPriority\t"
                                "Dome ID\tDome Light\tOutputs\tZone Lamps\tPager Capcode\n"
                                "300\t16777215\tPendant\t\tno\tno\tNormal\t0\tno\tSound\t\t900\n"
                                "3\t100\tRoom 214\tLatching\tyes\tyes\tNormal\t12\tno\t"
                                "Sound, Relay 2\tEast Wing, Exits\t1234567\n"));
    }

    // Export writes the spreadsheet file; import reads it back in place of the table.
    void exportThenImport() {
        const QString path = dir_.filePath("site.csv");
        QList<FileDialogRequest> asked;
        SetFileDialogHook([&](const FileDialogRequest& request) {
            asked << request;
            return path;
        });
        QSignalSpy status(page_.get(), &AllDevicesPage::statusMessage);
        get<QPushButton>("ExportCsvBtn")->click();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].mode, FileDialogRequest::Mode::Save);
        QCOMPARE(asked[0].title, QStringLiteral("Export CSV"));
        QCOMPARE(asked[0].defaultSuffix, QStringLiteral("csv"));
        QCOMPARE(asked[0].filter, QStringLiteral("CSV Files (*.csv)"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), ExportDeviceCsv(table_, zones_));
        QCOMPARE(status.takeFirst()[0].toString(), QStringLiteral("Exported 4 devices to ") + path);

        // A copy, needed as the reference because table_ itself is changed next and then
        // overwritten by the import.
        const DeviceTable exported = table_;
        // The table is made to differ both ways: slot 3 has to come back from the file and slot 7
        // has to disappear. It still holds four devices at this point, which is the first 4 in the
        // question.
        table_[3].deviceId = 0;
        table_[7] = MakeSlot(7, kTypeFollower, 0, 1, 0, "", QStringLiteral("gone after import"));
        page_->Refresh();
        QSignalSpy imported(page_.get(), &AllDevicesPage::tableImported);
        get<QPushButton>("ImportCsvBtn")->click();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[1].mode, FileDialogRequest::Mode::Open);
        QCOMPARE(asked[1].title, QStringLiteral("Import CSV"));
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_[0].first, MessageKind::Question);
        QCOMPARE(messages_[0].second,
                 QStringLiteral("The 4 devices of the table will be replaced by the 4 devices "
                                "of %1. Import the file?")
                     .arg(path));
        QCOMPARE(imported.count(), 1);
        // Free slots are compared as equal whatever is left in their other fields, since the file
        // only has to restore used ones. Slot 0 is compared separately and in full, because the
        // import must leave it alone.
        for (int i = 1; i <= kLastSlot; ++i)
            QCOMPARE(table_[i].used() ? table_[i] : DeviceSlot(),
                     exported[i].used() ? exported[i] : DeviceSlot());
        QCOMPARE(table_[0], exported[0]);
        QCOMPARE(shownSlots(), (QList<int>{3, 20, 100, 300}));
        // takeFirst removed the export message earlier, so the first one left must be that of the
        // import.
        QCOMPARE(status.takeFirst()[0].toString(),
                 QStringLiteral("Imported 4 devices from ") + path);
        QVERIFY(page_->source().endsWith(QStringLiteral(", devices imported from ") + path));
    }

    // A refused file, a file that cannot be read, or a No to the question leave the table as
    // it was; the message names each problem's line and column.
    void refusedImportChangesNothing_data() {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("message");
        // The file's column order differs from the view's: Text comes last here and third on
        // screen. Column numbers in the messages count in the file's order, so column 12 is the
        // text.
        const QByteArray header = "Slot,Device ID,Type,Active,Egress,Priority,Dome ID,Dome Light,"
                                  "Outputs,Zone Lamps,Pager Capcode,Text\r\n";
        QTest::newRow("bad rows")
            << header + "1,5,Follower,no,no,Normal,1,no,,,,fine\r\n"
                        "2,6,Follower,no,no,Normal,1,no,,Nowhere,123456789,"
                        "\"twenty-six characters ....\"\r\n"
            << true
            << QStringLiteral(
                   "%1 was not imported; the device table is as it was. Correct these lines and "
                   "import the file again:\n\n"
                   "Line 3, column 10: there is no zone lamp \"Nowhere\"; the zone lamps are East "
                   "Wing, Lobby, Exits\n"
                   "Line 3, column 11: the pager capcode \"123456789\" is not up to 7 digits\n"
                   "Line 3, column 12: the text has 26 characters; a device text holds at most "
                   "25");
        QTest::newRow("no file") << QByteArray() << true
                                 << QStringLiteral("Cannot read %1: No such file or directory");
        QTest::newRow("answered No") << header + "1,5,Follower,no,no,Normal,1,no,,,,fine\r\n"
                                     << false
                                     << QStringLiteral("The 4 devices of the table will be "
                                                       "replaced by the 1 device of %1. Import "
                                                       "the file?");
    }
    void refusedImportChangesNothing() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, answer);
        QFETCH(QString, message);
        const QString path = dir_.filePath("in.csv");
        // The directory is shared between data rows, so the file of the "bad rows" case would
        // otherwise still be there for "no file".
        QFile::remove(path);
        // The inner scope closes the file, which writes out its buffer before the page reads it.
        if (!bytes.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        SetFileDialogHook([&](const FileDialogRequest&) { return path; });
        SetAnswerHook([answer](const QString&) { return answer; });
        const DeviceTable before = table_;
        QSignalSpy imported(page_.get(), &AllDevicesPage::tableImported);
        get<QPushButton>("ImportCsvBtn")->click();
        QCOMPARE(table_, before);
        QCOMPARE(imported.count(), 0);
        QCOMPARE(shownSlots(), (QList<int>{3, 20, 100, 300}));
        QCOMPARE(messages_.size(), 1);
        // A file that cannot be used is reported before any question, so with the answer Yes the
        // single message is an error. Only a valid file gets as far as the question, and No must
        // then end the import without a further message.
        QCOMPARE(messages_[0].first, answer ? MessageKind::Error : MessageKind::Question);
        QCOMPARE(messages_[0].second, message.arg(path));
    }

    // A cancelled dialog does nothing.
    void cancelledDialogs() {
        // An empty path from the hook stands for a cancelled dialog.
        SetFileDialogHook([](const FileDialogRequest&) { return QString(); });
        const DeviceTable before = table_;
        get<QPushButton>("ExportCsvBtn")->click();
        get<QPushButton>("ImportCsvBtn")->click();
        QCOMPARE(table_, before);
        QVERIFY(messages_.isEmpty());
        QVERIFY(!QFile::exists(dir_.filePath("QN520 devices.csv")));
    }

    // A file that cannot be written is reported and nothing else happens.
    void exportFailure() {
        // The directory "missing" is never created, so the file cannot be opened for writing.
        const QString path = dir_.filePath("missing/site.csv");
        SetFileDialogHook([&](const FileDialogRequest&) { return path; });
        get<QPushButton>("ExportCsvBtn")->click();
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_[0].first, MessageKind::Error);
        // Only the part up to the line break is compared; whatever follows it is left open.
        QVERIFY2(
            messages_[0].second.startsWith(QStringLiteral("Unable to write to ") + path + u'\n'),
            qPrintable(messages_[0].second));
    }

    // "Print Report..." opens the print preview with the report laid out on its pages: the
    // four devices on the first, the zone matrix on a second.
    void printReportOpensThePreview() {
        int pages = 0;
        // The click below blocks while the dialog is open, so the preview has to be examined from
        // this callback. A failed QVERIFY in here leaves only the lambda, and pages then stays 0
        // and fails the final comparison too.
        ModalDriver driver([&](QDialog* dialog) {
            auto* preview = dialog->findChild<QPrintPreviewWidget*>();
            QVERIFY(preview);
            preview->updatePreview();
            pages = preview->pageCount();
        });
        get<QPushButton>("PrintReportBtn")->click();
        QVERIFY(driver.ran());
        QCOMPARE(driver.title(), QStringLiteral("Print Report"));
        QCOMPARE(pages, 2);
        QVERIFY(messages_.isEmpty());
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestAllDevicesPage)
#include "test_alldevicespage.moc"
