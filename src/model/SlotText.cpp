/*
 * Turns a slot's flag words, zone mask and times into the words shown to a user. The type name and
 * the leftover device bits both rest on DeviceTypeItem, and the zone lamp text takes its names
 * from ZoneLampLabel. The order of the two constant name lists must match the item numbers that
 * index them.
 */
#include "SlotText.h"

#include "CodePage.h"
#include "HourClock.h"

namespace qn520 {

const QStringList& DeviceTypeNames() {
    static const QStringList names = {QStringLiteral("Momentary"), QStringLiteral("Follower"),
                                      QStringLiteral("Latching")};
    return names;
}

const QStringList& DevicePriorityNames() {
    static const QStringList names = {QStringLiteral("Normal"), QStringLiteral("Emergency")};
    return names;
}

// Types are tried in ascending order and a later match overwrites an earlier one, so flags with
// both the Momentary and Latching bits give 2, Latching.
std::optional<int> DeviceTypeItem(SlotNumber deviceFlags) {
    std::optional<int> item;
    for (int type = 0; type < DeviceTypeNames().size(); ++type)
        if (deviceFlags & DeviceTypeFlag(type))
            item = type;
    return item;
}

QString DeviceTypeText(SlotNumber deviceFlags) {
    const auto item = DeviceTypeItem(deviceFlags);
    return item ? DeviceTypeNames().at(*item) : QString();
}

QString DevicePriorityText(SlotNumber deviceFlags) {
    return DevicePriorityNames().at((deviceFlags & kFlagEmergency) ? 1 : 0);
}

// Only the winning type bit counts as shown: with Momentary and Latching both set, Latching is
// masked out and the Momentary bit is returned.
SlotNumber OtherDeviceBits(SlotNumber deviceFlags) {
    SlotNumber shown = kFlagActive | kFlagEgress | kFlagEmergency | kFlagDomeEnabled;
    if (const auto item = DeviceTypeItem(deviceFlags))
        shown |= DeviceTypeFlag(*item);
    return SlotNumber(deviceFlags & ~shown);
}

SlotNumber OtherOutputBits(SlotNumber outputFlags) {
    return SlotNumber(outputFlags & ~kOutputsWithControl);
}

QString YesNo(bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

QString OutputsText(SlotNumber outputFlags) {
    QStringList parts;
    if (outputFlags & kOutputSound)
        parts << QStringLiteral("Sound");
    for (int k = 0; k < kRelayCount; ++k)
        if (outputFlags & (kOutputRelay1 << k))
            parts << QStringLiteral("Relay %1").arg(k + 1);
    return parts.join(QStringLiteral(", "));
}

QString ZoneLampLabel(int bit, const ZoneLampList& zones) {
    if (bit < zones.count() && !zones.name(bit).isEmpty())
        return zones.name(bit);
    return QStringLiteral("Zone lamp %1").arg(bit + 1);
}

// With bits 0 and 2 set and a list holding just "Lobby", the names are "Lobby" and "Zone lamp 3".
QString ZoneLampsText(SlotNumber zoneMask, const ZoneLampList& zones, const QString& separator) {
    QStringList names;
    for (int bit = 0; bit < kSlotNumberBits; ++bit)
        if (zoneMask & (1u << bit))
            names << ZoneLampLabel(bit, zones);
    return names.join(separator);
}

QString DeviceIdText(std::int32_t deviceId) {
    return deviceId == 0 ? QString() : QString::number(deviceId);
}

QString SlotText(const DeviceSlot& slot) {
    return FromAnsi(FieldValue(slot.text));
}

QString SlotCapcode(const DeviceSlot& slot) {
    return FromAnsi(FieldValue(slot.capcode));
}

// Only the minute is padded: 8 and 5 with kItemAM give "8:05 AM". An item other than kItemAM reads
// as PM.
QString TimeText(int hour, int minute, int item) {
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(item == kItemAM ? QStringLiteral("AM") : QStringLiteral("PM"));
}

} // namespace qn520
