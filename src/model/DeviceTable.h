#pragma once

#include "DeviceSlot.h"

#include <array>

namespace qn520 {

// The 301 device slots. A new table is all zero bytes; Initialise() then gives every slot
// the values a new window starts with.
class DeviceTable {
public:
    DeviceTable() = default;

    // Every slot: deviceId 0, outputFlags 1 (sound), deviceFlags 2 (Follower), domeId 0,
    // empty text and capcode (first byte NUL). zoneMask and the bytes behind the first byte
    // of the text fields keep what they hold.
    void Initialise();

    DeviceSlot& operator[](int index) { return slots_.at(std::size_t(index)); }
    const DeviceSlot& operator[](int index) const { return slots_.at(std::size_t(index)); }

    static constexpr int size() { return kSlotCount; }

    // The slots whose deviceId is not 0: what a send and a save carry.
    int UsedCount() const;

    bool operator==(const DeviceTable&) const = default;

private:
    std::array<DeviceSlot, kSlotCount> slots_{};
};

} // namespace qn520
