/*
 * Turns device slots and zone lamps into the headings and cell texts of tables. One DeviceColumn
 * value picks both a heading and its cell text, which is what keeps the two in step. The zone
 * matrix adds a column per zone lamp behind fixed lead columns, and ZoneMatrixZoneCount sets how
 * many there are. Tables are only read here; WithZone returns a new mask and leaves storing it to
 * its caller.
 */
#include "DeviceColumns.h"

#include "SlotText.h"

#include <algorithm>

namespace qn520 {

const QStringList& DeviceColumnNames() {
    // DeviceColumnName indexes this list by the enum's integer value, so the entries must stand in
    // the order of DeviceColumn.
    static const QStringList names = {
        QStringLiteral("Slot"),     QStringLiteral("Device ID"),  QStringLiteral("Text"),
        QStringLiteral("Type"),     QStringLiteral("Active"),     QStringLiteral("Egress"),
        QStringLiteral("Priority"), QStringLiteral("Dome ID"),    QStringLiteral("Dome Light"),
        QStringLiteral("Outputs"),  QStringLiteral("Zone Lamps"), QStringLiteral("Pager Capcode"),
    };
    return names;
}

QString DeviceColumnText(DeviceColumn column, int index, const DeviceSlot& slot,
                         const ZoneLampList& zones, const QString& zoneSeparator) {
    switch (column) {
    case DeviceColumn::Slot:
        return QString::number(index);
    case DeviceColumn::DeviceId:
        return DeviceIdText(slot.deviceId);
    case DeviceColumn::Type:
        return DeviceTypeText(slot.deviceFlags);
    case DeviceColumn::Active:
        return YesNo(slot.deviceFlags & kFlagActive);
    case DeviceColumn::Egress:
        return YesNo(slot.deviceFlags & kFlagEgress);
    case DeviceColumn::Priority:
        return DevicePriorityText(slot.deviceFlags);
    case DeviceColumn::DomeId:
        return QString::number(slot.domeId);
    case DeviceColumn::DomeLight:
        return YesNo(slot.deviceFlags & kFlagDomeEnabled);
    case DeviceColumn::Outputs:
        return OutputsText(slot.outputFlags);
    case DeviceColumn::ZoneLamps:
        return ZoneLampsText(slot.zoneMask, zones, zoneSeparator);
    case DeviceColumn::Capcode:
        return SlotCapcode(slot);
    case DeviceColumn::Text:
        return SlotText(slot);
    }
    // Reached only by a value outside the enumerators, since each of them returns from its own
    // case.
    return QString();
}

std::vector<int> ListedSlots(const DeviceTable& table, bool withFree) {
    std::vector<int> indexes;
    indexes.reserve(std::size_t(kLastSlot));
    // Slot 0 is passed over even with withFree, so a position in the result is not a slot number:
    // position 0 then holds slot 1.
    for (int index = 1; index <= kLastSlot; ++index)
        if (withFree || table[index].used())
            indexes.push_back(index);
    return indexes;
}

int ZoneMatrixZoneCount(const ZoneLampList& zones) {
    return std::min(zones.count(), ZoneLampList::kMaskBits);
}

QString ZoneMatrixZoneHeading(const ZoneLampList& zones, int zone) {
    const QString id = zones.value(zone);
    return id.isEmpty() ? zones.name(zone) : QStringLiteral("%1 (%2)").arg(zones.name(zone), id);
}

QStringList ZoneMatrixHeader(const ZoneLampList& zones) {
    QStringList header;
    for (DeviceColumn column : kZoneMatrixLeadColumns)
        header << DeviceColumnName(column);
    for (int zone = 0; zone < ZoneMatrixZoneCount(zones); ++zone)
        header << ZoneMatrixZoneHeading(zones, zone);
    return header;
}

SlotNumber WithZone(SlotNumber zoneMask, int zone, bool on) {
    // A zone without a mask bit changes nothing, and the shift below never gets a negative or too
    // large count.
    if (zone < 0 || zone >= ZoneLampList::kMaskBits)
        return zoneMask;
    // Zone 3 gives 0x0008: switching it on turns 0x0005 into 0x000D, and switching it off turns
    // that back into 0x0005.
    const auto bit = SlotNumber(1u << zone);
    return on ? SlotNumber(zoneMask | bit) : SlotNumber(zoneMask & ~bit);
}

} // namespace qn520
