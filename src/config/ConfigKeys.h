/*
 * Holds the section and key names that the save, the load and the check of a loaded file share, so
 * that all three look for one spelling of each.
 */
#pragma once

#include <QStringView>

namespace qn520 {

// The section and key names of a configuration file.
inline constexpr QStringView kGeneral = u"General";
inline constexpr QStringView kZones = u"Zones";
inline constexpr QStringView kStation = u"Station";
inline constexpr QStringView kFault = u"Fault";
inline constexpr QStringView kMomentary = u"Momentary";
inline constexpr QStringView kLevel1 = u"Level 1";
inline constexpr QStringView kLevel2 = u"Level 2";
inline constexpr QStringView kArmTime = u"Arm Time";
inline constexpr QStringView kDisarmTime = u"Disarm Time";
// The load finds a device's slot by this key's value, not by the number in the section's name.
inline constexpr QStringView kIndex = u"Index";
inline constexpr QStringView kDeviceId = u"Device ID";
inline constexpr QStringView kDeviceOutput = u"Device Output";
inline constexpr QStringView kDeviceType = u"Device Type";
inline constexpr QStringView kDomeId = u"Dome ID";
inline constexpr QStringView kZoneData = u"Zone Data";
inline constexpr QStringView kCapcode = u"Capcode";
inline constexpr QStringView kText = u"Text";

} // namespace qn520
