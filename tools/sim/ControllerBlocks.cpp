/*
 * Translates between the simulator's configuration and the byte blocks of the protocol. For a
 * load, the encoders lay settings, zone lamps and device slots into fixed-size blocks by field
 * offset. For a send, the path is CheckGeneralSendBlock, then DecodeGeneralSendBlock, then
 * ApplyGeneralSendValues, and this order matters because decoding does no checking of its own. The
 * functions keep no state between calls; what they change is passed in by the caller.
 */
#include "ControllerBlocks.h"

#include "link/DeviceRecord.h"
#include "link/Protocol.h"
#include "model/HourClock.h"
#include "model/Numbers.h"

namespace qn520::sim {
namespace {

namespace L = LoadBlockLayout;
namespace S = SendBlockLayout;

// A number the page lets the technician type as text: 0 when it is not a whole number in
// 0 to max.
unsigned TextNumber(const QString& text, std::int32_t max) {
    const std::int32_t value = IntegerOr(text);
    // A number that is too large becomes 0 instead of losing digits: with a maximum of 999, "1000"
    // goes out as 0 and not as another valid number.
    return value >= 0 && value <= max ? unsigned(value) : 0;
}

// The largest number a field of that many digits holds.
constexpr std::int32_t FieldMax(Field field) {
    // Width 3 runs through 9 and 99 to 999. The result fits 32 bits up to nine digits; a tenth
    // would overflow.
    std::int32_t max = 0;
    for (int i = 0; i < field.width; ++i)
        max = max * 10 + 9;
    return max;
}

// The bytes must already be known to be '0' to '9', as CheckGeneralSendBlock makes sure. "042"
// gives 42, whereas a space would wrap round to a huge unsigned value.
unsigned Digits(QByteArrayView bytes, Field field) {
    unsigned value = 0;
    for (char c : FieldBytes(bytes, field))
        value = value * 10 + unsigned(c - '0');
    return value;
}

// The fields of the tool's block that hold numbers.
QList<Field> SendNumberFields() {
    // This list decides what CheckGeneralSendBlock tests. A field that is read with Digits has to
    // be in it, or decoding would work on unchecked bytes. The zone names are left out because
    // they are text.
    QList<Field> fields = {S::kFaultHours,    S::kMomentarySeconds,
                           S::kArmHour,       S::kArmMinute,
                           S::kDisarmHour,    S::kDisarmMinute,
                           S::kLevel1Capcode, S::kLevel2Capcode,
                           S::kCurrentHour,   S::kCurrentMinute,
                           S::kCurrentSecond, S::kYear,
                           S::kMonth,         S::kDay};
    for (int i = 0; i < kZoneLampCount; ++i)
        fields.append(S::kZoneIds.at(i));
    return fields;
}

} // namespace

// Splits at the first dot. A second dot falls into the minor part and is refused there, and a text
// without a dot has no minor part at all.
std::optional<ControllerVersion> ParseControllerVersion(QStringView text) {
    const auto dot = text.indexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    auto part = [](QStringView digits) -> std::optional<int> {
        // Two digits are what a version field in the general block holds. The parts are numbers
        // and not decimals: "1.10" is minor 10, while "1.02" and "1.2" both give 2.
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

QByteArray HandshakeReply(int station) {
    constexpr char kHandshakeStatus = '0';
    // Station 5 gives "050" and CR. The padding fills up but does not shorten, so the reply has
    // its four bytes for stations 0 to 99 only.
    return QByteArray::number(station).rightJustified(2, '0') + kHandshakeStatus + CR;
}

QByteArray EncodeControllerGeneralBlock(const SiteSettings& s, const ZoneLampList& zones,
                                        ControllerVersion version) {
    // Fields are placed by their offsets, so the order of the calls below does not matter. The
    // size is fixed from the start.
    QByteArray out = BlankBlock(kGeneralBlockSize);
    PutDigits(out, L::kVersionMajor, unsigned(version.major));
    PutDigits(out, L::kVersionMinor, unsigned(version.minor));
    PutDigits(out, L::kFaultHours, unsigned(s.faultHours));
    PutDigits(out, L::kMomentarySeconds, unsigned(s.momentarySeconds));
    // The settings keep the hour in the 12-hour form with a second value beside it. Both are
    // needed, since a 9 alone could stand for 9 or 21 on the 24-hour clock.
    PutDigits(out, L::kArmHour, unsigned(To24Hour(s.armHour, s.armItem)));
    PutDigits(out, L::kArmMinute, unsigned(s.armMinute));
    PutDigits(out, L::kDisarmHour, unsigned(To24Hour(s.disarmHour, s.disarmItem)));
    PutDigits(out, L::kDisarmMinute, unsigned(s.disarmMinute));
    PutDigits(out, L::kLevel1Capcode, TextNumber(s.level1Capcode, FieldMax(L::kLevel1Capcode)));
    PutDigits(out, L::kLevel2Capcode, TextNumber(s.level2Capcode, FieldMax(L::kLevel2Capcode)));
    // Runs over the block's fixed number of fields and not over the list: a shorter list is filled
    // up with 0, and zone lamps beyond the last field are not sent.
    for (int i = 0; i < kZoneLampCount; ++i)
        PutDigits(out, L::kZoneIds.at(i),
                  i < zones.count() ? TextNumber(zones.value(i), kZoneIdMax) : 0);
    PutBytes(out, L::kEnd, QByteArrayView(&CR, 1));
    return out;
}

QByteArray EncodeZoneNamesBlock(const ZoneLampList& zones) {
    QByteArray out = BlankBlock(ZoneNamesLayout::kSize);
    // The names use the same index as the IDs in the general block, which is how the tool can
    // match them. A missing zone lamp still takes up its field, so the later names keep their
    // places.
    for (int i = 0; i < kZoneLampCount; ++i)
        PutBytes(out, ZoneNamesLayout::kNames.at(i),
                 ZoneNameField(i < zones.count() ? zones.name(i) : QString()));
    PutBytes(out, ZoneNamesLayout::kEnd, QByteArrayView(&CR, 1));
    return out;
}

// Starts from the record the tool itself would write and replaces just the zone mask. A mask above
// kMaxRecordNumber does not fit the digits, so what EncodeDeviceRecord wrote stays there.
QByteArray EncodeControllerRecord(int index, const DeviceSlot& slot) {
    QByteArray out = EncodeDeviceRecord(index, slot);
    if (slot.zoneMask <= kMaxRecordNumber)
        PutDigits(out, RecordLayout::kZoneMask, unsigned(slot.zoneMask));
    return out;
}

// Returns the first fault found, as text for the log. The size comes first because the tests after
// it index into the block up to its last fields.
QString CheckGeneralSendBlock(QByteArrayView block) {
    if (block.size() != kGeneralSendBlockSize)
        return QStringLiteral("general block of %1 bytes, not %2")
            .arg(block.size())
            .arg(kGeneralSendBlockSize);
    if (FieldBytes(block, S::kHeader) != S::kHeaderText)
        return QStringLiteral("general block does not start with %1")
            .arg(QString::fromLatin1(S::kHeaderText.toByteArray()));
    // A number field padded with spaces is refused too, with a text such as "byte 12 is 0x20, not
    // a digit". Values are not judged here, so an hour of 99 passes this check.
    for (Field field : SendNumberFields())
        for (int i = field.offset; i < field.end(); ++i)
            if (block[i] < '0' || block[i] > '9')
                return QStringLiteral("general block byte %1 is 0x%2, not a digit")
                    .arg(i)
                    .arg(static_cast<unsigned char>(block[i]), 2, 16, QLatin1Char('0'));
    for (Field field : {S::kFirstCr, S::kLastCr})
        if (block[field.offset] != CR)
            return QStringLiteral("general block has no CR at offset %1").arg(field.offset);
    return {};
}

// Call this only with a block for which CheckGeneralSendBlock returned an empty text. The
// assertion repeats the check in debug builds; release builds go straight to decoding.
GeneralSendValues DecodeGeneralSendBlock(QByteArrayView b) {
    Q_ASSERT(CheckGeneralSendBlock(b).isEmpty());
    GeneralSendValues v;
    v.faultHours = Digits(b, S::kFaultHours);
    v.momentarySeconds = Digits(b, S::kMomentarySeconds);
    v.armHour24 = Digits(b, S::kArmHour);
    v.armMinute = Digits(b, S::kArmMinute);
    v.disarmHour24 = Digits(b, S::kDisarmHour);
    v.disarmMinute = Digits(b, S::kDisarmMinute);
    // Capcodes and zone IDs stay text so that leading zeros survive; as a number, "0012" would
    // come back as 12.
    v.level1Capcode = QString::fromLatin1(FieldBytes(b, S::kLevel1Capcode));
    v.level2Capcode = QString::fromLatin1(FieldBytes(b, S::kLevel2Capcode));
    v.currentHour24 = Digits(b, S::kCurrentHour);
    v.currentMinute = Digits(b, S::kCurrentMinute);
    v.currentSecond = Digits(b, S::kCurrentSecond);
    // Two digits are all the block carries, so 25 becomes 2025 and the range is 2000 to 2099.
    v.year = 2000 + Digits(b, S::kYear);
    v.month = Digits(b, S::kMonth);
    v.day = Digits(b, S::kDay);
    for (int i = 0; i < kZoneLampCount; ++i) {
        v.zoneIds[std::size_t(i)] = QString::fromLatin1(FieldBytes(b, S::kZoneIds.at(i)));
        v.zoneNames[std::size_t(i)] = DecodeZoneName(FieldBytes(b, S::kZoneNames.at(i)));
    }
    return v;
}

// Overwrites the settings and replaces the zone list in place. The current time in the values is
// not passed on, so the clock the tool sends leaves no trace in the configuration.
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
    auto capcode = [](const QString& digits) {
        // Only a capcode that is zero as a number turns into an empty field; another one keeps its
        // digits, leading zeros included. The encoder sends an empty capcode as zeros again, so
        // both directions agree.
        return IntegerOr(digits) == 0 ? QString() : digits;
    };
    general.level1Capcode = capcode(v.level1Capcode);
    general.level2Capcode = capcode(v.level2Capcode);
    ApplyReceivedGeneral(general, settings);

    std::array<QString, kZoneLampCount> ids;
    std::array<QString, kZoneLampCount> names;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ids[i] = v.zoneIds[i];
        names[i] = v.zoneNames[i];
    }
    // The old list goes first, so no zone lamp from before the send is left beside the new ones.
    // IDs and names belong together by position in the two arrays.
    zones.clear();
    ApplyZoneIds(ids, zones);
    ApplyZoneNames(names, zones);
}

} // namespace qn520::sim
