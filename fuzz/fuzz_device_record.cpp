// Any 57 bytes from a controller decode without fault, and a decoded slot encodes to a record
// that decodes back to the same slot: the ID keeps its low 24 bits on the wire, and a number
// field keeps its first three digits (a non-digit byte can make a field read above 999).
#include "FuzzCheck.h"
#include "link/DeviceRecord.h"

#include <cstddef>
#include <cstdint>

using namespace qn520;

namespace {
int FirstThreeDigits(int value) {
    while (value > 999)
        value /= 10;
    return value;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < std::size_t(kRecordSize))
        return 0;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), kRecordSize);
    const DeviceRecord record = DecodeDeviceRecord(bytes);
    FUZZ_CHECK(record.index >= 0 && record.index <= 15 * 111);
    if (IsEndOfTable(record.index))
        return 0;

    const QByteArray encoded = EncodeDeviceRecord(record.index, record.slot);
    FUZZ_CHECK(encoded.size() == kRecordSize);
    FUZZ_CHECK(encoded.back() == CR);
    const DeviceRecord again = DecodeDeviceRecord(encoded);
    FUZZ_CHECK(again.index == FirstThreeDigits(record.index));
    FUZZ_CHECK(again.slot.deviceId == (record.slot.deviceId & 0xFFFFFF));
    FUZZ_CHECK(again.slot.outputFlags == FirstThreeDigits(record.slot.outputFlags));
    FUZZ_CHECK(again.slot.deviceFlags == FirstThreeDigits(record.slot.deviceFlags));
    FUZZ_CHECK(again.slot.domeId == FirstThreeDigits(record.slot.domeId));
    FUZZ_CHECK(again.slot.zoneMask == FirstThreeDigits(record.slot.zoneMask));
    FUZZ_CHECK(again.slot.text == record.slot.text);
    FUZZ_CHECK(again.slot.capcode == record.slot.capcode);
    return 0;
}
