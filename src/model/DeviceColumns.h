#pragma once

#include "DeviceTable.h"
#include "ZoneLampList.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qn520 {

// The columns of the device overview, in their order. The All Devices tab, the spreadsheet
// form of the table and the site report show a slot in these columns with these texts.
enum class DeviceColumn {
    Slot,
    DeviceId,
    Type,
    Active,
    Egress,
    Priority,
    DomeId,
    DomeLight,
    Outputs,
    ZoneLamps,
    Capcode,
    Text,
};
inline constexpr int kDeviceColumnCount = int(DeviceColumn::Text) + 1;

// "Slot", "Device ID", "Type", "Active", "Egress", "Priority", "Dome ID", "Dome Light",
// "Outputs", "Zone Lamps", "Pager Capcode", "Text".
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

} // namespace qn520
