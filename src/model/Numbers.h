#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace qn520 {

// A whole number as the tool reads it from a field or a file value: leading blanks, an
// optional sign, then decimal digits, or hexadecimal digits behind "$", "x", "X", "0x" or
// "0X". Nothing may follow. A decimal number must fit a signed 32-bit integer; a hexadecimal
// one may use all 32 bits and is taken as their signed value ($FFFFFFFF is -1).
std::optional<std::int32_t> ParseInteger(QStringView text);

// The lenient reading: the fallback (0 unless given) when the text is not a whole number.
inline std::int32_t IntegerOr(QStringView text, std::int32_t fallback = 0) {
    return ParseInteger(text).value_or(fallback);
}

// A text that is nothing but 1 to width decimal digits, as the width digits of a fixed field
// ("123" in 7 is "0000123"); nothing for any other text (signs, blanks, hexadecimal, more
// digits than the field has room for), which no field of that width carries as it is.
std::optional<QByteArray> PlainDigitsField(QStringView text, int width);

// The strict reading: the number, or the failure "'<text>' is not a valid integer value".
Result<std::int32_t> StrictInteger(QStringView text);

} // namespace qn520
