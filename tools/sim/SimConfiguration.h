#pragma once

#include "model/DeviceTable.h"
#include "model/SiteSettings.h"
#include "model/ZoneLampList.h"

namespace qn520::sim {

// Everything the simulated controller holds: its site settings, its zone lamps and its device
// table. A load from the controller reads it; a send to the controller replaces it.
struct SimConfiguration {
    SiteSettings settings;
    ZoneLampList zones;
    DeviceTable devices;

    // The state of a controller that was never programmed: the tool's start values, eight
    // default zone lamps and no device.
    static SimConfiguration Blank();

    bool operator==(const SimConfiguration&) const = default;
};

// A small site as a technician would find it: a few dozen devices in rooms, bathrooms,
// corridors and doors, with capcodes, types, flags, dome lights and zone marks; eight named
// zone lamps; general settings away from the start values so that each one shows.
SimConfiguration SampleSite();

// The number of slots whose deviceId is not 0.
int UsedSlotCount(const DeviceTable& devices);

} // namespace qn520::sim
