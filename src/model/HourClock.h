#pragma once

namespace qn520 {

// The General page holds hours in 12-hour form: an hour and an AM/PM item (0 AM, 1 PM). The
// controller and the file use the 24-hour clock.
inline constexpr int kItemAM = 0;
inline constexpr int kItemPM = 1;

struct Hour12 {
    int hour = 12; // 1 to 12 for hours that come from the 24-hour clock
    int item = kItemAM;
    bool operator==(const Hour12&) const = default;
};

// 0 -> 12 AM, 1..11 -> AM, 12 -> 12 PM, 13..23 -> minus 12, PM.
constexpr Hour12 To12Hour(int hour24) {
    const int item = hour24 >= 12 ? kItemPM : kItemAM;
    int hour = hour24;
    if (hour == 0)
        hour = 12;
    else if (hour > 12)
        hour -= 12;
    return {hour, item};
}

// PM (any item but 0): an hour below 12 gains 12. AM: 12 becomes 0. Otherwise unchanged.
constexpr int To24Hour(int hour, int item) {
    if (item != kItemAM)
        return hour < 12 ? hour + 12 : hour;
    return hour == 12 ? 0 : hour;
}

} // namespace qn520
