#include "DeviceRecord.h"

namespace qn520 {

namespace R = RecordLayout;

namespace {
// Each digit position read as its byte AND 0x0F.
int Digits(QByteArrayView bytes, Field field) {
    int value = 0;
    // A space (0x20) counts as 0 and ':' (0x3A) as 10, so "1:" reads as 1 * 10 + 10 = 20.
    for (char c : FieldBytes(bytes, field))
        value = value * 10 + (static_cast<unsigned char>(c) & 0x0F);
    return value;
}

// Copies N - 1 bytes, which the field must hold, and keeps the last element for the NUL, so the
// target ends in NUL even when the field is full.
template <std::size_t N> void TakeField(std::array<char, N>& target, QByteArrayView bytes) {
    for (std::size_t i = 0; i < N - 1; ++i)
        target[i] = bytes[qsizetype(i)];
    target[N - 1] = '\0';
}
} // namespace

bool IsWellFormedRecord(QByteArrayView bytes) {
    if (bytes.size() != kRecordSize || bytes[R::kCr.offset] != CR || !AllDigits(bytes, R::kIndex))
        return false;
    // The end of the table too: its index alone may be a device's index hit by noise.
    for (Field f : R::kNumbers)
        if (!AllDigits(bytes, f))
            return false;
    return true;
}

DeviceRecord DecodeDeviceRecord(QByteArrayView bytes) {
    // Checked in debug builds only; the caller has to ensure the length.
    Q_ASSERT(bytes.size() >= kRecordSize);
    DeviceRecord record;
    record.index = Digits(bytes, R::kIndex);
    if (IsEndOfTable(record.index))
        return record;
    DeviceSlot& slot = record.slot;
    // Added rather than combined as bits, so a low octet of 300 adds 1 to the middle octet and
    // leaves 44.
    slot.deviceId = Digits(bytes, R::kDeviceId.at(0)) * 65536 +
                    Digits(bytes, R::kDeviceId.at(1)) * 256 + Digits(bytes, R::kDeviceId.at(2));
    slot.outputFlags = static_cast<std::uint16_t>(Digits(bytes, R::kOutputFlags));
    slot.deviceFlags = static_cast<std::uint16_t>(Digits(bytes, R::kDeviceFlags));
    slot.domeId = static_cast<std::uint16_t>(Digits(bytes, R::kDomeId));
    slot.zoneMask = static_cast<std::uint16_t>(Digits(bytes, R::kZoneMask));
    TakeField(slot.capcode, FieldBytes(bytes, R::kCapcode));
    TakeField(slot.text, FieldBytes(bytes, R::kText));
    return record;
}

QByteArray EndOfTableRecord() {
    // Index 301, zeros in every number field, spaces in capcode and text.
    QByteArray out = BlankBlock(kRecordSize);
    PutDigits(out, R::kIndex, kEndOfTableIndex);
    for (Field f : R::kNumbers)
        PutDigits(out, f, 0);
    PutBytes(out, R::kCr, QByteArrayView(&CR, 1));
    return out;
}

} // namespace qn520
