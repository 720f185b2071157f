#include "ControllerBlocks.h"

#include "link/DeviceRecord.h"
#include "link/Protocol.h"
#include "model/HourClock.h"
#include "model/Numbers.h"

namespace qn520::sim {
namespace {

// Offsets inside the tool's 195-byte block.
constexpr int kSendZoneIdsAt = 41;
constexpr int kSendFirstCrAt = 65;
constexpr int kSendNamesAt = 66;
constexpr int kSendLastCrAt = 194;

// A number the page lets the technician type as text: 0 when it is not a whole number in
// 0 to max.
unsigned TextNumber(const QString& text, std::int32_t max) {
    const std::int32_t value = IntegerOr(text);
    return value >= 0 && value <= max ? unsigned(value) : 0;
}

int Digits(QByteArrayView bytes, int offset, int width) {
    int value = 0;
    for (int i = 0; i < width; ++i)
        value = value * 10 + (bytes[offset + i] - '0');
    return value;
}

} // namespace

std::optional<ControllerVersion> ParseControllerVersion(QStringView text) {
    const auto dot = text.indexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    auto part = [](QStringView digits) -> std::optional<int> {
        if (digits.isEmpty() || digits.size() > 2)
            return std::nullopt;
        int value = 0;
        for (QChar c : digits) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        return value;
    };
    const auto major = part(text.first(dot));
    const auto minor = part(text.sliced(dot + 1));
    if (!major || !minor)
        return std::nullopt;
    return ControllerVersion{*major, *minor};
}

QByteArray EncodeControllerGeneralBlock(const SiteSettings& s, const ZoneLampList& zones,
                                        ControllerVersion version) {
    QByteArray out;
    out.reserve(kGeneralBlockSize);
    for (int n : {version.major, version.minor, s.faultHours, s.momentarySeconds,
                  To24Hour(s.armHour, s.armItem), s.armMinute, To24Hour(s.disarmHour, s.disarmItem),
                  s.disarmMinute})
        out += FixedDigits(unsigned(n), 2);
    out += FixedDigits(TextNumber(s.level1Capcode, 9999999), SiteSettings::kCapcodeChars);
    out += FixedDigits(TextNumber(s.level2Capcode, 9999999), SiteSettings::kCapcodeChars);
    for (int i = 0; i < kZoneLampCount; ++i)
        out += FixedDigits(i < zones.count() ? TextNumber(zones.value(i), 999) : 0, kZoneIdDigits);
    out.append(CR);
    return out;
}

QByteArray EncodeZoneNamesBlock(const ZoneLampList& zones) {
    QByteArray out;
    out.reserve(kZoneNamesBlockSize);
    for (int i = 0; i < kZoneLampCount; ++i)
        out += ZoneNameField(i < zones.count() ? zones.name(i) : QString());
    out.append(CR);
    return out;
}

QString CheckGeneralSendBlock(QByteArrayView block) {
    if (block.size() != kGeneralSendBlockSize)
        return QStringLiteral("general block of %1 bytes, not %2")
            .arg(block.size())
            .arg(kGeneralSendBlockSize);
    if (block.first(3) != QByteArrayView("100"))
        return QStringLiteral("general block does not start with 100");
    for (int i = 3; i < kSendFirstCrAt; ++i)
        if (block[i] < '0' || block[i] > '9')
            return QStringLiteral("general block byte %1 is 0x%2, not a digit")
                .arg(i)
                .arg(static_cast<unsigned char>(block[i]), 2, 16, QLatin1Char('0'));
    for (int at : {kSendFirstCrAt, kSendLastCrAt})
        if (block[at] != CR)
            return QStringLiteral("general block has no CR at offset %1").arg(at);
    return {};
}

GeneralSendValues DecodeGeneralSendBlock(QByteArrayView b) {
    Q_ASSERT(CheckGeneralSendBlock(b).isEmpty());
    GeneralSendValues v;
    v.faultHours = unsigned(Digits(b, 3, 2));
    v.momentarySeconds = unsigned(Digits(b, 5, 2));
    v.armHour24 = unsigned(Digits(b, 7, 2));
    v.armMinute = unsigned(Digits(b, 9, 2));
    v.disarmHour24 = unsigned(Digits(b, 11, 2));
    v.disarmMinute = unsigned(Digits(b, 13, 2));
    v.level1Capcode = std::uint32_t(Digits(b, 15, 7));
    v.level2Capcode = std::uint32_t(Digits(b, 22, 7));
    v.currentHour24 = unsigned(Digits(b, 29, 2));
    v.currentMinute = unsigned(Digits(b, 31, 2));
    v.currentSecond = unsigned(Digits(b, 33, 2));
    v.year = 2000 + unsigned(Digits(b, 35, 2));
    v.month = unsigned(Digits(b, 37, 2));
    v.day = unsigned(Digits(b, 39, 2));
    for (int i = 0; i < kZoneLampCount; ++i) {
        v.zoneIds[std::size_t(i)] = unsigned(Digits(b, kSendZoneIdsAt + kZoneIdDigits * i, 3));
        v.zoneNames[std::size_t(i)] =
            b.sliced(kSendNamesAt + kZoneNameSize * i, kZoneNameSize).toByteArray();
    }
    return v;
}

void ApplyGeneralSendValues(const GeneralSendValues& v, SiteSettings& settings,
                            ZoneLampList& zones) {
    // The same rules as a load into the tool: hours to the 12-hour form, values kept inside the
    // page's ranges, a zero capcode shown as an empty field.
    ReceivedGeneral general;
    general.faultHours = int(v.faultHours);
    general.momentarySeconds = int(v.momentarySeconds);
    general.armHour24 = int(v.armHour24);
    general.armMinute = int(v.armMinute);
    general.disarmHour24 = int(v.disarmHour24);
    general.disarmMinute = int(v.disarmMinute);
    auto capcode = [](std::uint32_t n) {
        return n == 0 ? QString()
                      : QString::fromLatin1(FixedDigits(n, SiteSettings::kCapcodeChars));
    };
    general.level1Capcode = capcode(v.level1Capcode);
    general.level2Capcode = capcode(v.level2Capcode);
    ApplyReceivedGeneral(general, settings);

    std::array<QString, kZoneLampCount> ids;
    std::array<QString, kZoneLampCount> names;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ids[i] = QString::fromLatin1(FixedDigits(v.zoneIds[i], kZoneIdDigits));
        names[i] = DecodeZoneName(v.zoneNames[i]);
    }
    zones.clear();
    ApplyZoneIds(ids, zones);
    ApplyZoneNames(names, zones);
}

} // namespace qn520::sim
