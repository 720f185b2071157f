#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <bitset>

namespace qn520 {

// The client's side of a Telnet connection with the COM Port Control option (RFC 2217), as a
// pure byte transformation, so that every split of the server's stream can be tested without
// a socket.
//
// Opening() asks for the option and for binary transmission both ways; once the server agrees
// to the option, the requests for the controller's line (2400 baud, 8 data bits, no parity,
// 1 stop bit, no flow control) are queued. The codec is ready when the server has confirmed
// the four line settings with exactly these values. Modem lines (DTR, RTS) are never asked
// for and never waited on: the controller needs none, and a pseudo-terminal behind a device
// server never confirms them.
//
// Decode() takes the server's bytes in any pieces and returns the data bytes among them:
// Telnet commands, option negotiation and the server's notifications (line and modem state)
// are taken out, IAC IAC becomes one 0xFF. What the codec has to answer is collected for
// TakeReplies(). Encode() doubles 0xFF in data for the server.
class Rfc2217Codec {
public:
    enum class State {
        Negotiating,
        Ready,    // the line settings are confirmed
        Refused,  // the server does not offer COM Port Control
        Mismatch, // the server confirmed other line settings than asked for
    };

    // Telnet's bytes.
    static constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251,
                                   kSb = 250, kSe = 240;
    static constexpr unsigned char kBinary = 0, kSuppressGoAhead = 3, kComPortOption = 44;
    // COM Port Control commands, client to server; the server answers each with it + 100.
    static constexpr unsigned char kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3,
                                   kSetStopSize = 4, kSetControl = 5, kServerOffset = 100;
    static constexpr unsigned char kParityNone = 1, kStopBitsOne = 1, kNoFlowControl = 1;
    // A subnegotiation longer than this is not one the codec knows; the rest is passed over.
    static constexpr int kMaxSubnegotiation = 64;

    // What the client sends first.
    static QByteArray Opening();
    // data with every 0xFF doubled; a CR is followed by NUL while the server has not agreed
    // to binary transmission from us.
    QByteArray Encode(QByteArrayView data) const;
    // The data bytes among bytes; see the class comment.
    QByteArray Decode(QByteArrayView bytes);
    // The answers the codec owes the server (negotiation replies, the line requests), and
    // forgets them.
    QByteArray TakeReplies();

    State state() const { return state_; }
    // Why the state is Refused or Mismatch, for the user's message.
    const QString& problem() const { return problem_; }

    // The line the codec asks for.
    static constexpr quint32 kBaud = 2400;
    static constexpr unsigned char kDataBits = 8;

private:
    enum class Parse { Data, Iac, Verb, Sub, SubIac };
    void Command(unsigned char verb, unsigned char option);
    void Subnegotiation();
    void Confirmed(int setting, quint32 value, quint32 wanted, const QString& what);

    Parse parse_ = Parse::Data;
    unsigned char verb_ = 0;
    QByteArray sub_;
    bool subOverflow_ = false;
    bool lastWasCr_ = false;
    State state_ = State::Negotiating;
    QString problem_;
    QByteArray replies_;
    bool linesRequested_ = false;
    bool ourBinary_ = false;   // the server agreed that we send binary
    bool theirBinary_ = false; // the server sends binary
    std::bitset<256> answeredDo_, answeredWill_;
    std::bitset<4> confirmed_; // baud, data size, parity, stop size
};

} // namespace qn520
