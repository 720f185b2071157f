// Any 57 bytes from a controller decode without fault, and a decoded slot encodes to a record
// that decodes back to the same slot, field for field; a value that its field cannot carry (a
// non-digit byte can make a field read above 999, octets above 255 carry into the ID) is
// refused with one line each, and its field left blank, never cut to fit.
#include "FuzzCheck.h"
#include "link/DeviceRecord.h"
#include "model/ZoneLampList.h"

#include <cstddef>
#include <cstdint>

using namespace qn520;

namespace {
bool Blank(QByteArrayView record, Field field) {
    return FieldBytes(record, field) == QByteArray(field.width, ' ');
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

    QStringList refusals;
    const QByteArray encoded = EncodeDeviceRecord(record.index, record.slot, &refusals);
    FUZZ_CHECK(encoded.size() == kRecordSize);
    FUZZ_CHECK(encoded.back() == CR);
    const DeviceRecord again = DecodeDeviceRecord(encoded);
    FUZZ_CHECK(again.index == record.index);
    namespace R = RecordLayout;
    const DeviceSlot& s = record.slot;
    const struct {
        bool fits;
        Field field;
        bool same;
    } fields[] = {
        {s.deviceId >= 1 && s.deviceId <= kMaxRecordDeviceId, Whole(R::kDeviceId),
         again.slot.deviceId == s.deviceId},
        {s.outputFlags <= kMaxRecordNumber, R::kOutputFlags,
         again.slot.outputFlags == s.outputFlags},
        {s.deviceFlags <= kMaxRecordNumber, R::kDeviceFlags,
         again.slot.deviceFlags == s.deviceFlags},
        {s.domeId <= kMaxRecordNumber, R::kDomeId, again.slot.domeId == s.domeId},
        {s.zoneMask < (1u << kZoneLampCount), R::kZoneMask, again.slot.zoneMask == s.zoneMask},
    };
    qsizetype refused = 0;
    for (const auto& f : fields) {
        FUZZ_CHECK(f.fits ? f.same : Blank(encoded, f.field));
        refused += f.fits ? 0 : 1;
    }
    FUZZ_CHECK(refusals.size() == refused);
    FUZZ_CHECK(again.slot.text == record.slot.text);
    FUZZ_CHECK(again.slot.capcode == record.slot.capcode);
    return 0;
}
