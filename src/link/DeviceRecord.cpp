#include "DeviceRecord.h"

#include <cstdio>

namespace qn520 {

QByteArray FixedDigits(unsigned value, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*u", width, value);
    return QByteArray(buffer, width);
}

QByteArray EncodeDeviceRecord(int index, const DeviceSlot& slot) {
    QByteArray out;
    out.reserve(kRecordSize);
    const auto id = static_cast<std::uint32_t>(slot.deviceId);
    out += FixedDigits(unsigned(index), 3);
    out += FixedDigits((id >> 16) & 0xFF, 3);
    out += FixedDigits((id >> 8) & 0xFF, 3);
    out += FixedDigits(id & 0xFF, 3);
    out += FixedDigits(slot.outputFlags, 3);
    out += FixedDigits(slot.deviceFlags, 3);
    out += FixedDigits(slot.domeId, 3);
    out += FixedDigits(slot.zoneMask, 3);
    out.append(slot.capcode.data(), kCapcodeMaxChars);
    out.append(slot.text.data(), kTextMaxChars);
    out.append(CR);
    return out;
}

namespace {
int Digits3(QByteArrayView bytes, int offset) {
    auto digit = [&](int i) {
        return static_cast<unsigned char>(bytes[offset + i]) & 0x0F;
    };
    return 100 * digit(0) + 10 * digit(1) + digit(2);
}
} // namespace

DeviceRecord DecodeDeviceRecord(QByteArrayView bytes) {
    Q_ASSERT(bytes.size() >= kRecordSize);
    DeviceRecord record;
    record.index = Digits3(bytes, 0);
    if (IsEndOfTable(record.index))
        return record;
    DeviceSlot& slot = record.slot;
    slot.deviceId = Digits3(bytes, 3) * 65536 + Digits3(bytes, 6) * 256 + Digits3(bytes, 9);
    slot.outputFlags = static_cast<std::uint16_t>(Digits3(bytes, 12));
    slot.deviceFlags = static_cast<std::uint16_t>(Digits3(bytes, 15));
    slot.domeId = static_cast<std::uint16_t>(Digits3(bytes, 18));
    slot.zoneMask = static_cast<std::uint16_t>(Digits3(bytes, 21));
    for (int i = 0; i < kCapcodeMaxChars; ++i)
        slot.capcode[std::size_t(i)] = bytes[24 + i];
    slot.capcode[kCapcodeMaxChars] = '\0';
    for (int i = 0; i < kTextMaxChars; ++i)
        slot.text[std::size_t(i)] = bytes[31 + i];
    slot.text[kTextMaxChars] = '\0';
    return record;
}

QByteArray EndOfTableRecord() {
    QByteArray out = FixedDigits(kEndOfTableIndex, 3);
    out += QByteArray(21, '0');
    out += QByteArray(kCapcodeMaxChars + kTextMaxChars, ' ');
    out.append(CR);
    return out;
}

} // namespace qn520
