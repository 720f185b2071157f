/*
 * Converts between what the General page and the zone lamp list hold and the values exchanged with
 * a controller, in both directions. For a send, GeneralSendValuesAt writes the clock's texts into
 * a copy of the settings, and BuildGeneralSendValues reads that copy into 24-hour and integer
 * values. For a load, IsWellFormedGeneralBlock has to accept the bytes before DecodeGeneralBlock
 * reads them, and the Apply functions then move the result into the settings and the list. No
 * state is kept between calls.
 */
#include "GeneralBlock.h"

#include "model/Clock.h"
#include "model/CodePage.h"
#include "model/HourClock.h"
#include "model/Numbers.h"

#include <algorithm>

namespace qn520 {

Result<GeneralSendValues> BuildGeneralSendValues(const SiteSettings& s, const ZoneLampList& zones,
                                                 const ShortDateLayout& dateLayout) {
    GeneralSendValues v;
    v.faultHours = unsigned(s.faultHours);
    v.momentarySeconds = unsigned(s.momentarySeconds);
    v.armHour24 = unsigned(To24Hour(s.armHour, s.armItem));
    v.armMinute = unsigned(s.armMinute);
    v.disarmHour24 = unsigned(To24Hour(s.disarmHour, s.disarmItem));
    v.disarmMinute = unsigned(s.disarmMinute);
    v.level1Capcode = s.level1Capcode;
    v.level2Capcode = s.level2Capcode;

    // The time texts are read in the order hour, minute, second, then the date. The first one that
    // fails ends the build, so with several bad texts only that one's message comes back.
    const Result<std::int32_t> hour = StrictInteger(s.currentHour);
    if (!hour)
        return hour.failure();
    const Result<std::int32_t> minute = StrictInteger(s.currentMinute);
    if (!minute)
        return minute.failure();
    const Result<std::int32_t> second = StrictInteger(s.currentSecond);
    if (!second)
        return second.failure();
    v.currentHour24 = unsigned(To24Hour(*hour, s.currentItem));
    v.currentMinute = unsigned(*minute);
    v.currentSecond = unsigned(*second);
    const auto date = dateLayout.Parse(s.currentDate);
    if (!date)
        return Failure{QStringLiteral("'%1' is not a valid date").arg(s.currentDate)};
    v.year = unsigned(date->year());
    v.month = unsigned(date->month());
    v.day = unsigned(date->day());

    // Both limits matter: with five lamps the entries 5 to 7 stay empty strings, and with ten the
    // reading stops after entry 7.
    for (int i = 0; i < kZoneLampCount && i < zones.count(); ++i) {
        v.zoneIds[std::size_t(i)] = zones.value(i);
        v.zoneNames[std::size_t(i)] = zones.name(i);
    }
    return v;
}

// settings is taken by value, so the clock's texts replace only this copy's time and date and the
// caller's settings stay as they were.
Result<GeneralSendValues> GeneralSendValuesAt(SiteSettings settings, const ZoneLampList& zones,
                                              const QDateTime& now, const ShortDateLayout& layout) {
    const ClockFields clock = ClockStart(now);
    settings.currentHour = clock.hour;
    settings.currentMinute = clock.minute;
    settings.currentSecond = clock.second;
    settings.currentItem = clock.item;
    settings.currentDate = layout.Format(now.date());
    return BuildGeneralSendValues(settings, zones, layout);
}

namespace {

// The bytes of a text field up to its first NUL, read as Windows-1252.
QString FieldText(QByteArrayView bytes) {
    const auto nul = bytes.indexOf('\0');
    return FromAnsi(nul < 0 ? bytes : bytes.first(nul));
}

// For example "0012345" stays "0012345", while "0000000" becomes empty. The test relies on
// IntegerOr giving 0 for a text that is no integer.
QString CapcodeText(QByteArrayView bytes) {
    const QString text = FieldText(bytes);
    // Shown exactly as received, leading zeros included, when it reads as a non-zero
    // integer; all zeros, blanks or letters give an empty field.
    return IntegerOr(text) != 0 ? text : QString();
}

// A zone lamp ID as a controller sends it: three digits, or for a lamp it was never sent the
// padding of an unused field, all blanks or all NULs. A padding byte among digits, or a NUL
// among blanks, is noise: it would read as another ID.
bool IsControllerZoneId(QByteArrayView block, Field field) {
    const QByteArrayView id = FieldBytes(block, field);
    auto all = [&](char pad) {
        return std::all_of(id.begin(), id.end(), [pad](char c) { return c == pad; });
    };
    return AllDigits(block, field) || all(' ') || all('\0');
}

} // namespace

QString ReceivedGeneral::Version() const {
    return QStringLiteral("%1.%2").arg(versionMajor).arg(versionMinor);
}

bool IsWellFormedGeneralBlock(QByteArrayView block) {
    // The size comes first because the field checks below read at fixed offsets. It must match
    // exactly: a longer block is refused as well.
    if (block.size() != kGeneralBlockSize)
        return false;
    for (Field f : LoadBlockLayout::kNumbers)
        if (!AllDigits(block, f))
            return false;
    for (int i = 0; i < kZoneLampCount; ++i)
        if (!IsControllerZoneId(block, LoadBlockLayout::kZoneIds.at(i)))
            return false;
    return true;
}

ReceivedGeneral DecodeGeneralBlock(QByteArrayView b) {
    // The assertion is gone in a release build, so the caller must make sure of the size, as
    // IsWellFormedGeneralBlock does.
    Q_ASSERT(b.size() >= kGeneralBlockSize);
    namespace L = LoadBlockLayout;
    auto number = [&](Field field) {
        return ReadControllerNumber(FieldBytes(b, field));
    };
    ReceivedGeneral r;
    r.versionMajor = number(L::kVersionMajor);
    r.versionMinor = number(L::kVersionMinor);
    r.faultHours = number(L::kFaultHours);
    r.momentarySeconds = number(L::kMomentarySeconds);
    r.armHour24 = number(L::kArmHour);
    r.armMinute = number(L::kArmMinute);
    r.disarmHour24 = number(L::kDisarmHour);
    r.disarmMinute = number(L::kDisarmMinute);
    r.level1Capcode = CapcodeText(FieldBytes(b, L::kLevel1Capcode));
    r.level2Capcode = CapcodeText(FieldBytes(b, L::kLevel2Capcode));
    // IDs stay text, so the two kinds of unused lamp differ here: three NULs give an empty string,
    // three blanks give three blanks.
    for (int i = 0; i < kZoneLampCount; ++i)
        r.zoneIds[std::size_t(i)] = FieldText(FieldBytes(b, L::kZoneIds.at(i)));
    return r;
}

void ApplyReceivedGeneral(const ReceivedGeneral& r, SiteSettings& s) {
    // The block check only ensures digits, so a two-digit field can hold anything from 00 to 99.
    // Clamping brings such a value to the nearest end of the page's range.
    s.faultHours = std::clamp(r.faultHours, SiteSettings::kFaultMin, SiteSettings::kFaultMax);
    s.momentarySeconds =
        std::clamp(r.momentarySeconds, SiteSettings::kMomentaryMin, SiteSettings::kMomentaryMax);
    // The conversion comes before the clamp, since the hour limits are those of the 12-hour value
    // and not of the received 24-hour one.
    const Hour12 arm = To12Hour(r.armHour24);
    s.armItem = arm.item;
    s.armHour = std::clamp(arm.hour, SiteSettings::kEgressHourMin, SiteSettings::kEgressHourMax);
    s.armMinute = std::clamp(r.armMinute, SiteSettings::kMinuteMin, SiteSettings::kMinuteMax);
    const Hour12 disarm = To12Hour(r.disarmHour24);
    s.disarmItem = disarm.item;
    s.disarmHour =
        std::clamp(disarm.hour, SiteSettings::kEgressHourMin, SiteSettings::kEgressHourMax);
    s.disarmMinute = std::clamp(r.disarmMinute, SiteSettings::kMinuteMin, SiteSettings::kMinuteMax);
    // Capcodes are copied even when empty, so blanks or zeros from the controller clear what the
    // page held.
    s.level1Capcode = r.level1Capcode;
    s.level2Capcode = r.level2Capcode;
}

void ApplyZoneIds(const std::array<QString, kZoneLampCount>& ids, ZoneLampList& zones) {
    for (int i = 0; i < kZoneLampCount; ++i) {
        // With three entries, 0 to 2 take their IDs in place. At i = 3 the count is 3, so "Zone3="
        // and its ID are appended, the count becomes 4, and i = 4 appends again. Entries after the
        // eighth are not touched.
        if (zones.count() > i)
            zones.setValue(i, ids[std::size_t(i)]);
        else
            zones.append(QStringLiteral("Zone%1=%2").arg(i).arg(ids[std::size_t(i)]));
    }
}

// Unlike ApplyZoneIds this does not lengthen the list, and names past its end are dropped. A short
// list must therefore get its IDs first if it is to take all the names.
void ApplyZoneNames(const std::array<QString, kZoneLampCount>& names, ZoneLampList& zones) {
    for (int i = 0; i < kZoneLampCount && i < zones.count(); ++i)
        zones.setName(i, names[std::size_t(i)]);
}

} // namespace qn520
