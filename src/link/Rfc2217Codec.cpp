/*
 * Separates a device server's Telnet stream into data and control, and brings the server to the
 * controller's line settings. Decode() runs a state machine byte by byte; finished negotiations go
 * to Command() and finished subnegotiations to Subnegotiation(), which passes the confirmed values
 * to Confirmed(). Answers gather in replies_, so the caller must send Opening() first and then
 * whatever TakeReplies() returns after each Decode(). Encode() depends on what was decoded before,
 * since the server's consent to binary changes how a CR is sent.
 */
#include "Rfc2217Codec.h"

namespace qn520 {

namespace {

using C = Rfc2217Codec;

void Append(QByteArray& out, std::initializer_list<unsigned char> bytes) {
    for (unsigned char b : bytes)
        out.append(char(b));
}

// IAC SB COM-PORT-OPTION command value... IAC SE, with 0xFF in the value doubled.
void AppendRequest(QByteArray& out, unsigned char command, QByteArrayView value) {
    Append(out, {C::kIac, C::kSb, C::kComPortOption, command});
    for (char b : value) {
        out.append(b);
        if (static_cast<unsigned char>(b) == C::kIac)
            out.append(b);
    }
    Append(out, {C::kIac, C::kSe});
}

// The bytes 00 00 09 60 give 9 * 256 + 96 = 2400; a single byte gives its own value. More than
// four bytes would push the first ones out.
quint32 BigEndian(QByteArrayView bytes) {
    quint32 value = 0;
    for (char b : bytes)
        value = (value << 8) | static_cast<unsigned char>(b);
    return value;
}

} // namespace

QByteArray Rfc2217Codec::Opening() {
    QByteArray out;
    // Telnet agrees on each direction separately: WILL BINARY offers it for our bytes, DO BINARY
    // asks for it from the server.
    Append(out, {kIac, kWill, kComPortOption, kIac, kWill, kBinary, kIac, kDo, kBinary});
    return out;
}

QByteArray Rfc2217Codec::Encode(QByteArrayView data) const {
    QByteArray out;
    out.reserve(data.size() + 8);
    for (char b : data) {
        out.append(b);
        // An undoubled 0xFF would start a command at the server. Until binary is agreed, "QNS\r"
        // goes out as five bytes, the last a NUL.
        if (static_cast<unsigned char>(b) == kIac)
            out.append(b);
        else if (b == '\r' && !ourBinary_)
            out.append('\0');
    }
    return out;
}

QByteArray Rfc2217Codec::TakeReplies() {
    // Emptied as it is handed over, so no answer is sent twice.
    return std::exchange(replies_, QByteArray());
}

QByteArray Rfc2217Codec::Decode(QByteArrayView bytes) {
    QByteArray data;
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The state lives in members, so a command cut anywhere between two calls goes on where it
        // stopped.
        switch (parse_) {
        case Parse::Data:
            if (b == kIac) {
                parse_ = Parse::Iac;
            } else if (b == 0 && lastWasCr_ && !theirBinary_) {
                lastWasCr_ = false; // Telnet's CR NUL stands for a bare CR
            } else {
                data.append(c);
                // Kept across calls as well: a CR may end one piece and its NUL begin the next.
                lastWasCr_ = b == '\r';
            }
            break;
        case Parse::Iac:
            parse_ = Parse::Data;
            if (b == kIac) {
                data.append(c);
                lastWasCr_ = false;
            } else if (b == kSb) {
                sub_.clear();
                subOverflow_ = false;
                parse_ = Parse::Sub;
            } else if (b >= kWill) {
                // WILL, WONT, DO and DONT are 251 to 254, and 255 was handled above. The option
                // byte follows.
                verb_ = b;
                parse_ = Parse::Verb;
            } // any other command (NOP, GA, a stray SE ...) carries nothing for us
            break;
        case Parse::Verb:
            parse_ = Parse::Data;
            Command(verb_, b);
            break;
        case Parse::Sub:
            if (b == kIac)
                parse_ = Parse::SubIac;
            else if (sub_.size() < kMaxSubnegotiation)
                sub_.append(c);
            else
                subOverflow_ = true;
            break;
        case Parse::SubIac:
            if (b == kIac) {
                // The pair stands for one 0xFF within the value, and the subnegotiation goes on.
                parse_ = Parse::Sub;
                if (sub_.size() < kMaxSubnegotiation)
                    sub_.append(c);
                else
                    subOverflow_ = true;
            } else if (b == kSe) {
                parse_ = Parse::Data;
                // One that was too long is dropped whole, as its stored part is incomplete.
                if (!subOverflow_)
                    Subnegotiation();
            } else {
                // An unterminated subnegotiation: it ends here and the byte is a command.
                parse_ = Parse::Iac;
                const char again = c;
                // The Iac state never leads straight to SubIac, so this recursion is one level
                // deep. After an unfinished subnegotiation, IAC WILL 3 is still read as an offer
                // of option 3.
                data += Decode(QByteArrayView(&again, 1));
            }
            break;
        }
    }
    return data;
}

