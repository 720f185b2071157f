/*
 * Builds the changed slots for one edit applied to many devices, without touching the table
 * itself. Each slot starts as a copy from the table, takes the flags, masks and numbers directly,
 * and then passes its capcode and text through SetDeviceCell. Refusals are gathered over all
 * devices, and a single one empties the list of changes, so the caller gets either every slot or
 * only problems.
 */
#include "DeviceBulkEdit.h"

#include "model/SlotText.h"

namespace qn520 {
namespace {

constexpr std::int32_t kMaxDeviceId = 0xFFFFFF;
constexpr int kMinDomeId = 1, kMaxDomeId = 255;

void SetFlag(DeviceSlot& slot, SlotNumber flag, std::optional<bool> on) {
    // An unset value leaves the bit as it is; false clears it.
    if (on)
        slot.deviceFlags = SlotNumber(*on ? slot.deviceFlags | flag : slot.deviceFlags & ~flag);
}

} // namespace

DevicePaste ApplyBulkEdit(const DeviceBulkEdit& edit, const std::vector<int>& indexes,
                          const DeviceTable& table, const ZoneLampList& zones) {
    DevicePaste result;
    auto refuse = [&result](int index, const QString& message) {
        // The message goes in last, so a "%1" within it, perhaps from a user's text, is not taken
        // for a placeholder.
        result.problems << QStringLiteral("Slot %1: %2").arg(index).arg(message);
    };
    // The zone lamps past the eighth of a longer list can be removed, never added.
    for (int bit = kZoneLampCount; bit < ZoneLampList::kMaskBits; ++bit)
        if (edit.zonesOn & (1u << bit))
            result.problems << QStringLiteral("Zone lamp %1 cannot be given to a device: a "
                                              "controller holds eight zone lamps")
                                   .arg(bit + 1);
    for (std::size_t n = 0; n < indexes.size(); ++n) {
        const int index = indexes[n];
        DeviceSlot slot = table[index];
        if (edit.typeItem) {
            // The old type's bits go first, or a slot could end up with two types; the other
            // device flags stay.
            slot.deviceFlags &= SlotNumber(~(kTypeMomentary | kTypeFollower | kTypeLatching));
            slot.deviceFlags |= DeviceTypeFlag(*edit.typeItem);
        }
        SetFlag(slot, kFlagActive, edit.active);
        SetFlag(slot, kFlagEgress, edit.egress);
        SetFlag(slot, kFlagEmergency, edit.emergency);
        SetFlag(slot, kFlagDomeEnabled, edit.domeEnabled);
        if (edit.domeId) {
            if (*edit.domeId < kMinDomeId || *edit.domeId > kMaxDomeId)
                refuse(index, QStringLiteral("the dome ID %1 is not a number from %2 to %3")
                                  .arg(*edit.domeId)
                                  .arg(kMinDomeId)
                                  .arg(kMaxDomeId));
            else
                slot.domeId = SlotNumber(*edit.domeId);
        }
        // Removal is applied after adding, so a bit in both masks ends up off. Outputs 0b0101 with
        // 0b0010 on and 0b0001 off become 0b0110.
        slot.outputFlags = SlotNumber((slot.outputFlags | edit.outputsOn) & ~edit.outputsOff);
        slot.zoneMask = SlotNumber((slot.zoneMask | edit.zonesOn) & ~edit.zonesOff);
        if (edit.firstDeviceId) {
            // The number follows the place in indexes, not the slot: slots 12 and 40 with a first
            // ID of 100 get 100 and 101. The sum is 64 bits wide so that it cannot overflow before
            // the range check.
            const qint64 id = qint64(*edit.firstDeviceId) + qint64(n);
            if (id < 1 || id > kMaxDeviceId)
                refuse(index, QStringLiteral("the device ID %1 is not a number from 1 to %2")
                                  .arg(id)
                                  .arg(kMaxDeviceId));
            else
                slot.deviceId = std::int32_t(id);
        }
        // The capcode and the text are checked as a cell of the table is.
        std::vector<std::pair<DeviceColumn, QString>> cells;
        if (edit.capcode)
            cells.emplace_back(DeviceColumn::Capcode, *edit.capcode);
        if (edit.textPattern) {
            QString text = *edit.textPattern;
            // With "Room {n}" and a firstNumber of 5, the third device gets "Room 7".
            text.replace(QStringLiteral("{n}"), QString::number(edit.firstNumber + qint64(n)));
            cells.emplace_back(DeviceColumn::Text, text);
        }
        for (const auto& [column, text] : cells) {
            const Result<DeviceSlot> changed = SetDeviceCell(slot, index, column, text, zones);
            // The accepted slot is carried on, so the text is set on top of the new capcode.
            if (changed)
                slot = *changed;
            else
                refuse(index, changed.message());
        }
        result.changes.emplace_back(index, slot);
    }
    // Slots are added above even after a refusal, which lets one run report the problems of all
    // devices; here they are dropped together.
    if (!result.ok())
        result.changes.clear();
    return result;
}

} // namespace qn520
