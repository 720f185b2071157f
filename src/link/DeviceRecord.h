#pragma once

#include "BlockLayout.h"
#include "Protocol.h"
#include "model/DeviceSlot.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

namespace qn520 {

// One slot on the wire, 57 bytes, the same in both directions (RecordLayout): the slot index,
// the device ID as three octets, the four flag and number fields, the first 7 bytes of the
// capcode field and the first 25 of the text field as stored, and CR.
struct DeviceRecord {
    int index = 0;
    DeviceSlot slot; // meaningful only when index is 300 or less
};

inline constexpr bool IsEndOfTable(int index) {
    return index > kLastSlot;
}

// The 57 bytes of slot index, each number field made by its wire encoder (WireFields.cpp). A
// value that its field cannot carry adds its line to refusals (when given) and leaves the
// field blank: such a record is never sent.
QByteArray EncodeDeviceRecord(int index, const DeviceSlot& slot, QStringList* refusals = nullptr);

// Whether 57 received bytes are a record as a controller sends one: decimal digits in the
// index and in every number field, and CR in the last byte; the end of the table is no
// exception (a controller sends it with zeros), so that a device record whose index was hit
// by noise does not end the table unseen. The capcode and the text may hold any bytes. A
// stray or lost byte on the line puts the records out of step, and then the CR is no longer
// last; noise in a number field leaves a byte that is no digit.
bool IsWellFormedRecord(QByteArrayView bytes);

// Never fails: each digit position is read as its byte AND 0x0F. Octets above 255 carry into
// the octet above, as a plain sum. The whole text and capcode fields are overwritten.
// bytes must hold kRecordSize bytes.
DeviceRecord DecodeDeviceRecord(QByteArrayView bytes);

// "301", 21 zeros, 7 + 25 spaces, CR.
QByteArray EndOfTableRecord();

} // namespace qn520
