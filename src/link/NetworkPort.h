#pragma once

#include "PortName.h"
#include "Rfc2217Codec.h"
#include "SerialPort.h"
#include "Socket.h"
#include "model/Result.h"

#include <memory>
#include <optional>

namespace qn520 {

// The longest gap between two bytes of one read on a network port. The 100 ms of a serial
// line would cut a record short whenever the network delays part of it: a lost packet is sent
// again only after TCP's retransmission time-out (200 ms at the least, and 1 s on a connection
// that has not yet measured its round trip), and a device server may hold bytes for its own
// packing timer. 2 s covers a retransmission with room to spare; a controller that really
// stops inside a record is then noticed 2 s after its last byte instead of 0.1 s.
inline constexpr int kNetworkInterByteMs = 2000;

// timeouts with the gap between two bytes made at least kNetworkInterByteMs.
ReadTimeouts NetworkTimeouts(ReadTimeouts timeouts);

// The controller's line carried by a serial device server over TCP: raw (the bytes as they
// are) or with Telnet's COM Port Control (RFC 2217), where the port sets the server's line to
// 2400 baud 8N1 itself and waits for its confirmation before it is handed out.
//
// Reads and writes keep the serial port's rules: the time-outs given, the same stop latency; a
// connection that is closed or reset ends a read with failed set, as a pulled adapter does.
// Small writes go out at once (TCP_NODELAY) and keepalive finds a dead peer.
class NetworkPort final : public SerialPort {
public:
    // Connects within timeouts.connectMs (looking at stop meanwhile) and, for RFC 2217, agrees
    // the line. On failure the message names the address and the cause: a name not found, a
    // refused connection, no answer, a server without RFC 2217.
    static Result<std::unique_ptr<NetworkPort>>
    Open(const NetworkAddress& address, ReadTimeouts timeouts = {}, std::stop_token stop = {});

    ~NetworkPort() override;
    NetworkPort(const NetworkPort&) = delete;
    NetworkPort& operator=(const NetworkPort&) = delete;

    qsizetype write(QByteArrayView bytes) override;
    ReadResult read(qsizetype count) override;
    // Discards what has arrived and not been read; the connection stays.
    bool purge() override;
    void close() override;
    bool isOpen() const override { return socket_ != kNoSocket; }

    const NetworkAddress& address() const { return address_; }
    QString networkAddress() const override { return address_.url(); }

private:
    NetworkPort(SocketHandle socket, NetworkAddress address, ReadTimeouts timeouts);
    // Takes what the socket holds now into pending_, answering the server where the codec
    // owes it; false when the connection is gone.
    bool Receive();
    bool SendAll(QByteArrayView bytes, qint64 deadlineUs);

    SocketHandle socket_ = kNoSocket;
    NetworkAddress address_;
    ReadTimeouts timeouts_;
    std::optional<Rfc2217Codec> codec_; // RFC 2217 only
    QByteArray pending_;                // data received and not yet read
};

// The message of a failed connection: "Cannot connect to rfc2217://10.0.0.7:4001: " and the
// cause with what to do about it.
QString ConnectFailureText(const NetworkAddress& address, const QString& cause);

} // namespace qn520
