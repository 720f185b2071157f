/*
 * Shows the document's listed slots as rows and the bits of their zone masks as check boxes. The
 * slot list and the header texts are held here, while cell values are read from the document
 * whenever the view asks. An edit goes back through the document's SetSlot; setData itself emits
 * nothing, and Refresh is what tells the view. Refresh must therefore follow a change to the table
 * or the zone lamps.
 */
#include "ZoneMatrixModel.h"

#include "model/SlotText.h"

namespace qn520 {

ZoneMatrixModel::ZoneMatrixModel(SiteDocument& doc, QObject* parent)
    : SlotRowsModel(parent), doc_(doc), header_(ZoneMatrixHeader(doc.zoneLamps())) {
    setListedSlots(ListedSlots(doc.table(), false));
}

// A valid parent is a cell, and cells of a flat table have no children.
int ZoneMatrixModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(header_.size());
}

QVariant ZoneMatrixModel::data(const QModelIndex& index, int role) const {
    // Must come before slotAt, whose at() throws for a row past the end.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const int slot = slotAt(index.row());
    const DeviceSlot& s = doc_.table()[slot];
    const int zone = zoneAt(index.column());
    if (role == kSlotRole)
        return slot;
    // Zero or more means a check box column: with three leading columns, column 3 is zone 0 and
    // column 2 gives -1.
    if (zone >= 0) {
        const bool on = HasZone(s.zoneMask, zone);
        switch (role) {
        case Qt::CheckStateRole:
            return on ? Qt::Checked : Qt::Unchecked;
        case kSortRole:
            return int(on);
        case Qt::ToolTipRole:
            if (!on && !Offered(zone))
                return tr("%1: a controller holds eight zone lamps, so device %2 cannot light "
                          "this one")
                    .arg(header_.at(index.column()))
                    .arg(slot);
            return tr("%1: device %2 %3 %4")
                .arg(header_.at(index.column()))
                .arg(slot)
                .arg(on ? tr("lights it") : tr("does not light it"));
        default:
            return {};
        }
    }
    const DeviceColumn column = kZoneMatrixLeadColumns.at(std::size_t(index.column()));
    switch (role) {
    case Qt::DisplayRole:
        return DeviceColumnText(column, slot, s, doc_.zoneLamps());
    // Slot and Device ID sort as numbers, because as text "10" would come before "9".
    case kSortRole:
        if (column == DeviceColumn::Slot)
            return slot;
        if (column == DeviceColumn::DeviceId)
            return s.deviceId;
        return SlotText(s);
    case Qt::TextAlignmentRole:
        return column == DeviceColumn::Text ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                            : int(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant ZoneMatrixModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < header_.size())
        return header_.at(section);
    return SlotRowsModel::headerData(section, orientation, role);
}

Qt::ItemFlags ZoneMatrixModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = SlotRowsModel::flags(index);
    const int zone = index.isValid() ? zoneAt(index.column()) : -1;
    // A zone lamp past the eighth can be cleared where a device lights it, never checked.
    if (zone >= 0 && index.row() < rowCount() &&
        (Offered(zone) || HasZone(doc_.table()[slotAt(index.row())].zoneMask, zone)))
        flags |= Qt::ItemIsUserCheckable;
    // The mask is read on each call, so a lamp past the eighth stops being checkable once its bit
    // is cleared.
    return flags;
}

bool ZoneMatrixModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const int zone = index.isValid() ? zoneAt(index.column()) : -1;
    if (role != Qt::CheckStateRole || zone < 0 || index.row() >= rowCount() ||
        index.column() >= columnCount())
        return false;
    const bool on = value.toInt() == Qt::Checked;
    // Repeats the rule of flags(), since setData can be called without asking for the flags first.
    if (on && !Offered(zone))
        return false;
    const int slot = slotAt(index.row());
    // Edits a copy, so the document's slot changes only through SetSlot, as one named step.
    DeviceSlot changed = doc_.table()[slot];
    changed.zoneMask = WithZone(changed.zoneMask, zone, on);
    doc_.SetSlot(slot, changed, tr("Edit Device %1").arg(slot));
    return true;
}

void ZoneMatrixModel::Refresh() {
    std::vector<int> indexes = ListedSlots(doc_.table(), false);
    QStringList header = ZoneMatrixHeader(doc_.zoneLamps());
    // Compares the slots themselves, not just their number: if slot 5 gives way to slot 7, the row
    // count stays but the row means another device.
    if (indexes == listedSlots() && header.size() == header_.size()) {
        const bool renamed = header != header_;
        header_ = std::move(header);
        if (renamed)
            emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
        // With no rows the last index would be invalid, so nothing is emitted.
        if (rowCount() > 0)
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        return;
    }
    // Rows and headers change together inside the reset, so no view sees new rows with old
    // columns.
    beginResetModel();
    setListedSlots(std::move(indexes));
    header_ = std::move(header);
    endResetModel();
}

} // namespace qn520
