#pragma once

#include "DeviceTable.h"
#include "SiteSettings.h"
#include "ZoneLampList.h"

namespace qn520 {

// A whole configuration as one value: the site settings, the zone lamps and the device table.
// The window holds its parts in its controls and members; a comparison, a file or a
// controller snapshot holds them here.
struct Configuration {
    SiteSettings settings;
    ZoneLampList zones;
    DeviceTable devices;

    // A configuration never programmed: the start values of a new window, the eight default
    // zone lamps and no device.
    static Configuration Blank();

    bool operator==(const Configuration&) const = default;
};

} // namespace qn520
