#pragma once

#include "Protocol.h"
#include "model/DeviceSlot.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <initializer_list>

// Where each value sits in the blocks and records of the serial line. The tool's codecs and
// the controller simulator both read and write the bytes through these tables and nothing
// else, so a layout is stated once.

namespace qn520 {

// A field of a block: its first byte and its width in bytes.
struct Field {
    int offset = 0;
    int width = 0;
    constexpr int end() const { return offset + width; }
};

// Equal fields side by side, one per zone lamp (or per octet of a device ID).
struct FieldRun {
    int offset = 0;
    int width = 0;
    int count = 0;
    constexpr Field at(int i) const { return {offset + i * width, width}; }
    constexpr int end() const { return offset + count * width; }
};

// Whether the fields, in the order given, cover size bytes from offset 0 without gap or overlap.
constexpr bool Tiles(std::initializer_list<Field> fields, int size) {
    int next = 0;
    for (const Field& f : fields) {
        if (f.offset != next || f.width <= 0)
            return false;
        next = f.end();
    }
    return next == size;
}
constexpr Field Whole(FieldRun run) {
    return {run.offset, run.end() - run.offset};
}

// ---- Controller to tool: the 55-byte block of a load ---------------------------------------
// Numbers are two decimal digits; hours are on the 24-hour clock.
namespace LoadBlockLayout {
inline constexpr Field kVersionMajor{0, 2};
inline constexpr Field kVersionMinor{2, 2};
inline constexpr Field kFaultHours{4, 2};
inline constexpr Field kMomentarySeconds{6, 2};
inline constexpr Field kArmHour{8, 2};
inline constexpr Field kArmMinute{10, 2};
inline constexpr Field kDisarmHour{12, 2};
inline constexpr Field kDisarmMinute{14, 2};
inline constexpr Field kLevel1Capcode{16, kCapcodeMaxChars};
inline constexpr Field kLevel2Capcode{23, kCapcodeMaxChars};
inline constexpr FieldRun kZoneIds{30, kZoneIdDigits, kZoneLampCount};
inline constexpr Field kEnd{54, 1}; // CR from the controller; the tool does not read it
// The two-digit numbers.
inline constexpr std::array<Field, 8> kNumbers{kVersionMajor,     kVersionMinor, kFaultHours,
                                               kMomentarySeconds, kArmHour,      kArmMinute,
                                               kDisarmHour,       kDisarmMinute};
static_assert(Tiles({kVersionMajor, kVersionMinor, kFaultHours, kMomentarySeconds, kArmHour,
                     kArmMinute, kDisarmHour, kDisarmMinute, kLevel1Capcode, kLevel2Capcode,
                     Whole(kZoneIds), kEnd},
                    kGeneralBlockSize));
} // namespace LoadBlockLayout

// The zone lamp names that follow it: eight 16-byte fields, then one byte.
namespace ZoneNamesLayout {
inline constexpr FieldRun kNames{0, kZoneNameSize, kZoneLampCount};
inline constexpr Field kEnd{kZoneNamesSize, 1}; // CR from the controller; not examined
inline constexpr int kSize = kEnd.end();
} // namespace ZoneNamesLayout

// ---- Tool to controller: the 195-byte block of a send --------------------------------------
// Every number is unsigned decimal with leading zeros, cut to the field's width.
namespace SendBlockLayout {
inline constexpr QByteArrayView kHeaderText = "100";
inline constexpr Field kHeader{0, 3};
inline constexpr Field kFaultHours{3, 2};
inline constexpr Field kMomentarySeconds{5, 2};
inline constexpr Field kArmHour{7, 2}; // 24-hour clock
inline constexpr Field kArmMinute{9, 2};
inline constexpr Field kDisarmHour{11, 2}; // 24-hour clock
inline constexpr Field kDisarmMinute{13, 2};
inline constexpr Field kLevel1Capcode{15, kCapcodeMaxChars};
inline constexpr Field kLevel2Capcode{22, kCapcodeMaxChars};
inline constexpr Field kCurrentHour{29, 2}; // 24-hour clock
inline constexpr Field kCurrentMinute{31, 2};
inline constexpr Field kCurrentSecond{33, 2};
inline constexpr Field kYear{35, 2}; // the last two digits
inline constexpr Field kMonth{37, 2};
inline constexpr Field kDay{39, 2};
inline constexpr FieldRun kZoneIds{41, kZoneIdDigits, kZoneLampCount};
inline constexpr Field kFirstCr{65, 1};
inline constexpr FieldRun kZoneNames{66, kZoneNameSize, kZoneLampCount}; // padded with spaces
inline constexpr Field kLastCr{194, 1};
static_assert(Tiles({kHeader, kFaultHours, kMomentarySeconds, kArmHour, kArmMinute, kDisarmHour,
                     kDisarmMinute, kLevel1Capcode, kLevel2Capcode, kCurrentHour, kCurrentMinute,
                     kCurrentSecond, kYear, kMonth, kDay, Whole(kZoneIds), kFirstCr,
                     Whole(kZoneNames), kLastCr},
                    kGeneralSendBlockSize));
static_assert(kHeaderText.size() == kHeader.width);
} // namespace SendBlockLayout

// ---- Both directions: the 57-byte device record ---------------------------------------------
// Numbers are three decimal digits. Above 300 the index ends the table.
namespace RecordLayout {
inline constexpr Field kIndex{0, 3};
inline constexpr FieldRun kDeviceId{3, 3, 3}; // the three octets A, B, C of A<<16 | B<<8 | C
inline constexpr Field kOutputFlags{12, 3};
inline constexpr Field kDeviceFlags{15, 3};
inline constexpr Field kDomeId{18, 3};
inline constexpr Field kZoneMask{21, 3};
inline constexpr Field kCapcode{24, kCapcodeMaxChars};
inline constexpr Field kText{31, kTextMaxChars};
inline constexpr Field kCr{56, 1};
// The number fields after the index.
inline constexpr std::array<Field, 7> kNumbers{kDeviceId.at(0), kDeviceId.at(1), kDeviceId.at(2),
                                               kOutputFlags,    kDeviceFlags,    kDomeId,
                                               kZoneMask};
static_assert(Tiles({kIndex, Whole(kDeviceId), kOutputFlags, kDeviceFlags, kDomeId, kZoneMask,
                     kCapcode, kText, kCr},
                    kRecordSize));
} // namespace RecordLayout

// The bytes of a field; block must be long enough.
inline QByteArrayView FieldBytes(QByteArrayView block, Field field) {
    return block.sliced(field.offset, field.width);
}

// Whether every byte of the field is a decimal digit.
bool AllDigits(QByteArrayView block, Field field);

// The first field.width digits of value as an unsigned decimal of at least that many digits
// ("%0*u"): 7 in width 3 is "007", 1000 is "100".
QByteArray FixedDigits(unsigned value, int width);

// Writes value into the field as FixedDigits does.
void PutDigits(QByteArray& block, Field field, unsigned value);
// Writes bytes into the field, cut to its width and padded with pad.
void PutBytes(QByteArray& block, Field field, QByteArrayView bytes, char pad = ' ');

// A block of size bytes, all spaces, ready for PutDigits and PutBytes.
inline QByteArray BlankBlock(int size) {
    return QByteArray(size, ' ');
}

} // namespace qn520
