#include "Clock.h"

#include "Numbers.h"

#include <cstdint>

namespace qn520 {

QString TwoDigits(const QString& text) {
    // The number is written unsigned, as the controller's fields are.
    const auto value = static_cast<std::uint32_t>(IntegerOr(text));
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

ClockFields ClockStart(const QDateTime& now) {
    const QTime time = now.time();
    const Hour12 hour = To12Hour(time.hour());
    return {QString::number(hour.hour), QString::number(time.minute()),
            QString::number(time.second()), hour.item};
}

namespace {

// Counts a field on by one; 60 wraps to 0. Wide arithmetic, so no typed value can overflow.
std::int64_t CountOn(const QString& text) {
    const std::int64_t next = std::int64_t(IntegerOr(text)) + 1;
    return next == 60 ? 0 : next;
}

} // namespace

ClockFields ClockTick(const ClockFields& now) {
    ClockFields next = now;
    const std::int64_t second = CountOn(now.second);
    next.second = QString::number(second);
    if (second != 0)
        return next;
    const std::int64_t minute = CountOn(now.minute);
    next.minute = QString::number(minute);
    if (minute != 0)
        return next;
    std::int64_t hour = std::int64_t(IntegerOr(now.hour)) + 1;
    if (hour == 12)
        next.item = now.item == kItemAM ? kItemPM : kItemAM;
    if (hour == 13)
        hour = 1;
    next.hour = QString::number(hour);
    return next;
}

} // namespace qn520
