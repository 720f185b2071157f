/*
 * Presents the device table as rows, one for each slot that ListedSlots chooses, with the texts
 * made from the slot whenever a view asks. Only the choice of rows is stored, so Refresh is needed
 * when slots enter or leave the listing. Edits are not written here: they are handed to editor_,
 * and without one the cells are read-only.
 */
#include "DeviceTableModel.h"

#include "config/DeviceCsv.h"
#include "model/DeviceColumns.h"

namespace qn520 {

DeviceTableModel::DeviceTableModel(const DeviceTable& table, const ZoneLampList& zones,
                                   QObject* parent)
    : SlotRowsModel(parent), table_(table), zones_(zones) {
    // No reset is needed here, as no view can be attached yet.
    setListedSlots(ListedSlots(table, false));
}

int DeviceTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kDeviceColumnCount;
}

QVariant DeviceTableModel::data(const QModelIndex& index, int role) const {
    // An index kept from before a refresh can lie past the rows listed now.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int slot = slotAt(index.row());
    const DeviceSlot& s = table_[slot];
    const auto column = DeviceColumn(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return DeviceColumnText(column, slot, s, zones_);
    case Qt::EditRole:
        // The delegate builds its check list with the same function, so the names in this text
        // match its items.
        return column == DeviceColumn::ZoneLamps ? ZoneLampsCellText(s.zoneMask, zones_)
                                                 : DeviceColumnText(column, slot, s, zones_);
    case kSlotRole:
        return slot;
    case kSortRole:
        // Numbers are returned as numbers, because as text "10" would sort before "9".
        switch (column) {
        case DeviceColumn::Slot:
            return slot;
        case DeviceColumn::DeviceId:
            return s.deviceId;
        case DeviceColumn::DomeId:
            return qulonglong(s.domeId);
        case DeviceColumn::Capcode: {
            // An empty capcode sorts before every number.
            bool number = false;
            const qlonglong value = DeviceColumnText(column, slot, s, zones_).toLongLong(&number);
            // Any capcode that does not parse as a number gets -1 too, below 0, the smallest value
            // that digits can give.
            return number ? value : qlonglong(-1);
        }
        default:
            return DeviceColumnText(column, slot, s, zones_);
        }
    case Qt::TextAlignmentRole:
        switch (column) {
        case DeviceColumn::Slot:
        case DeviceColumn::DeviceId:
        case DeviceColumn::DomeId:
        case DeviceColumn::Capcode:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    default:
        return {};
    }
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < kDeviceColumnCount)
        return DeviceColumnNames().at(section);
    return SlotRowsModel::headerData(section, orientation, role);
}

Qt::ItemFlags DeviceTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = SlotRowsModel::flags(index);
    // The slot number identifies the row, so it can't be edited.
    if (editor_ && index.isValid() && DeviceColumn(index.column()) != DeviceColumn::Slot)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DeviceTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!editor_ || role != Qt::EditRole || !index.isValid() || index.row() >= rowCount())
        return false;
    // The editor gets the slot, not the row, since rows shift with the listing. Its result tells
    // the view whether the edit was taken.
    return editor_(slotAt(index.row()), DeviceColumn(index.column()), value.toString());
}

void DeviceTableModel::setShowFree(bool show) {
    // A reset makes views drop their selection, so an unchanged setting must not cause one.
    if (show == showFree_)
        return;
    showFree_ = show;
    Refresh();
}

void DeviceTableModel::Refresh() {
    // The rows may change only between these two calls, or attached views would go on using
    // indexes of the old listing.
    beginResetModel();
    setListedSlots(ListedSlots(table_, showFree_));
    endResetModel();
}

} // namespace qn520
