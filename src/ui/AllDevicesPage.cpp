/*
 * Builds a tab that shows the same device slots as two tables, device columns or zone matrix, each
 * behind its own sorting and filtering proxy, with one of them in front at a time. Cell edits,
 * pastes, bulk edits and CSV imports are first checked against the table and the zone lamps, and
 * only a result without problems goes to the SiteDocument. The document's changed signal then
 * brings the new values back through Refresh. Rows move with sorting, filtering and relisting, so
 * a device is remembered by its slot number and looked up again afterwards. Table and zone lamps
 * are held as const references into the document.
 */
#include "AllDevicesPage.h"

#include "Controls.h"
#include "DeviceCellDelegate.h"
#include "DeviceTableModel.h"
#include "EditSelectedDialog.h"
#include "Messages.h"
#include "ZoneMatrixModel.h"
#include "config/DeviceCsv.h"
#include "config/FileAccess.h"
#include "model/Configuration.h"
#include "model/DeviceColumns.h"
#include "model/SlotText.h"
#include "report/SiteReport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTableView>
#include <QTextDocument>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

namespace qn520 {
namespace {

// An import's problems beyond these are counted, not listed, in the message box.
constexpr int kShownProblems = 20;

// No column but Text is wider than this many characters: a long list of zone lamps shows its
// start, and Text, the last column, keeps its room.
constexpr int kWidestColumnChars = 40;

// A proxy that sorts by the model's sort role and filters on every column's text.
QSortFilterProxyModel* NewProxy(QAbstractItemModel* model, int sortRole, QObject* parent) {
    auto* proxy = new QSortFilterProxyModel(parent);
    proxy->setSourceModel(model);
    // Sorting compares what the model returns for this role, not the text displayed; the case
    // setting matters only where those values are strings.
    proxy->setSortRole(sortRole);
    proxy->setSortCaseSensitivity(Qt::CaseInsensitive);
    proxy->setFilterKeyColumn(-1);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    return proxy;
}

// A table of the tab: sorted by its first column, whole rows selected, one line a row, and
// Tab leaves it rather than moving between its cells.
QTableView* NewTableView(QWidget* parent, const QString& objectName, const QString& accessibleName,
                         QAbstractItemModel* model) {
    auto* view = new QTableView(parent);
    view->setObjectName(objectName);
    view->setAccessibleName(accessibleName);
    view->setModel(model);
    // Enabling sorting sorts at once by whatever the header's indicator says, so the ascending
    // order by column 0 has to be set after it.
    view->setSortingEnabled(true);
    view->sortByColumn(0, Qt::AscendingOrder);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setTabKeyNavigation(false);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    // The row height follows the font: a font 13 pixels high gives rows of 17.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->horizontalHeader()->setHighlightSections(false);
    return view;
}

QString CsvFilter() {
    return QStringLiteral("CSV Files (*.csv)");
}

// Only exactly one is singular, so an empty table reads "0 devices".
QString Devices(int count) {
    return count == 1 ? QObject::tr("1 device") : QObject::tr("%1 devices").arg(count);
}

// One value of a tab-separated line: tabs and line breaks would split it.
QString TabField(QString text) {
    // Each such character becomes one space, so a "\r\n" pair leaves two. The text is taken by
    // value, and the caller's string keeps its breaks.
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return text;
}

} // namespace

// The document must outlive the page, which keeps references to it, to its table and to its zone
// lamps. The models and proxies are made before the views because NewTableView sorts the model it
// is given straight away.
AllDevicesPage::AllDevicesPage(SiteDocument& doc, std::function<SiteSettings()> settings,
                               QWidget* parent)
    : QWidget(parent), doc_(doc), table_(doc.table()), zones_(doc.zoneLamps()),
      settings_(std::move(settings)), source_(tr("values entered in the tool")),
      exportDialog_(FileDialogRequest::Mode::Save, tr("Export CSV"),
                    QStringLiteral("QN520 devices.csv"), QStringLiteral("csv"), CsvFilter()),
      importDialog_(FileDialogRequest::Mode::Open, tr("Import CSV"),
                    QStringLiteral("QN520 devices.csv"), QStringLiteral("csv"), CsvFilter()) {
    setObjectName(QStringLiteral("AllDevicesPage"));
    setAccessibleName(tr("All Devices"));

    model_ = new DeviceTableModel(table_, zones_, this);
    proxy_ = NewProxy(model_, DeviceTableModel::kSortRole, this);
    matrix_ = new ZoneMatrixModel(doc_, this);
    matrixProxy_ = NewProxy(matrix_, ZoneMatrixModel::kSortRole, this);

    // Created in reading order, which is also the Tab order.
    UndoBtn = NewButton(this, QStringLiteral("UndoBtn"), tr("Undo"));
    RedoBtn = NewButton(this, QStringLiteral("RedoBtn"), tr("Redo"));
    FilterTxt = NewEdit(this, QStringLiteral("FilterTxt"), tr("Filter"));
    FilterTxt->setClearButtonEnabled(true);
    FilterTxt->setToolTip(tr("Shows the devices that have this text in any column"));
    ShowFreeCk = NewCheck(this, QStringLiteral("ShowFreeCk"), tr("Show free slots"));
    ZoneMatrixCk = NewCheck(this, QStringLiteral("ZoneMatrixCk"), tr("Zone Matrix"));
    ZoneMatrixCk->setToolTip(tr("Shows which zone lamps each device lights; a click or Space "
                                "turns one on or off"));
    DeviceView = NewTableView(this, QStringLiteral("DeviceView"), tr("Devices"), proxy_);
    // F2 or typing edits the current cell, and Enter keeps the edit; Enter on a cell that is
    // not being edited and a double-click open the device.
    DeviceView->setEditTriggers(QAbstractItemView::EditKeyPressed |
                                QAbstractItemView::AnyKeyPressed);
    DeviceView->setItemDelegate(new DeviceCellDelegate(zones_, DeviceView));
    // A finished cell edit comes in here with its slot number rather than its row, so sorting and
    // filtering have no say in which device is changed.
    model_->setCellEditor([this](int slot, DeviceColumn column, const QString& text) {
        return EditCell(slot, column, text);
    });
    DeviceView->horizontalHeader()->setStretchLastSection(true);
    // Its check boxes are its only values to change: a click or Space on one.
    ZoneMatrixView =
        NewTableView(this, QStringLiteral("ZoneMatrixView"), tr("Zone Matrix"), matrixProxy_);
    ZoneMatrixView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    views_ = new QStackedWidget(this);
    views_->addWidget(DeviceView);
    views_->addWidget(ZoneMatrixView);
    CountLbl = NewLabel(this, QString());
    CountLbl->setObjectName(QStringLiteral("CountLbl"));
    EditSelectedBtn = NewButton(this, QStringLiteral("EditSelectedBtn"), tr("Edit Selected..."));
    ExportCsvBtn = NewButton(this, QStringLiteral("ExportCsvBtn"), tr("Export CSV..."));
    ImportCsvBtn = NewButton(this, QStringLiteral("ImportCsvBtn"), tr("Import CSV..."));
    PrintReportBtn = NewButton(this, QStringLiteral("PrintReportBtn"), tr("Print Report..."));

    auto* top = new QHBoxLayout;
    top->addWidget(UndoBtn);
    top->addWidget(RedoBtn);
    top->addSpacing(12);
    top->addWidget(NewLabel(this, tr("Filter"), FilterTxt));
    top->addWidget(FilterTxt, 1);
    top->addSpacing(12);
    top->addWidget(ShowFreeCk);
    top->addSpacing(12);
    top->addWidget(ZoneMatrixCk);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(CountLbl, 1);
    bottom->addWidget(EditSelectedBtn);
    bottom->addWidget(ExportCsvBtn);
    bottom->addWidget(ImportCsvBtn);
    bottom->addWidget(PrintReportBtn);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top);
    page->addWidget(views_, 1);
    page->addLayout(bottom);

