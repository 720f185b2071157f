#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

namespace qn520 {

// The user's long time notation, in which the configuration file stores the egress arm and
// disarm times: "8:00:00 PM" under English (United States) settings, "20:00:00" under German.
//
// A time is written as [designator and a space] hour, separator, two-digit minutes,
// separator, two-digit seconds [a space and designator]; the designator appears only with a
// 12-hour clock, before or after the time as the notation says.
struct TimeNotation {
    bool twelveHour = false;      // 1 to 12 with a designator, else 0 to 23
    bool hourLeadingZero = true;  // "08" rather than "8"
    bool designatorFirst = false; // "PM 8:00:00" rather than "8:00:00 PM"
    QString separator = QStringLiteral(":");
    QString amText = QStringLiteral("AM");
    QString pmText = QStringLiteral("PM");
    QString decimalSeparator = QStringLiteral("."); // before milliseconds, read only

    // The notation of a locale's long time format. The hour form (h, hh, H, HH), the
    // designator and its place, and the text between hour and minutes come from the format;
    // the designators are the locale's AM and PM texts in the case the format asks for. A
    // time zone or any other part of the format has no place in the notation and is dropped.
    static TimeNotation FromLocale(const QLocale& locale);
    // The notation of the user's settings (LC_ALL, LC_TIME, LANG).
    static TimeNotation FromSystem() { return FromLocale(QLocale::system()); }

    // The text of a valid time; seconds are written, milliseconds are not.
    QString Format(QTime time) const;

    // Reads a time of day. Accepted, with blanks before any part and at the end: an optional
    // designator (this notation's AM or PM text, or the letters AM or PM, in any case); the
    // hour; optionally the separator and minutes, then optionally the separator and seconds,
    // then optionally the decimal separator and milliseconds; and, when no designator came
    // first, an optional designator at the end. With a designator the hour is 1 to 12. ":" is
    // accepted besides this notation's separator and "." besides its decimal separator, so
    // that a file written under other settings still reads. nullopt when the text breaks
    // these rules.
    std::optional<QTime> Parse(QStringView text) const;

    bool operator==(const TimeNotation&) const = default;
};

} // namespace qn520
