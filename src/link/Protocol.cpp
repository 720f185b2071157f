/*
 * Reads a signed decimal number from the start of a byte field in a single pass.
 */
#include "Protocol.h"

namespace qn520 {

int ReadControllerNumber(QByteArrayView bytes) {
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    auto isSpace = [](char c) {
        return c == ' ' || (c >= '\t' && c <= '\r');
    };
    while (i < n && isSpace(bytes[i]))
        ++i;
    bool negative = false;
    if (i < n && (bytes[i] == '-' || bytes[i] == '+')) {
        negative = bytes[i] == '-';
        ++i;
    }
    int value = 0;
    // " 7" gives 7, "1A" gives 1 and a lone "-" gives 0.
    for (; i < n && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        value = value * 10 + (bytes[i] - '0');
    return negative ? -value : value;
}

} // namespace qn520