    // Both proxies get the filter, so switching tables keeps it. It is a fixed string, not a
    // pattern: a typed "." or "*" finds just that character.
    connect(FilterTxt, &QLineEdit::textChanged, this, [this](const QString& text) {
        proxy_->setFilterFixedString(text);
        matrixProxy_->setFilterFixedString(text);
        ShowCount();
    });
    // The current slot is read before the rows are listed anew, since its index need not survive
    // that. If the slot has no row afterwards, as when a free one is hidden, SelectSlot leaves the
    // selection alone.
    connect(ShowFreeCk, &QCheckBox::toggled, this, [this](bool show) {
        const int current = CurrentSlot(DeviceView);
        model_->setShowFree(show);
        ShowCount();
        SelectSlot(current);
    });
    connect(ZoneMatrixCk, &QCheckBox::toggled, this,
            [this](bool shown) { ZoneMatrixCkClick(shown); });
    connect(DeviceView, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { DeviceViewActivate(index); });
    // A double-click on a check box is two clicks on it; on the device's own columns it opens
    // the device.
    connect(ZoneMatrixView, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.column() < kZoneMatrixLeadCount)
            DeviceViewActivate(index);
    });
    // The matrix columns may be different ones after a reset, and a changed heading alone can need
    // another width, so both signals measure the columns again.
    connect(matrix_, &QAbstractItemModel::modelReset, this,
            [this] { ZoneMatrixView->resizeColumnsToContents(); });
    connect(matrix_, &QAbstractItemModel::headerDataChanged, this,
            [this] { ZoneMatrixView->resizeColumnsToContents(); });
    // Connects a button to a member handler that runs inside RunGuarded, as the paste key does in
    // eventFilter. The page is the connection's context, so no click reaches a handler after the
    // page is gone.
    auto guarded = [this](QPushButton* button, void (AllDevicesPage::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); });
    };
    guarded(ExportCsvBtn, &AllDevicesPage::ExportCsvBtnClick);
    guarded(ImportCsvBtn, &AllDevicesPage::ImportCsvBtnClick);
    guarded(PrintReportBtn, &AllDevicesPage::PrintReportBtnClick);
    guarded(UndoBtn, &AllDevicesPage::UndoBtnClick);
    guarded(EditSelectedBtn, &AllDevicesPage::EditSelectedBtnClick);
    guarded(RedoBtn, &AllDevicesPage::RedoBtnClick);
    // The page sees the views' events before they do. The filter has to be in place before
    // DeviceView is first shown, because that Show event starts the column sizing put off below.
    DeviceView->installEventFilter(this);
    ZoneMatrixView->installEventFilter(this);
    // Other parts of the document are ignored here. Zone lamps count as well as the table because
    // both tables show them.
    connect(&doc_, &SiteDocument::changed, this, [this](SiteDocument::Parts parts) {
        if (parts & (SiteDocument::Table | SiteDocument::ZoneLamps))
            Refresh();
    });
    QUndoStack& stack = doc_.undoStack();
    connect(&stack, &QUndoStack::indexChanged, this, [this] { ShowHistory(); });
    connect(&stack, &QUndoStack::undoTextChanged, this, [this] { ShowHistory(); });
    // The stack's signals tell only of later changes, so the buttons' first state is set by hand.
    ShowHistory();
    // The page is not on screen yet, so this call measures nothing and only notes that the columns
    // are still to be sized.
    SizeColumns();
    ZoneMatrixView->resizeColumnsToContents();
    ShowCount();
}

