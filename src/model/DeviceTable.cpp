/*
 * Resets and counts slots over the whole array, slot 0 included.
 */
#include "DeviceTable.h"

#include <algorithm>

namespace qn520 {

void DeviceTable::Initialise() {
    for (auto& slot : slots_) {
        slot.outputFlags = kOutputSound;
        slot.deviceFlags = kTypeFollower;
        slot.deviceId = 0;
        slot.domeId = 0;
        // One NUL empties the value for FieldValue(), but operator== still compares the bytes left
        // behind it.
        slot.capcode[0] = '\0';
        slot.text[0] = '\0';
    }
}

int DeviceTable::UsedCount() const {
    return int(std::count_if(slots_.begin(), slots_.end(),
                             [](const DeviceSlot& slot) { return slot.used(); }));
}

} // namespace qn520
