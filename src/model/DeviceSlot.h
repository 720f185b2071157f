#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>

namespace qn520 {

// Number of slots of the device table: index 0 to 300. The page shows 1 to 300.
inline constexpr int kSlotCount = 301;
inline constexpr int kLastSlot = 300;
// Slot 300 is the JRX pendant.
inline constexpr int kJrxSlot = 300;

// Widths of the two byte fields, NUL included.
inline constexpr int kTextFieldSize = 26;
inline constexpr int kCapcodeFieldSize = 8;
inline constexpr int kTextMaxChars = kTextFieldSize - 1;
inline constexpr int kCapcodeMaxChars = kCapcodeFieldSize - 1;

// The number fields of a slot (outputFlags, deviceFlags, domeId, zoneMask): a file's integer
// is 32 bits, and the slot keeps every one of them, so that a value the wire cannot carry
// stays what the file holds until a send refuses it.
using SlotNumber = std::uint32_t;
inline constexpr int kSlotNumberBits = 32;

// What a device record carries: the device ID as three octets, and outputFlags, deviceFlags,
// domeId and zoneMask as three decimal digits each. A slot may hold more; a send refuses it.
inline constexpr std::int32_t kMaxRecordDeviceId = 0xFFFFFF;
inline constexpr SlotNumber kMaxRecordNumber = 999;

// outputFlags bits
inline constexpr SlotNumber kOutputSound = 0x0001;
inline constexpr SlotNumber kOutputRelay1 = 0x0002; // relay k is kOutputRelay1 << (k - 1)
inline constexpr int kRelayCount = 6;

// deviceFlags bits
inline constexpr SlotNumber kTypeMomentary = 0x0001;
inline constexpr SlotNumber kTypeFollower = 0x0002;
inline constexpr SlotNumber kTypeLatching = 0x0004;
inline constexpr SlotNumber kFlagActive = 0x0008;
inline constexpr SlotNumber kFlagEgress = 0x0010;
inline constexpr SlotNumber kFlagEmergency = 0x0020;
inline constexpr SlotNumber kFlagDomeEnabled = 0x0040;

// The bits of the flag words that the Device Data page has a control for. A controller or a
// file may hold others; the page keeps them as they are.
inline constexpr SlotNumber kDeviceFlagsWithControl = kTypeMomentary | kTypeFollower |
                                                      kTypeLatching | kFlagActive | kFlagEgress |
                                                      kFlagEmergency | kFlagDomeEnabled;
inline constexpr SlotNumber kOutputsWithControl =
    SlotNumber(kOutputSound | (((1u << kRelayCount) - 1) * kOutputRelay1));

// One device of the controller. Text and capcode are NUL-terminated byte strings in the
// Windows-1252 code page; storing a shorter value leaves the bytes behind its NUL as they
// were, and the device record carries those bytes, so they are kept exactly.
struct DeviceSlot {
    std::int32_t deviceId = 0; // A<<16 | B<<8 | C; 0 marks a free slot
    SlotNumber outputFlags = 0;
    SlotNumber deviceFlags = 0;
    SlotNumber domeId = 0;
    SlotNumber zoneMask = 0;
    std::array<char, kTextFieldSize> text{};
    std::array<char, kCapcodeFieldSize> capcode{};

    // A slot is used when it has a device ID; a free slot is neither sent nor saved.
    bool used() const { return deviceId != 0; }

    bool operator==(const DeviceSlot&) const = default;
};

// Writes the bytes and one NUL at the front of a field, leaving the bytes behind the NUL as
// they were. A value longer than the field allows is cut to the field's width less the NUL.
template <std::size_t N> void StoreField(std::array<char, N>& field, QByteArrayView bytes) {
    const auto count = std::min<qsizetype>(bytes.size(), qsizetype(N) - 1);
    for (qsizetype i = 0; i < count; ++i)
        field[std::size_t(i)] = bytes[i];
    field[std::size_t(count)] = '\0';
}

// The stored value: the bytes up to the first NUL (all of them when there is none).
template <std::size_t N> QByteArray FieldValue(const std::array<char, N>& field) {
    std::size_t len = 0;
    while (len < N && field[len] != '\0')
        ++len;
    return QByteArray(field.data(), qsizetype(len));
}

} // namespace qn520