// Sizes the columns now if the view is visible, or sets columnsUnsized_ so that eventFilter calls
// this again on the view's next Show event. The view also counts as hidden while the zone matrix
// is in front of it.
void AllDevicesPage::SizeColumns() {
    columnsUnsized_ = !DeviceView->isVisible();
    if (columnsUnsized_)
        return;
    QHeaderView* header = DeviceView->horizontalHeader();
    // With an average character of 6 pixels the limit is 240: a column that needs 300 is cut to
    // 240, and one that needs 100 keeps 100.
    const int limit = DeviceView->fontMetrics().averageCharWidth() * kWidestColumnChars;
    for (int c = 0; c < kDeviceColumnCount; ++c) {
        DeviceView->resizeColumnToContents(c);
        if (c != int(DeviceColumn::Text) && header->sectionSize(c) > limit)
            header->resizeSection(c, limit);
    }
}

// Takes everything from the document, so it can be called at any time. An undo text of "Edit
// Device 12" makes the tooltip "Undo Edit Device 12".
void AllDevicesPage::ShowHistory() {
    UndoBtn->setEnabled(doc_.canUndo());
    UndoBtn->setToolTip(doc_.canUndo() ? tr("Undo %1").arg(doc_.undoText())
                                       : tr("Nothing to undo"));
    RedoBtn->setEnabled(doc_.canRedo());
    RedoBtn->setToolTip(doc_.canRedo() ? tr("Redo %1").arg(doc_.redoText())
                                       : tr("Nothing to redo"));
}

