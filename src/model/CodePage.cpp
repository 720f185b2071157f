#include "CodePage.h"

#include <QList>

#include <array>

namespace qn520 {
namespace {

// 0x80 to 0x9F; the rest of the code page is the same as Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char EncodeOne(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c)
            return char(0x80 + i);
    return '?';
}

} // namespace

QString FromAnsi(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        out.append(QChar(u >= 0x80 && u < 0xA0 ? kHigh[u - 0x80] : char16_t(u)));
    }
    return out;
}

QByteArray ToAnsi(QStringView text) {
    QByteArray out;
    out.reserve(text.size());
    // One byte per code point: a character outside the basic plane is one "?", not two.
    const QList<uint> ucs4 = text.toUcs4();
    for (char32_t c : ucs4)
        out.append(EncodeOne(c));
    return out;
}

QString AnsiMissing(QStringView text) {
    QString missing;
    for (char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (c != U'?' && EncodeOne(c) == '?' && !missing.contains(one))
            missing += one;
    }
    return missing;
}

QString FirstCharOutsideAnsi(QStringView text) {
    const QString missing = AnsiMissing(text);
    if (missing.isEmpty())
        return missing;
    return missing.left(missing.front().isHighSurrogate() ? 2 : 1);
}

} // namespace qn520
