#pragma once

#include "DeviceTable.h"
#include "ZoneLampList.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace qn520 {

// The columns of the device overview, in their order. The All Devices tab, the spreadsheet
// form of the table and the site report show a slot in these columns with these texts. The
// text follows the device ID, so that a row says which device it is without scrolling; a
// spreadsheet file is read by its header's names, in any order.
enum class DeviceColumn {
    Slot,
    DeviceId,
    Text,
    Type,
    Active,
    Egress,
    Priority,
    DomeId,
    DomeLight,
    Outputs,
    ZoneLamps,
    Capcode,
};
inline constexpr int kDeviceColumnCount = int(DeviceColumn::Capcode) + 1;

// "Slot", "Device ID", "Text", "Type", "Active", "Egress", "Priority", "Dome ID",
// "Dome Light", "Outputs", "Zone Lamps", "Pager Capcode".
const QStringList& DeviceColumnNames();
inline const QString& DeviceColumnName(DeviceColumn column) {
    return DeviceColumnNames().at(int(column));
}

// The value of one column for the slot at index, as the Device Data page shows it: the
// words of its radio groups, yes or no for its check boxes, the outputs as "Sound, Relay 2",
// the zone lamps by name joined by zoneSeparator.
QString DeviceColumnText(DeviceColumn column, int index, const DeviceSlot& slot,
                         const ZoneLampList& zones,
                         const QString& zoneSeparator = QStringLiteral(", "));

// The slots the overview lists, in slot order: those the Device Data page can show (1 to
// 300), the used ones only unless withFree.
std::vector<int> ListedSlots(const DeviceTable& table, bool withFree);

// The zone matrix: the listed slots by row, these columns first so that a row says which
// device it is, then one column per zone lamp that a device can light.
inline constexpr std::array<DeviceColumn, 3> kZoneMatrixLeadColumns = {
    DeviceColumn::Slot, DeviceColumn::DeviceId, DeviceColumn::Text};
inline constexpr int kZoneMatrixLeadCount = int(kZoneMatrixLeadColumns.size());

// The zone lamps with a column: the first 16, as zoneMask has no bit for the others.
int ZoneMatrixZoneCount(const ZoneLampList& zones);
// A zone lamp's heading: its name, and its ID in brackets when it has one ("East Wing (001)").
QString ZoneMatrixZoneHeading(const ZoneLampList& zones, int zone);
// The headings of all columns: those of the lead columns, then one per zone lamp.
QStringList ZoneMatrixHeader(const ZoneLampList& zones);
// zoneMask with the bit of one zone lamp set or cleared, the other bits as they were.
SlotNumber WithZone(SlotNumber zoneMask, int zone, bool on);
inline bool HasZone(SlotNumber zoneMask, int zone) {
    return zone >= 0 && zone < ZoneLampList::kMaskBits && (zoneMask >> zone) & 1u;
}

} // namespace qn520
