#pragma once

#include "HourClock.h"

#include <QDateTime>
#include <QString>

namespace qn520 {

// The texts of the current time fields of the General page and its AM/PM item.
struct ClockFields {
    QString hour;
    QString minute;
    QString second;
    int item = kItemAM;

    bool operator==(const ClockFields&) const = default;
};

// The form of the minute and second fields: the text's whole number as an unsigned decimal
// of at least two digits ("%02u"); a text that is not a whole number, the empty one included,
// counts as 0.
QString TwoDigits(const QString& text);

// The fields at start: the hour in 12-hour form with its item, minute and second as plain
// decimals. The two-digit fields then bring the minute and second into form themselves.
ClockFields ClockStart(const QDateTime& now);

// One second of the running clock. The second counts on and only exactly 60 wraps to 0 and
// carries into the minute; likewise the minute into the hour. An hour that reaches 12 flips
// the item, and 13 becomes 1. Texts that are not whole numbers count as 0; a field that does
// not change keeps its text, a changed one gets a plain decimal.
ClockFields ClockTick(const ClockFields& now);

} // namespace qn520
