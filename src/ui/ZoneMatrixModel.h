#pragma once

#include "doc/SiteDocument.h"
#include "model/DeviceColumns.h"

#include "SlotRowsModel.h"

namespace qn520 {

// The zone matrix as a table model: one row per used slot (1 to 300), the slot, Device ID and
// Text first, read-only, then one check box per zone lamp, headed by its name and ID, checked
// where the device lights that zone lamp. A check changed is an "Edit Device N" step of the
// document that sets or clears that one bit of the slot's zoneMask; the zone lamps past the
// eighth of a longer list (from a file) can only be cleared. It reads the document's
// table and zone lamps where they are and keeps no copy of them; Refresh() tells it that
// either has changed.
class ZoneMatrixModel : public SlotRowsModel {
    Q_OBJECT
public:
    // The columns sort (kSortRole) by numbers for the slot and the Device ID, by the text, and
    // checked after unchecked.
    explicit ZoneMatrixModel(SiteDocument& doc, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Qt::CheckStateRole on a zone lamp's column: the step that sets or clears its bit.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The zone lamp of a column (negative for the leading columns); the column of a zone lamp.
    static int zoneAt(int column) { return column - kZoneMatrixLeadCount; }
    // Whether a device may be given the zone lamp: the controller holds the first eight.
    static bool Offered(int zone) { return zone >= 0 && zone < kZoneLampCount; }
    static int columnOf(int zone) { return zone + kZoneMatrixLeadCount; }

    // The table or the zone lamp list has changed. With the same rows and columns the cells
    // are told of it, so the view keeps its current cell; otherwise the model is reset.
    void Refresh();

private:
    SiteDocument& doc_;
    QStringList header_;
};

} // namespace qn520