// SetDeviceCell works out a whole new slot from the present one and the typed text, and the table
// itself stays untouched until SetSlot. A refused text therefore leaves neither a change nor an
// undo step behind.
bool AllDevicesPage::EditCell(int slot, DeviceColumn column, const QString& text) {
    const Result<DeviceSlot> changed = SetDeviceCell(table_[slot], slot, column, text, zones_);
    if (!changed) {
        // Shown once the editor has closed: a box inside the commit would commit again.
        const QString message = tr("%1 of device %2 was not changed: %3")
                                    .arg(DeviceColumnName(column))
                                    .arg(slot)
                                    .arg(changed.message());
        // The message is copied into the call because it runs from the event loop, after this
        // function's locals are gone. With the page as context the call is dropped if the page is
        // destroyed first.
        QMetaObject::invokeMethod(
            this, [this, message] { ShowError(this, message); }, Qt::QueuedConnection);
        return false;
    }
    doc_.SetSlot(slot, *changed, tr("Edit Device %1").arg(slot));
    return true;
}

// The selection model does not promise rows in display order, so they are sorted by view row: rows
// 5 and 2, clicked in that order, come back as 2, 5. DeviceViewPaste passes this list on as its
// targets and so depends on the order.
std::vector<int> AllDevicesPage::SelectedSlots() const {
    QModelIndexList rows = ShownView()->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<int> indexes;
    for (const QModelIndex& row : rows)
        indexes.push_back(row.data(DeviceTableModel::kSlotRole).toInt());
    return indexes;
}

// Call this while DeviceView is the table shown, as its key handler does: the selection comes from
// the shown table, but the rows below a single selected one come from proxy_. The clipboard rows
// are checked as a whole before the document is touched.
void AllDevicesPage::DeviceViewPaste() {
    const QString text = QGuiApplication::clipboard()->text();
    std::vector<int> targets = SelectedSlots();
    if (targets.empty()) {
        ShowMessage(this, tr("Select the rows to paste into first."));
        return;
    }
    if (targets.size() == 1) {
        // One row: the paste goes into it and the rows shown below it.
        const int first = proxy_->mapFromSource(model_->index(model_->rowOf(targets[0]), 0)).row();
        targets.clear();
        for (int r = first; r < proxy_->rowCount(); ++r)
            targets.push_back(proxy_->index(r, 0).data(DeviceTableModel::kSlotRole).toInt());
    }
    const DevicePaste paste = PasteDeviceRows(text, targets, table_, zones_);
    if (!paste.ok()) {
        // At most the first kShownProblems are listed; with fewer, mid returns them all.
        ShowError(this, tr("Nothing was pasted; the device table is as it was. Correct these "
                           "cells and paste again:\n\n%1")
                            .arg(paste.problems.mid(0, kShownProblems).join(u'\n')));
        return;
    }
    // All slots go over in one call, which makes the paste a single step to undo.
    doc_.SetSlots(paste.changes, tr("Paste (%1)").arg(Devices(int(paste.changes.size()))));
    emit statusMessage(tr("Pasted %1").arg(Devices(int(paste.changes.size()))));
}

// The dialog gets only the number of devices. EditSelected reads the selection again once the
// dialog is accepted, and because the dialog is modal the user cannot change the selection in
// between.
void AllDevicesPage::EditSelectedBtnClick() {
    const std::vector<int> selected = SelectedSlots();
    if (selected.empty()) {
        ShowMessage(this, tr("Select the devices to edit first."));
        return;
    }
    TEditSelectedFrm dialog(int(selected.size()), zones_, this);
    if (dialog.exec() == QDialog::Accepted)
        EditSelected(dialog.Edit());
}

