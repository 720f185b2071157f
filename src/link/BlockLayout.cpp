/*
 * Formats numbers as fixed-width digits, and checks and fills the fields of a block in place.
 */
#include "BlockLayout.h"

#include <cstdio>
#include <cstring>

namespace qn520 {

QByteArray FixedDigits(unsigned value, int width) {
    char buffer[16];
    // The format pads but does not cut; the copy of width bytes does. width may be at most 15,
    // which leaves room for the terminating zero.
    std::snprintf(buffer, sizeof buffer, "%0*u", width, value);
    return QByteArray(buffer, width);
}

bool AllDigits(QByteArrayView block, Field field) {
    for (char c : FieldBytes(block, field))
        if (c < '0' || c > '9')
            return false;
    return true;
}

void PutDigits(QByteArray& block, Field field, unsigned value) {
    PutBytes(block, field, FixedDigits(value, field.width));
}

void PutBytes(QByteArray& block, Field field, QByteArrayView bytes, char pad) {
    Q_ASSERT(block.size() >= field.end());
    const qsizetype count = std::min<qsizetype>(bytes.size(), field.width);
    if (count > 0) // an empty view may have no data pointer at all
        std::memcpy(block.data() + field.offset, bytes.data(), std::size_t(count));
    // Two bytes in a field of width 5 at offset 10 leave 12 to 14 for pad.
    std::memset(block.data() + field.offset + count, pad, std::size_t(field.width - count));
}

} // namespace qn520
