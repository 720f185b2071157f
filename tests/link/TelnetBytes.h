#pragma once

#include "link/Rfc2217Codec.h"

#include <QByteArray>

#include <initializer_list>

namespace qn520::test {

// Bytes written as numbers, for Telnet streams.
inline QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// IAC SB COM-PORT-OPTION body IAC SE.
inline QByteArray Sub(std::initializer_list<int> body) {
    using C = Rfc2217Codec;
    return Bytes({C::kIac, C::kSb, C::kComPortOption}) + Bytes(body) + Bytes({C::kIac, C::kSe});
}

} // namespace qn520::test
