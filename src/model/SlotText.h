#pragma once

#include "DeviceSlot.h"
#include "ZoneLampList.h"

#include <QString>
#include <QStringList>

#include <optional>

// The values of a slot and of the General page as the pages show them: the words of the radio
// groups, yes and no for the check boxes, times in the page's 12-hour form. The comparison,
// the device overview, the spreadsheet form and the report all speak these texts.
namespace qn520 {

// The items of the "Device Type" and "Device Priority" groups, in their order.
const QStringList& DeviceTypeNames();     // "Momentary", "Follower", "Latching"
const QStringList& DevicePriorityNames(); // "Normal", "Emergency"

// The type the page shows for these flags: the last set type bit wins; none set gives
// nothing (the page then keeps the type it showed before).
std::optional<int> DeviceTypeItem(SlotNumber deviceFlags);
// Its name, or an empty text when no type bit is set.
QString DeviceTypeText(SlotNumber deviceFlags);
QString DevicePriorityText(SlotNumber deviceFlags);
// The deviceFlags bit of a type item (0 Momentary, 1 Follower, 2 Latching).
inline SlotNumber DeviceTypeFlag(int item) {
    return SlotNumber(kTypeMomentary << item);
}

QString YesNo(bool value);

// The bits of the flag words that no control shows: of the device flags those above the dome
// light and the type bits that the shown type outranks, of the outputs those above relay 6.
SlotNumber OtherDeviceBits(SlotNumber deviceFlags);
SlotNumber OtherOutputBits(SlotNumber outputFlags);

// "Sound, Relay 2, Relay 6"; empty when no output is set.
QString OutputsText(SlotNumber outputFlags);
// The names of the zone lamps whose bit is set, in list order, joined by separator. A bit
// with no zone lamp in the list is named by its number ("Zone lamp 12").
QString ZoneLampsText(SlotNumber zoneMask, const ZoneLampList& zones,
                      const QString& separator = QStringLiteral(", "));
// A bit's zone lamp as a heading: its name, or "Zone lamp N" (N from 1) when the list has
// no entry for it or the entry has no name.
QString ZoneLampLabel(int bit, const ZoneLampList& zones);

// Device ID as the page's field shows it: empty for 0 (a free slot).
QString DeviceIdText(std::int32_t deviceId);
// The text and capcode fields read from Windows-1252.
QString SlotText(const DeviceSlot& slot);
QString SlotCapcode(const DeviceSlot& slot);

// An egress time as the General page shows it: "8:00 PM" (hour 0 to 12, two-digit minute,
// AM or PM).
QString TimeText(int hour, int minute, int item);

} // namespace qn520