void Rfc2217Codec::Command(unsigned char verb, unsigned char option) {
    switch (verb) {
    case kDo:
        if (option == kComPortOption) {
            // A repeated DO must not queue the line requests again.
            if (!linesRequested_) {
                linesRequested_ = true;
                const char baud[] = {char((kBaud >> 24) & 0xFF), char((kBaud >> 16) & 0xFF),
                                     char((kBaud >> 8) & 0xFF), char(kBaud & 0xFF)};
                AppendRequest(replies_, kSetBaudRate, QByteArrayView(baud, 4));
                AppendRequest(replies_, kSetDataSize, QByteArray(1, char(kDataBits)));
                AppendRequest(replies_, kSetParity, QByteArray(1, char(kParityNone)));
                AppendRequest(replies_, kSetStopSize, QByteArray(1, char(kStopBitsOne)));
                AppendRequest(replies_, kSetControl, QByteArray(1, char(kNoFlowControl)));
            }
        } else if (option == kBinary) {
            // No reply: this DO answers the offer made in Opening().
            ourBinary_ = true;
        } else if (option == kSuppressGoAhead) {
            // Each option is answered at most once per direction, so the two sides cannot go on
            // acknowledging each other forever.
            if (!answeredDo_[option])
                Append(replies_, {kIac, kWill, option});
        } else if (!answeredDo_[option]) {
            Append(replies_, {kIac, kWont, option});
        }
        answeredDo_[option] = true;
        break;
    case kDont:
        // Counts as a refusal only while negotiating; a later DONT leaves the state as it is.
        if (option == kComPortOption && state_ == State::Negotiating) {
            state_ = State::Refused;
            problem_ = QStringLiteral("the device server does not offer RFC 2217 (COM Port "
                                      "Control)");
        } else if (option == kBinary) {
            ourBinary_ = false;
        }
        break;
    case kWill:
        if (option == kBinary) {
            theirBinary_ = true; // asked for in the opening
        } else if (option == kSuppressGoAhead) {
            if (!answeredWill_[option])
                Append(replies_, {kIac, kDo, option});
        } else if (!answeredWill_[option]) {
            Append(replies_, {kIac, kDont, option});
        }
        answeredWill_[option] = true;
        break;
    case kWont:
        if (option == kBinary)
            theirBinary_ = false;
        break;
    default:
        break;
    }
}

void Rfc2217Codec::Confirmed(int setting, quint32 value, quint32 wanted, const QString& what) {
    // The first failure is final, so later confirmations cannot replace its message. Ready is not
    // final: a differing value that arrives afterwards still turns it into Mismatch.
    if (state_ == State::Refused || state_ == State::Mismatch)
        return;
    if (value != wanted) {
        state_ = State::Mismatch;
        problem_ = QStringLiteral("the device server set %1 %2 instead of %3")
                       .arg(value)
                       .arg(what)
                       .arg(wanted);
        return;
    }
    // One bit per setting, so a repeated confirmation of one cannot stand in for another that is
    // still due.
    confirmed_[std::size_t(setting)] = true;
    if (confirmed_.all())
        state_ = State::Ready;
}

void Rfc2217Codec::Subnegotiation() {
    // The option and command bytes must both be there before sub_[1] and sliced(2) are used.
    if (sub_.size() < 2 || static_cast<unsigned char>(sub_[0]) != kComPortOption)
        return;
    const auto command = static_cast<unsigned char>(sub_[1]);
    const QByteArrayView value = QByteArrayView(sub_).sliced(2);
    // Notifications (line and modem state), flow control and mask answers carry nothing
    // the transfers need.
    switch (command) {
    // The answer to command 1 arrives as 101. A value of the wrong length is passed over, which
    // leaves that setting unconfirmed.
    case kServerOffset + kSetBaudRate:
        if (value.size() == 4)
            Confirmed(0, BigEndian(value), kBaud, QStringLiteral("baud"));
        break;
    case kServerOffset + kSetDataSize:
        if (value.size() == 1)
            Confirmed(1, BigEndian(value), kDataBits, QStringLiteral("data bits"));
        break;
    case kServerOffset + kSetParity:
        if (value.size() == 1)
            Confirmed(2, BigEndian(value), kParityNone, QStringLiteral("as parity"));
        break;
    case kServerOffset + kSetStopSize:
        if (value.size() == 1)
            Confirmed(3, BigEndian(value), kStopBitsOne, QStringLiteral("as stop bits"));
        break;
    default:
        break;
    }
}

} // namespace qn520
