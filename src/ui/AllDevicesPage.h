#pragma once

#include "FileDialogs.h"
#include "config/DeviceBulkEdit.h"
#include "doc/SiteDocument.h"
#include "model/DeviceTable.h"
#include "model/SiteSettings.h"
#include "model/ZoneLampList.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QSortFilterProxyModel;
class QStackedWidget;
class QTableView;

namespace qn520 {

class DeviceTableModel;
class ZoneMatrixModel;

// The "All Devices" tab: every used slot of the device table at once (the free ones too with
// "Show free slots"), sortable by any column and filtered by the text typed into "Filter".
// "Zone Matrix" shows instead the used devices against the zone lamps, a check box a zone
// lamp, which a click or Space turns on or off for that device.
// Enter or a double-click on a row asks for that slot on the Device Data page
// (deviceActivated); Ctrl+C copies the selected rows. Its buttons export the table as a
// spreadsheet file, import one in its place, and print the site report.
//
// The tab shows the document's table and changes it only through the document, each change one
// step that its "Undo" and "Redo" buttons take back and make again. It lists the rows again
// whenever the document's table or zone lamps change.
class AllDevicesPage : public QWidget {
    Q_OBJECT
public:
    // settings reads the General page's values for the report.
    AllDevicesPage(SiteDocument& doc, std::function<SiteSettings()> settings,
                   QWidget* parent = nullptr);

    // Asked before an import replaces the table; false stops the import (the window asks
    // whether to save unsaved changes).
    void setImportGuard(std::function<bool()> guard) { importGuard_ = std::move(guard); }

    DeviceTableModel& model() { return *model_; }
    QSortFilterProxyModel& proxy() { return *proxy_; }
    ZoneMatrixModel& matrixModel() { return *matrix_; }
    QSortFilterProxyModel& matrixProxy() { return *matrixProxy_; }

    // The rows are listed again; the row that was current stays current where it is still
    // listed.
    void Refresh();

    // Where the configuration came from, named in the report's title: the file loaded, or
    // the controller.
    void setSource(const QString& source) { source_ = source; }
    const QString& source() const { return source_; }

    // The selected rows of the table shown (the device columns or the zone matrix), in the
    // order shown, as tab-separated lines under a header line of the column names.
    QString SelectedRowsText() const;

    // Button and key handlers.
    void ExportCsvBtnClick();
    void ImportCsvBtnClick();
    void PrintReportBtnClick();
    void DeviceViewActivate(const QModelIndex& index);
    // The zone matrix in place of the device columns, or back.
    void ZoneMatrixCkClick(bool shown);
    void DeviceViewCopy();
    void UndoBtnClick();
    void RedoBtnClick();
    // Ctrl+V: tab-separated rows from a spreadsheet into the selected rows (one selected row:
    // that row and those below it), checked whole first.
    void DeviceViewPaste();
    // "Edit Selected...": opens "Edit Selected Devices" for the selected rows.
    void EditSelectedBtnClick();
    // The dialog's values into the selected devices, one step; a value refused for any device
    // changes none of them. False when refused.
    bool EditSelected(const DeviceBulkEdit& edit);
    // The slots of the selected rows of the table shown, in the order shown.
    std::vector<int> SelectedSlots() const;

signals:
    // The user asked to see this slot on the Device Data page.
    void deviceActivated(int slot);
    // An import has replaced the device table.
    void tableImported();
    // A line for the status bar: what an export or an import has done.
    void statusMessage(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Each column as wide as its heading and its widest value; see kWidestColumnChars. A table
    // not on screen is measured when it is shown: measuring every cell of 300 rows took an
    // edit or an undo on another page a hundred times as long as the edit itself.
    void SizeColumns();
    bool columnsUnsized_ = false;
    void ShowCount();
    // The slot of a table's current row (-1 when none); the row of a slot made current.
    static int CurrentSlot(const QTableView* view);
    // The device columns, or the zone matrix when it is shown.
    QTableView* ShownView() const;
    QSortFilterProxyModel* ShownProxy() const;
    void SelectSlot(int slot);
    // The row of a model's index made the current and only selected row of the view.
    static void SelectRow(QTableView* view, const QModelIndex& source);
    // The Undo and Redo buttons follow the history: enabled when there is a step, the tooltip
    // naming it.
    void ShowHistory();
    // An edited cell of the table into the document; false (and a message) when refused.
    bool EditCell(int slot, DeviceColumn column, const QString& text);

    SiteDocument& doc_;
    std::function<bool()> importGuard_;
    const DeviceTable& table_;
    const ZoneLampList& zones_;
    std::function<SiteSettings()> settings_;
    QString source_;
    DeviceTableModel* model_;
    QSortFilterProxyModel* proxy_;
    ZoneMatrixModel* matrix_;
    QSortFilterProxyModel* matrixProxy_;
    QStackedWidget* views_;
    ConfigFileDialog exportDialog_;
    ConfigFileDialog importDialog_;

    QLineEdit* FilterTxt;
    QCheckBox* ShowFreeCk;
    QCheckBox* ZoneMatrixCk;
    QTableView* DeviceView;
    QTableView* ZoneMatrixView;
    QLabel* CountLbl;
    QPushButton* ExportCsvBtn;
    QPushButton* ImportCsvBtn;
    QPushButton* PrintReportBtn;
    QPushButton* EditSelectedBtn;
    QPushButton* UndoBtn;
    QPushButton* RedoBtn;
};

} // namespace qn520
