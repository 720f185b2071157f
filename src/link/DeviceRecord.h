#pragma once

#include "Protocol.h"
#include "model/DeviceSlot.h"

#include <QByteArray>
#include <QByteArrayView>

namespace qn520 {

// One slot on the wire, 57 bytes, the same in both directions:
//   0  3  slot index, 000 to 300; above 300 ends the table
//   3  9  deviceId as three octets, "%03u%03u%03u"
//  12  3  outputFlags   15 3 deviceFlags   18 3 domeId   21 3 zoneMask
//  24  7  capcode, the first 7 bytes of the field as stored
//  31 25  text, the first 25 bytes of the field as stored
//  56  1  CR
struct DeviceRecord {
    int index = 0;
    DeviceSlot slot; // meaningful only when index is 300 or less
};

inline constexpr bool IsEndOfTable(int index) {
    return index > kLastSlot;
}

QByteArray EncodeDeviceRecord(int index, const DeviceSlot& slot);

// Never fails: each digit position is read as its byte AND 0x0F. Octets above 255 carry into
// the octet above, as a plain sum. The whole text and capcode fields are overwritten.
// bytes must hold kRecordSize bytes.
DeviceRecord DecodeDeviceRecord(QByteArrayView bytes);

// "301", 21 zeros, 7 + 25 spaces, CR.
QByteArray EndOfTableRecord();

// The first `width` characters of value as an unsigned decimal of at least `width` digits:
// 7 in width 3 is "007", 1000 is "100".
QByteArray FixedDigits(unsigned value, int width);

} // namespace qn520
