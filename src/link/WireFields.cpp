/*
 * Turns the settings and the device table into the fixed-width fields that are sent to a
 * controller, and explains in words each value that does not fit. Each Wire function returns
 * either the bytes of one field or a failure that tells the user what to change. Put() writes the
 * bytes into the block or adds the failure, with its owner in front, to a shared list of refusals.
 * Encoding goes on after a refusal, so one pass collects them all, in the order in which the
 * fields are encoded. BuildSendImage() runs the general block first and then the used device
 * slots.
 */
#include "WireFields.h"

#include "DeviceRecord.h"
#include "model/CodePage.h"
#include "model/Numbers.h"
#include "model/SlotText.h"

#include <algorithm>
#include <limits>

namespace qn520 {
namespace {

// The largest number of width decimal digits.
constexpr std::uint32_t MaxDigits(int width) {
    // Width 3 gives 1000 - 1 = 999. The width may be 9 at most: ten digits would overflow 32 bits.
    std::uint32_t max = 1;
    for (int i = 0; i < width; ++i)
        max *= 10;
    return max - 1;
}

// The limits named in the messages are constants of their own; these checks stop the build when a
// field's width changes without them.
static_assert(kMaxRecordNumber == MaxDigits(RecordLayout::kDomeId.width));
static_assert(kZoneIdMax == int(MaxDigits(kZoneIdDigits)));

// A number of the general block as typed: a negative one was taken as a large unsigned one.
QString Typed(std::uint32_t value) {
    // 4294967291 is shown as -5, the number the user typed.
    return value > std::uint32_t(std::numeric_limits<std::int32_t>::max())
               ? QString::number(std::int32_t(value))
               : QString::number(value);
}

QString Digits() {
    return QStringLiteral("a device record carries three digits (0 to %1)").arg(kMaxRecordNumber);
}

// The value must be at most kMaxRecordNumber, which callers test first. The Dome ID's width serves
// for the outputs, the device type and the zone lamps as well; Put() asserts that it matches their
// fields.
WireBytes RecordNumber(SlotNumber value) {
    return QByteArray(FixedDigits(unsigned(value), RecordLayout::kDomeId.width));
}

// "zone lamp 11", "zone lamps 9 and 12": the lit zone lamps that a controller does not hold.
QString ZoneLampsPastEight(SlotNumber zoneMask) {
    // At least one bit past the eighth must be set, as takeLast() needs an entry; WireZoneMask()
    // has returned before this otherwise. Mask 0x900 has bits 8 and 11 set, and lamps count from
    // 1, so it gives "zone lamps 9 and 12".
    QStringList numbers;
    for (int bit = kZoneLampCount; bit < kSlotNumberBits; ++bit)
        if (zoneMask & (SlotNumber(1) << bit))
            numbers << QString::number(bit + 1);
    const QString last = numbers.takeLast();
    return numbers.isEmpty() ? QStringLiteral("zone lamp ") + last
                             : QStringLiteral("zone lamps %1 and %2")
                                   .arg(numbers.join(QStringLiteral(", ")), last);
}

// Puts an encoded value into its field, or its refusal, with its owner in front, into refusals.
void Put(QByteArray& block, Field field, const WireBytes& bytes, const QString& owner,
         QStringList* refusals) {
    // A refused field keeps what BlankBlock() put there. With no list given, the refusal is
    // dropped and the block looks the same.
    if (bytes) {
        // A value of another width would shift or overrun its neighbours, as the block has no
        // separators to recover by.
        Q_ASSERT(bytes->size() == field.width);
        PutBytes(block, field, *bytes);
    } else if (refusals) {
        *refusals << owner + bytes.message();
    }
}

} // namespace

// A negative entry arrives here as a large unsigned number, so the one upper limit refuses it too.
WireBytes WireGeneralNumber(const QString& name, unsigned value, int width) {
    if (value <= MaxDigits(width))
        return FixedDigits(value, width);
    return Failure{QStringLiteral("%1 is %2; it is sent as %3 digits, so give one from 0 to %4")
                       .arg(name, Typed(value))
                       .arg(width)
                       .arg(MaxDigits(width))};
}

// An empty capcode is valid and goes out as all zeros.
WireBytes WireCapcode(const QString& name, const QString& text) {
    if (text.isEmpty())
        return QByteArray(kCapcodeMaxChars, '0');
    if (const auto digits = PlainDigitsField(text, kCapcodeMaxChars))
        return *digits;
    // Chooses between two messages for a refused text: one made of digits gets the range, anything
    // else is told which characters are allowed. Only the ASCII digits count; QChar::isDigit()
    // would also accept those of other scripts.
    const bool allDigits = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    if (allDigits)
        return Failure{QStringLiteral("%1 is %2; it is sent as %3 digits, so give one from 0 to %4")
                           .arg(name, text)
                           .arg(kCapcodeMaxChars)
                           .arg(MaxDigits(kCapcodeMaxChars))};
    return Failure{QStringLiteral("%1 is \"%2\"; it is sent as the digits it is written with, so "
                                  "give it only the digits 0 to 9 (at most %3), or leave it "
                                  "empty")
                       .arg(name, text)
                       .arg(kCapcodeMaxChars)};
}

// An empty ID is sent as zeros, like an empty capcode.
WireBytes WireZoneId(const QString& text) {
    if (text.isEmpty())
        return QByteArray(kZoneIdDigits, '0');
    if (const auto digits = PlainDigitsField(text, kZoneIdDigits))
        return *digits;
    return Failure{QStringLiteral("the ID %1 is sent as %2 digits (0 to %3); give it an ID from 0 "
                                  "to %3")
                       .arg(text)
                       .arg(kZoneIdDigits)
                       .arg(kZoneIdMax)};
}

// The name is taken only if it survives the field unchanged. The tests after that only find the
// reason to give, and their order matters: characters that Windows-1252 lacks come first, then the
// length, and what is left is a name that would come back altered.
WireBytes WireZoneName(const QString& name) {
    if (const auto field = ExactZoneNameField(name))
        return *field;
    if (const QString missing = AnsiMissing(name); !missing.isEmpty()) {
        // Split by code point, so that a character outside the basic plane, such as an emoji, is
        // listed once and not as two halves.
        QStringList each;
        for (char32_t c : missing.toUcs4())
            each << QString::fromUcs4(&c, 1);
        return Failure{QStringLiteral("the name holds %1, which a controller cannot hold (its "
                                      "names are Windows-1252), so change %2")
                           .arg(each.join(QStringLiteral(", ")),
                                each.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"))};
    }
    // Counts the encoded bytes, which are what the field holds. Windows-1252 has one byte for each
    // character, so the number also suits the message.
    if (const qsizetype bytes = ToAnsi(name).size(); bytes > kZoneNameSize)
        return Failure{QStringLiteral("the name has %1 characters; a controller holds %2, so "
                                      "shorten it")
                           .arg(bytes)
                           .arg(kZoneNameSize)};
    return Failure{QStringLiteral("a controller gives the name back as \"%1\" (it keeps no blank "
                                  "or control character at either end, nor anything after a "
                                  "NUL), so change it to that")
                       .arg(DecodeZoneName(ZoneNameField(name)))};
}

// The ID is sent as its three low bytes, high byte first, each as three decimal digits. 70000 is
// 0x011170, so bytes 1, 17 and 112 give "001017112". It is not the decimal number padded to nine
// digits.
WireBytes WireDeviceId(std::int32_t deviceId) {
    if (deviceId < 1 || deviceId > kMaxRecordDeviceId)
        return Failure{QStringLiteral("the Device ID %1 does not fit a device record, which "
                                      "carries 1 to %2; give it an ID from 1 to %2")
                           .arg(deviceId)
                           .arg(kMaxRecordDeviceId)};
    const auto id = static_cast<std::uint32_t>(deviceId);
    return FixedDigits((id >> 16) & 0xFF, 3) + FixedDigits((id >> 8) & 0xFF, 3) +
           FixedDigits(id & 0xFF, 3);
}

// Only the digits decide: 512 is sent as it is, and 1000 is refused.
WireBytes WireOutputs(SlotNumber outputFlags) {
    if (outputFlags <= kMaxRecordNumber)
        return RecordNumber(outputFlags);
    // The first arg() fills %1; the second, with two strings, fills %2 and %3 in a single pass.
    return Failure{QStringLiteral("its outputs are %1 (Device Output), but %2; clear the bits "
                                  "above Relay 6 (Output 0x%3)")
                       .arg(outputFlags)
                       .arg(Digits(), QString::number(OtherOutputBits(outputFlags), 16).toUpper())};
}

// Tested like the outputs, by size alone. The message shows the bits to clear in hexadecimal.
WireBytes WireDeviceType(SlotNumber deviceFlags) {
    if (deviceFlags <= kMaxRecordNumber)
        return RecordNumber(deviceFlags);
    return Failure{QStringLiteral("its type and options are %1 (Device Type), but %2; clear the "
                                  "bits that the Device Data page has no control for (Type 0x%3)")
                       .arg(deviceFlags)
                       .arg(Digits(), QString::number(OtherDeviceBits(deviceFlags), 16).toUpper())};
}

// 0 passes as "000", and so does any other number of up to three digits.
WireBytes WireDomeId(SlotNumber domeId) {
    if (domeId <= kMaxRecordNumber)
        return RecordNumber(domeId);
    return Failure{QStringLiteral("the Dome Light ID is %1, but %2; give one from 1 to 255")
                       .arg(domeId)
                       .arg(Digits())};
}

WireBytes WireZoneMask(SlotNumber zoneMask) {
    // One bit for each of the eight lamps: (1 << 8) - 1 = 255.
    constexpr SlotNumber kControllerLamps = (SlotNumber(1) << kZoneLampCount) - 1;
    if ((zoneMask & ~kControllerLamps) == 0)
        return RecordNumber(zoneMask);
    // Both cases name the lamps to clear, but only a mask past 999 also breaks the digit limit.
    // 256 would fit as digits and is refused for lamp 9 alone; 1280 (0x500) is refused on both
    // counts, for lamps 9 and 11.
    if (zoneMask > kMaxRecordNumber)
        return Failure{QStringLiteral("its zone lamps are %1 (Zone Data), but %2; a controller "
                                      "holds eight zone lamps, so clear %3")
                           .arg(zoneMask)
                           .arg(Digits(), ZoneLampsPastEight(zoneMask))};
    return Failure{QStringLiteral("its zone lamps are %1 (Zone Data), but a controller holds "
                                  "eight zone lamps, so clear %2")
                       .arg(zoneMask)
                       .arg(ZoneLampsPastEight(zoneMask))};
}

// Returns a block of full size whatever was refused, so an empty list of refusals, not the block,
// tells that it is complete. The list is added to and not cleared.
QByteArray EncodeGeneralSendBlock(const GeneralSendValues& v, QStringList* refusals) {
    namespace S = SendBlockLayout;
    QByteArray out = BlankBlock(kGeneralSendBlockSize);
    PutBytes(out, S::kHeader, S::kHeaderText);
    const QString page = QStringLiteral("General page: ");
    // The order of the rows is the order of the refusals; each value's place in the block comes
    // from its field. The year is cut to its last two digits: 2025 is sent as 25.
    const struct {
        const char* name;
        unsigned value;
        Field field;
    } numbers[] = {
        {"the Fault Window in Hours", v.faultHours, S::kFaultHours},
        {"the Momentary Time in Sec.", v.momentarySeconds, S::kMomentarySeconds},
        {"the hour of the Egress Arm Time", v.armHour24, S::kArmHour},
        {"the minute of the Egress Arm Time", v.armMinute, S::kArmMinute},
        {"the hour of the Egress Disarm Time", v.disarmHour24, S::kDisarmHour},
        {"the minute of the Egress Disarm Time", v.disarmMinute, S::kDisarmMinute},
        {"the hour of the Current Time", v.currentHour24, S::kCurrentHour},
        {"the minute of the Current Time", v.currentMinute, S::kCurrentMinute},
        {"the second of the Current Time", v.currentSecond, S::kCurrentSecond},
        {"the year of the Current Date", v.year % 100, S::kYear},
        {"the month of the Current Date", v.month, S::kMonth},
        {"the day of the Current Date", v.day, S::kDay},
    };
    for (const auto& n : numbers) {
        Put(out, n.field, WireGeneralNumber(QString::fromLatin1(n.name), n.value, n.field.width),
            page, refusals);
        // The capcodes sit between the disarm minute and the current hour, in the order of the
        // block; the refusals keep that order.
        if (n.field.offset == S::kDisarmMinute.offset) {
            Put(out, S::kLevel1Capcode,
                WireCapcode(QStringLiteral("the Level 1 pager escalation capcode"),
                            v.level1Capcode),
                page, refusals);
            Put(out, S::kLevel2Capcode,
                WireCapcode(QStringLiteral("the Level 2 pager escalation capcode"),
                            v.level2Capcode),
                page, refusals);
        }
    }
    // The ID and the name are put separately, so one lamp can add two refusals. Lamps count from 1
    // for the user and from 0 in the arrays.
    for (int i = 0; i < kZoneLampCount; ++i) {
        const QString& name = v.zoneNames[std::size_t(i)];
        const QString lamp = QStringLiteral("Zone lamp %1 (%2): ").arg(i + 1).arg(name);
        Put(out, S::kZoneIds.at(i), WireZoneId(v.zoneIds[std::size_t(i)]), lamp, refusals);
        Put(out, S::kZoneNames.at(i), WireZoneName(name), lamp, refusals);
    }
    PutBytes(out, S::kFirstCr, QByteArrayView(&CR, 1));
    PutBytes(out, S::kLastCr, QByteArrayView(&CR, 1));
    return out;
}

QByteArray EncodeDeviceRecord(int index, const DeviceSlot& slot, QStringList* refusals) {
    namespace R = RecordLayout;
    QByteArray out = BlankBlock(kRecordSize);
    const QString device = QStringLiteral("Device %1: ").arg(index);
    // Written without a refusal: the index is no user input but the slot's place in the table, and
    // it must fit the width of its field.
    PutBytes(out, R::kIndex, FixedDigits(unsigned(index), R::kIndex.width));
    // The Device ID's three groups of digits are written as one field, since WireDeviceId()
    // returns them joined.
    Put(out, Whole(R::kDeviceId), WireDeviceId(slot.deviceId), device, refusals);
    Put(out, R::kOutputFlags, WireOutputs(slot.outputFlags), device, refusals);
    Put(out, R::kDeviceFlags, WireDeviceType(slot.deviceFlags), device, refusals);
    Put(out, R::kDomeId, WireDomeId(slot.domeId), device, refusals);
    Put(out, R::kZoneMask, WireZoneMask(slot.zoneMask), device, refusals);
    // The byte fields as stored, NUL and the bytes behind it included: a slot holds no more
    // than its record carries.
    PutBytes(out, R::kCapcode, QByteArrayView(slot.capcode.data(), kCapcodeMaxChars));
    PutBytes(out, R::kText, QByteArrayView(slot.text.data(), kTextMaxChars));
    PutBytes(out, R::kCr, QByteArrayView(&CR, 1));
    return out;
}

// Unused slots are skipped but not closed up: each record keeps its slot's number, so slots 0 and
// 5 give records 0 and 5. A caller has to look at the refusals, because a block with refused
// fields is part of the image too.
SendImage BuildSendImage(const GeneralSendValues& values, const DeviceTable& table) {
    SendImage image;
    image.generalBlock = EncodeGeneralSendBlock(values, &image.refusals);
    for (int n = 0; n < DeviceTable::size(); ++n)
        if (table[n].used())
            image.records.append({n, EncodeDeviceRecord(n, table[n], &image.refusals)});
    return image;
}

} // namespace qn520
