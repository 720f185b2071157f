#include "GeneralBlock.h"

#include "DeviceRecord.h"
#include "model/CodePage.h"
#include "model/HourClock.h"
#include "model/Numbers.h"

#include <algorithm>

namespace qn520 {

QByteArray ZoneNameField(const QString& name) {
    QByteArray field = ToAnsi(name).left(kZoneNameSize);
    field.append(QByteArray(kZoneNameSize - field.size(), ' '));
    return field;
}

GeneralSendValues BuildGeneralSendValues(const SiteSettings& s, const ZoneLampList& zones,
                                         const ShortDateLayout& dateLayout) {
    GeneralSendValues v;
    v.faultHours = unsigned(s.faultHours);
    v.momentarySeconds = unsigned(s.momentarySeconds);
    v.armHour24 = unsigned(To24Hour(s.armHour, s.armItem));
    v.armMinute = unsigned(s.armMinute);
    v.disarmHour24 = unsigned(To24Hour(s.disarmHour, s.disarmItem));
    v.disarmMinute = unsigned(s.disarmMinute);
    v.level1Capcode = std::uint32_t(IntegerOr(s.level1Capcode));
    v.level2Capcode = std::uint32_t(IntegerOr(s.level2Capcode));

    v.currentHour24 = unsigned(To24Hour(StrictInteger(s.currentHour), s.currentItem));
    v.currentMinute = unsigned(StrictInteger(s.currentMinute));
    v.currentSecond = unsigned(StrictInteger(s.currentSecond));
    const auto date = dateLayout.Parse(s.currentDate);
    if (!date)
        throw ConversionError(QStringLiteral("'%1' is not a valid date").arg(s.currentDate));
    v.year = unsigned(date->year());
    v.month = unsigned(date->month());
    v.day = unsigned(date->day());

    for (int i = 0; i < kZoneLampCount; ++i) {
        if (i < zones.count()) {
            const int id = IntegerOr(zones.value(i));
            v.zoneIds[std::size_t(i)] = id >= 0 && id <= 999 ? unsigned(id) : 0;
            v.zoneNames[std::size_t(i)] = ZoneNameField(zones.name(i));
        } else {
            v.zoneNames[std::size_t(i)] = QByteArray(kZoneNameSize, ' ');
        }
    }
    return v;
}

QByteArray EncodeGeneralSendBlock(const GeneralSendValues& v) {
    QByteArray out;
    out.reserve(kGeneralSendBlockSize);
    out += "100";
    for (unsigned n : {v.faultHours, v.momentarySeconds, v.armHour24, v.armMinute, v.disarmHour24,
                       v.disarmMinute})
        out += FixedDigits(n, 2);
    out += FixedDigits(v.level1Capcode, 7);
    out += FixedDigits(v.level2Capcode, 7);
    for (unsigned n :
         {v.currentHour24, v.currentMinute, v.currentSecond, v.year % 100, v.month, v.day})
        out += FixedDigits(n, 2);
    for (unsigned id : v.zoneIds)
        out += FixedDigits(id, kZoneIdDigits);
    out.append(CR);
    for (const QByteArray& name : v.zoneNames) {
        QByteArray field = name.left(kZoneNameSize);
        field.append(QByteArray(kZoneNameSize - field.size(), ' '));
        out += field;
    }
    out.append(CR);
    return out;
}

namespace {

// The bytes of a text field up to its first NUL, read as Windows-1252.
QString FieldText(QByteArrayView bytes) {
    const auto nul = bytes.indexOf('\0');
    return FromAnsi(nul < 0 ? bytes : bytes.first(nul));
}

QString CapcodeText(QByteArrayView bytes) {
    const QString text = FieldText(bytes);
    // Shown exactly as received, leading zeros included, when it reads as a non-zero
    // integer; all zeros, blanks or letters give an empty field.
    return IntegerOr(text) != 0 ? text : QString();
}

bool IsBlankOrControl(QChar c) {
    return c.unicode() <= 0x20;
}

} // namespace

QString ReceivedGeneral::Version() const {
    return QStringLiteral("%1.%2").arg(versionMajor).arg(versionMinor);
}

ReceivedGeneral DecodeGeneralBlock(QByteArrayView b) {
    Q_ASSERT(b.size() >= kGeneralBlockSize);
    auto number = [&](int offset) {
        return ReadControllerNumber(b.sliced(offset, 2));
    };
    ReceivedGeneral r;
    r.versionMajor = number(0);
    r.versionMinor = number(2);
    r.faultHours = number(4);
    r.momentarySeconds = number(6);
    r.armHour24 = number(8);
    r.armMinute = number(10);
    r.disarmHour24 = number(12);
    r.disarmMinute = number(14);
    r.level1Capcode = CapcodeText(b.sliced(16, 7));
    r.level2Capcode = CapcodeText(b.sliced(23, 7));
    for (int i = 0; i < kZoneLampCount; ++i)
        r.zoneIds[std::size_t(i)] = FieldText(b.sliced(30 + kZoneIdDigits * i, kZoneIdDigits));
    return r;
}

void ApplyReceivedGeneral(const ReceivedGeneral& r, SiteSettings& s) {
    s.faultHours = std::clamp(r.faultHours, SiteSettings::kFaultMin, SiteSettings::kFaultMax);
    s.momentarySeconds =
        std::clamp(r.momentarySeconds, SiteSettings::kMomentaryMin, SiteSettings::kMomentaryMax);
    const Hour12 arm = To12Hour(r.armHour24);
    s.armItem = arm.item;
    s.armHour = std::clamp(arm.hour, SiteSettings::kEgressHourMin, SiteSettings::kEgressHourMax);
    s.armMinute = std::clamp(r.armMinute, SiteSettings::kMinuteMin, SiteSettings::kMinuteMax);
    const Hour12 disarm = To12Hour(r.disarmHour24);
    s.disarmItem = disarm.item;
    s.disarmHour =
        std::clamp(disarm.hour, SiteSettings::kEgressHourMin, SiteSettings::kEgressHourMax);
    s.disarmMinute = std::clamp(r.disarmMinute, SiteSettings::kMinuteMin, SiteSettings::kMinuteMax);
    s.level1Capcode = r.level1Capcode;
    s.level2Capcode = r.level2Capcode;
}

void ApplyZoneIds(const std::array<QString, kZoneLampCount>& ids, ZoneLampList& zones) {
    for (int i = 0; i < kZoneLampCount; ++i) {
        if (zones.count() > i)
            zones.setValue(i, ids[std::size_t(i)]);
        else
            zones.append(QStringLiteral("Zone%1=%2").arg(i).arg(ids[std::size_t(i)]));
    }
}

QString DecodeZoneName(QByteArrayView field) {
    QString name = FieldText(field.first(std::min<qsizetype>(field.size(), kZoneNameSize)));
    qsizetype begin = 0, end = name.size();
    while (begin < end && IsBlankOrControl(name[begin]))
        ++begin;
    while (end > begin && IsBlankOrControl(name[end - 1]))
        --end;
    return name.mid(begin, end - begin);
}

void ApplyZoneNames(const std::array<QString, kZoneLampCount>& names, ZoneLampList& zones) {
    for (int i = 0; i < kZoneLampCount && i < zones.count(); ++i)
        zones.setName(i, names[std::size_t(i)]);
}

} // namespace qn520
