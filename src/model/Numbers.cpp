/*
 * Turns text into 32-bit integers or fixed-width digit fields, and gives no value for text that
 * does not fit. ParseInteger holds the whole integer grammar; StrictInteger only turns its empty
 * result into a message, so a change to the grammar reaches both. PlainDigitsField stands apart:
 * it checks and pads characters without computing a number.
 */
#include "Numbers.h"

namespace qn520 {

std::optional<std::int32_t> ParseInteger(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Empty text ends here, and so does a sign or prefix with no digit behind it, such as "-" or
    // "0x".
    if (i == n)
        return std::nullopt;

    // Decimal: magnitude up to 2^31 (only with a minus sign). Hexadecimal: up to 2^32 - 1.
    const std::uint64_t limit =
        base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        value = value * std::uint64_t(base) + std::uint64_t(digit);
        // Checked after every digit, so value is at most 2^32 - 1 before the next multiplication
        // and the 64-bit sum cannot wrap.
        if (value > limit)
            return std::nullopt;
    }
    const auto bits = static_cast<std::uint32_t>(value);
    // Negating the unsigned bits avoids signed overflow: for -2147483648 the bits 0x80000000
    // negate to themselves, and "-$1" gives 0xFFFFFFFF, which is -1.
    const auto result = negative ? static_cast<std::uint32_t>(0u - bits) : bits;
    return static_cast<std::int32_t>(result);
}

std::optional<QByteArray> PlainDigitsField(QStringView text, int width) {
    if (text.isEmpty() || text.size() > width)
        return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return QByteArray(width - text.size(), '0') + text.toLatin1();
}

Result<std::int32_t> StrictInteger(QStringView text) {
    if (const auto value = ParseInteger(text))
        return *value;
    return Failure{QStringLiteral("'%1' is not a valid integer value").arg(text)};
}

} // namespace qn520
