#pragma once

#include "model/DeviceColumns.h"
#include "model/DeviceTable.h"
#include "model/ZoneLampList.h"

#include "SlotRowsModel.h"

#include <functional>
#include <vector>

namespace qn520 {

// The device table as a table model: one row per listed slot (the used slots 1 to 300, or all
// of them with the free ones), one column per overview column (DeviceColumn), each cell the
// text the Device Data page shows. It reads the window's table and zone lamp list where they
// are and keeps no copy of them; Refresh() tells it that either has changed.
class DeviceTableModel : public SlotRowsModel {
    Q_OBJECT
public:
    // The columns sort (kSortRole) by numbers for the slot, the IDs and the capcode, else by
    // the text.
    DeviceTableModel(const DeviceTable& table, const ZoneLampList& zones,
                     QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Every cell but the slot's is editable once an editor is set; its edit text is the form
    // an import reads (zone lamps separated by ";").
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Takes an edited cell: the slot, the column and the new text; true when the value is
    // taken, false when it is refused (the editor says why).
    using CellEditor = std::function<bool(int slot, DeviceColumn column, const QString& text)>;
    void setCellEditor(CellEditor editor) { editor_ = std::move(editor); }

    bool showFree() const { return showFree_; }
    void setShowFree(bool show);

    // The table or the zone lamp list has changed: the rows are listed again.
    void Refresh();

private:
    const DeviceTable& table_;
    const ZoneLampList& zones_;
    bool showFree_ = false;
    CellEditor editor_;
};

} // namespace qn520
