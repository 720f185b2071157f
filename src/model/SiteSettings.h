#pragma once

#include "DeviceSlot.h"
#include "HourClock.h"

#include <QString>

namespace qn520 {

// A snapshot of the General page. The values live in the page's controls; the window reads
// this snapshot from them in one place and applies it to them in one place. Values backed by
// an up-down are the up-down's position (always inside its range); the texts are what the
// fields show.
struct SiteSettings {
    // The COM numbers run from kComMin to ComMax(), which is the system's: 32 on POSIX
    // systems, where COM n is the n-th serial device found (PosixComRange.cpp), and 256 on
    // Windows, where COM n is the system's own COMn (WindowsComRange.cpp).
    static constexpr int kComMin = 1;
    static int ComMax();
    static constexpr int kStationMin = 1, kStationMax = 15;
    static constexpr int kStationDigits = 3; // what the station field takes: "007"
    static constexpr int kFaultMin = 0, kFaultMax = 18;
    static constexpr int kMomentaryMin = 2, kMomentaryMax = 99;
    static constexpr int kEgressHourMin = 0, kEgressHourMax = 12;
    static constexpr int kMinuteMin = 0, kMinuteMax = 59;
    static constexpr int kCapcodeChars = kCapcodeMaxChars;

    int comPort = 1;           // ComUD
    int station = 1;           // StaUD position, kept in the file
    QString stationText = "1"; // StaTxt text, read when addressing the controller
    int faultHours = 1;        // FaultUD
    int momentarySeconds = 2;  // MomUD
    int armHour = 8;           // EgArmHUD, 0 to 12
    int armMinute = 0;         // EgArmMUD
    int armItem = kItemPM;     // EgArmAM
    int disarmHour = 6;        // EgDArmHUD
    int disarmMinute = 0;      // EgDArmMUD
    int disarmItem = kItemAM;  // EgDArmAM
    QString level1Capcode;     // Lev1CapTxt
    QString level2Capcode;     // Lev2CapTxt
    // The running clock's fields as shown; only a send reads them, strictly.
    QString currentHour;       // CurHrTxt
    QString currentMinute;     // CurMinTxt
    QString currentSecond;     // CurSecTxt
    int currentItem = kItemAM; // CurAMRG
    QString currentDate;       // CurDateTxt, in the locale's short date order

    bool operator==(const SiteSettings&) const = default;
};

} // namespace qn520