// Works on the selection of whichever table is shown, so rows picked in the zone matrix can be
// edited too. ApplyBulkEdit returns its changes and problems without altering the table, which is
// const here.
bool AllDevicesPage::EditSelected(const DeviceBulkEdit& edit) {
    const std::vector<int> selected = SelectedSlots();
    const DevicePaste result = ApplyBulkEdit(edit, selected, table_, zones_);
    if (!result.ok()) {
        ShowError(this, tr("No device was changed. Correct these values and try again:\n\n%1")
                            .arg(result.problems.mid(0, kShownProblems).join(u'\n')));
        return false;
    }
    // The step is named after the number of devices selected, whereas a paste is named after the
    // number of its changes.
    doc_.SetSlots(result.changes, tr("Edit Selected (%1)").arg(Devices(int(selected.size()))));
    return true;
}

void AllDevicesPage::UndoBtnClick() {
    // Nothing is redrawn here or in RedoBtnClick: the signals connected in the constructor update
    // the rows and the buttons.
    doc_.Undo();
}

void AllDevicesPage::RedoBtnClick() {
    doc_.Redo();
}

// Slot, column and focus are read first because relisting the rows can clear all three. Afterwards
// the slot is looked up at its new row. Only the current row is selected again, so a selection of
// several rows shrinks to that one.
void AllDevicesPage::Refresh() {
    const int current = CurrentSlot(DeviceView);
    // Without a current cell the column is -1, which is raised to 0.
    const int column = std::max(0, DeviceView->currentIndex().column());
    // A cell's edit lists the rows again, which closes its editor: the focus stays in the
    // table, on the cell edited, instead of going on to the next control.
    const bool hadFocus = DeviceView->isAncestorOf(QApplication::focusWidget());
    model_->Refresh();
    matrix_->Refresh();
    SizeColumns();
    ShowCount();
    if (current >= 0)
        SelectRow(DeviceView, model_->index(model_->rowOf(current), column));
    if (hadFocus)
        DeviceView->setFocus(Qt::OtherFocusReason);
}

// Slot 0 is left out of the number of devices: with slots 0, 4 and 9 in use the label says "2
// devices". The rows are those of the shown table, and free slots among them count as rows but not
// as devices.
void AllDevicesPage::ShowCount() {
    const int used = table_.UsedCount() - (table_[0].used() ? 1 : 0);
    const QSortFilterProxyModel* proxy = ShownProxy();
    const int shown = proxy->rowCount();
    const int rows = proxy->sourceModel()->rowCount();
    QString text = Devices(used);
    // With a filter that leaves 3 of 10 rows the label reads "3 of 10 rows shown; 10 devices" if
    // all ten are in use. The first part is dropped when nothing is filtered out.
    if (shown != rows)
        text = tr("%1 of %2 rows shown; %3").arg(shown).arg(rows).arg(text);
    CountLbl->setText(text);
    // The accessible name does not follow setText, so it is set along with it.
    CountLbl->setAccessibleName(text);
}

// Goes by the check box, not by views_, so it already names the new table while ZoneMatrixCkClick
// is still switching the stack. ShownProxy uses the same test, which keeps view and proxy a pair.
QTableView* AllDevicesPage::ShownView() const {
    return ZoneMatrixCk->isChecked() ? ZoneMatrixView : DeviceView;
}

QSortFilterProxyModel* AllDevicesPage::ShownProxy() const {
    return ZoneMatrixCk->isChecked() ? matrixProxy_ : proxy_;
}

// A slot number stays good across sorting, filtering and a switch of tables, where a row or an
// index would not.
int AllDevicesPage::CurrentSlot(const QTableView* view) {
    const QModelIndex current = view->currentIndex();
    return current.isValid() ? current.data(SlotRowsModel::kSlotRole).toInt() : -1;
}

// A slot of -1, CurrentSlot's answer for no current row, becomes an invalid index, and SelectRow
// then does nothing.
void AllDevicesPage::SelectSlot(int slot) {
    SelectRow(DeviceView, slot < 0 ? QModelIndex() : model_->index(model_->rowOf(slot), 0));
}

