#include "DeviceTable.h"

namespace qn520 {

void DeviceTable::Initialise() {
    for (auto& slot : slots_) {
        slot.outputFlags = kOutputSound;
        slot.deviceFlags = kTypeFollower;
        slot.deviceId = 0;
        slot.domeId = 0;
        slot.capcode[0] = '\0';
        slot.text[0] = '\0';
    }
}

} // namespace qn520
