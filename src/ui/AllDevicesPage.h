#pragma once

#include "FileDialogs.h"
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
class QTableView;

namespace qn520 {

class DeviceTableModel;

// The "All Devices" tab: every used slot of the device table at once (the free ones too with
// "Show free slots"), sortable by any column and filtered by the text typed into "Filter".
// Enter or a double-click on a row asks for that slot on the Device Data page
// (deviceActivated); Ctrl+C copies the selected rows. Its buttons export the table as a
// spreadsheet file, import one in its place, and print the site report.
//
// The tab shows the table where the window keeps it; the window calls Refresh() whenever the
// table or the zone lamp list has changed.
class AllDevicesPage : public QWidget {
    Q_OBJECT
public:
    // settings reads the General page's values for the report.
    AllDevicesPage(DeviceTable& table, const ZoneLampList& zones,
                   std::function<SiteSettings()> settings, QWidget* parent = nullptr);

    DeviceTableModel& model() { return *model_; }
    QSortFilterProxyModel& proxy() { return *proxy_; }

    // The rows are listed again; the row that was current stays current where it is still
    // listed.
    void Refresh();

    // Where the configuration came from, named in the report's title: the file loaded, or
    // the controller.
    void setSource(const QString& source) { source_ = source; }
    const QString& source() const { return source_; }

    // The selected rows, in the order shown, as tab-separated lines under a header line of
    // the column names.
    QString SelectedRowsText() const;

    // Button and key handlers.
    void ExportCsvBtnClick();
    void ImportCsvBtnClick();
    void PrintReportBtnClick();
    void DeviceViewActivate(const QModelIndex& index);
    void DeviceViewCopy();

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
    // Each column as wide as its heading and its widest value; see kWidestColumnChars.
    void SizeColumns();
    void ShowCount();
    int CurrentSlot() const;
    void SelectSlot(int slot);

    DeviceTable& table_;
    const ZoneLampList& zones_;
    std::function<SiteSettings()> settings_;
    QString source_;
    DeviceTableModel* model_;
    QSortFilterProxyModel* proxy_;
    ConfigFileDialog exportDialog_;
    ConfigFileDialog importDialog_;

    QLineEdit* FilterTxt;
    QCheckBox* ShowFreeCk;
    QTableView* DeviceView;
    QLabel* CountLbl;
    QPushButton* ExportCsvBtn;
    QPushButton* ImportCsvBtn;
    QPushButton* PrintReportBtn;
};

} // namespace qn520