// The source index must belong to the model under the view's proxy; the cast holds because the
// constructor gives both views such a proxy. A row that the filter hides maps to an invalid index,
// and the view then keeps its current row and selection.
void AllDevicesPage::SelectRow(QTableView* view, const QModelIndex& source) {
    const auto* proxy = static_cast<const QSortFilterProxyModel*>(view->model());
    const QModelIndex index = source.isValid() ? proxy->mapFromSource(source) : QModelIndex();
    if (!index.isValid())
        return;
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                       QItemSelectionModel::Rows);
    view->scrollTo(index);
}

// The argument must agree with the check box, because ShownView reads the box. Slot and focus are
// taken from the table being left before it is hidden, since hiding a widget makes it lose the
// focus.
void AllDevicesPage::ZoneMatrixCkClick(bool shown) {
    // The device that was current stays current in the other table.
    QTableView* from = shown ? DeviceView : ZoneMatrixView;
    const int slot = CurrentSlot(from);
    const bool hadFocus = from->hasFocus();
    // Free slots are switched only in the model of the device columns, so the box has no effect on
    // the matrix.
    ShowFreeCk->setEnabled(!shown);
    // When this brings DeviceView to the front, its Show event also does any column sizing that
    // was put off.
    views_->setCurrentWidget(ShownView());
    if (shown)
        SelectRow(ZoneMatrixView,
                  slot < 0 ? QModelIndex()
                           : matrix_->index(matrix_->rowOf(slot), ZoneMatrixModel::columnOf(0)));
    else
        SelectSlot(slot);
    if (hadFocus)
        ShownView()->setFocus();
    ShowCount();
}

// Takes an index of either table. Enter in a table without a current cell passes an invalid one,
// which opens nothing.
void AllDevicesPage::DeviceViewActivate(const QModelIndex& index) {
    if (index.isValid())
        emit deviceActivated(index.data(DeviceTableModel::kSlotRole).toInt());
}

// Headings and cells are read through the proxy, so the text has the order on screen. Two selected
// rows give three lines, the last one ended by a line break as well; with no selection only the
// header line is left.
QString AllDevicesPage::SelectedRowsText() const {
    const QTableView* view = ShownView();
    const QSortFilterProxyModel* proxy = ShownProxy();
    QModelIndexList rows = view->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList header;
    for (int c = 0; c < proxy->columnCount(); ++c)
        header << TabField(proxy->headerData(c, Qt::Horizontal).toString());
    QStringList lines = {header.join(u'\t')};
    for (const QModelIndex& row : rows) {
        QStringList fields;
        for (int c = 0; c < proxy->columnCount(); ++c) {
            // A zone matrix cell is its check box: "yes" or "no", as the device columns write
            // their flags.
            const QModelIndex cell = proxy->index(row.row(), c);
            const QVariant check = cell.data(Qt::CheckStateRole);
            fields << TabField(check.isValid() ? YesNo(check.toInt() == Qt::Checked)
                                               : cell.data().toString());
        }
        lines << fields.join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}

void AllDevicesPage::DeviceViewCopy() {
    // Without a selection the clipboard keeps what it has instead of receiving a bare header line.
    if (ShownView()->selectionModel()->hasSelection())
        QGuiApplication::clipboard()->setText(SelectedRowsText());
}

// Returning true ends the event here. Qt's item views have a copy of their own that takes only the
// current cell's text, and it would replace the copied rows if the key went on. Show and keys not
// handled here, such as Space on a check box, are passed on.
bool AllDevicesPage::eventFilter(QObject* watched, QEvent* event) {
    // The view is already visible when its Show event arrives, so SizeColumns measures this time
    // and clears the flag.
    if (watched == DeviceView && event->type() == QEvent::Show && columnsUnsized_)
        SizeColumns();
    if (watched == ZoneMatrixView && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            DeviceViewActivate(ZoneMatrixView->currentIndex());
            return true;
        }
        if (key->matches(QKeySequence::Copy)) {
            DeviceViewCopy();
            return true;
        }
    }
    if (watched == DeviceView && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter in a cell's editor, which passes the key on to the view, keeps the value:
            // the editor commits it and closes. Only Enter on the cell itself opens the device.
            const QWidget* focus = QApplication::focusWidget();
            if (focus == DeviceView || !DeviceView->isAncestorOf(focus))
                DeviceViewActivate(DeviceView->currentIndex());
            return true;
        }
        if (key->matches(QKeySequence::Copy)) {
            DeviceViewCopy();
            return true;
        }
        // Only the device columns take a paste; the matrix branch above has no such key.
        if (key->matches(QKeySequence::Paste)) {
            RunGuarded(this, [this] { DeviceViewPaste(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The bytes that passed the check are the ones written, so the file holds the table as it was when
// the button was clicked. An empty path ends the export without a message.
void AllDevicesPage::ExportCsvBtnClick() {
    // Only a file that its import takes back as the table is: said before a file is chosen.
    const Result<QByteArray> csv = CheckedDeviceCsv(table_, zones_);
    if (!csv) {
        ShowError(this, csv.message());
        return;
    }
    const QString path = exportDialog_.Ask(this);
    if (path.isEmpty())
        return;
    if (const Result<> written = ReplaceFileContent(path, *csv); !written) {
        ShowError(this, tr("Unable to write to %1\n%2").arg(path, written.message()));
        return;
    }
    const int count = int(ListedSlots(table_, false).size());
    emit statusMessage(tr("Exported %1 to %2").arg(Devices(count), path));
}

// The table stays as it is until SetTable near the end: the guard, the file choice, reading,
// parsing and the question can each stop the import before that. With no guard set the import
// simply goes on.
void AllDevicesPage::ImportCsvBtnClick() {
    if (importGuard_ && !importGuard_())
        return;
    const QString path = importDialog_.Ask(this);
    if (path.isEmpty())
        return;
    const Result<QByteArray> bytes = ReadDeviceCsvFile(path);
    if (!bytes) {
        ShowError(this, bytes.message());
        return;
    }
    DeviceCsvImport imported = ImportDeviceCsv(*bytes, zones_, table_);
    if (!imported.ok()) {
        ShowError(this, tr("%1 was not imported; the device table is as it was. Correct these "
                           "lines and import the file again:\n\n%2")
                            .arg(path, imported.ProblemsText(kShownProblems)));
        return;
    }
    const int before = int(ListedSlots(table_, false).size());
    const int after = int(ListedSlots(*imported.table, false).size());
    // An empty table has nothing to lose, so the question is skipped. With 12 devices in the table
    // and 15 in the file it speaks of "12 devices" being replaced by "15 devices".
    if (before > 0 &&
        !AskYesNo(this, tr("The %1 of the table will be replaced by the %2 of %3. Import the "
                           "file?")
                            .arg(Devices(before), Devices(after), path)))
        return;
    doc_.SetTable(*imported.table, tr("Import CSV"));
    // The origin is extended, not replaced, so a second import adds its file after the first. It
    // is set before tableImported is emitted, so a receiver that calls source() gets the new text.
    source_ = tr("%1, devices imported from %2").arg(source_, path);
    emit tableImported();
    emit statusMessage(tr("Imported %1 from %2").arg(Devices(after), path));
}

// The settings are fetched at the click, so the report has the values of that moment. It is built
// from the whole table, whatever the filter shows.
void AllDevicesPage::PrintReportBtnClick() {
    const Configuration config{settings_(), zones_, table_};
    const auto document = SiteReportDocument(config, source_, QDateTime::currentDateTime());
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(ReportPageLayout());
    printer.setDocName(tr("QN520 Site Report"));
    // The preview uses the printer, which is declared first and so destroyed last. The page layout
    // is set before the preview opens, so its first pages are already laid out for it.
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("ReportPreview"));
    preview.setWindowTitle(tr("Print Report"));
    // The signal can come several times, for the display, after a change of page setup and for the
    // printing itself. Each time the same document is drawn; it is captured by reference, which
    // holds because exec returns before it goes out of scope.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&document](QPrinter* target) { PrintReport(*document, *target); });
    preview.exec();
}

} // namespace qn520
