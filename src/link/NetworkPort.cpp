/*
 * Carries the controller's byte stream over a TCP connection, either raw or through an RFC 2217
 * codec. Open connects and, with a codec, hands out the port only once the line settings are
 * negotiated. Incoming bytes pass through Receive into pending_, decoded if there is a codec, and
 * read takes them from there, waiting on the socket only for what is still lacking. Outgoing
 * bytes, the codec's replies included, go through SendAll. Waits on the open port run against a
 * monotonic deadline and are given the port itself, which holds the stop token.
 */
#include "NetworkPort.h"

#include "PollWait.h"

#include "Socket.h"

#include <algorithm>
#include <cerrno>

namespace qn520 {

namespace {

// How soon keepalive starts to look at an idle connection, and how often.
constexpr int kKeepIdleS = 10, kKeepIntervalS = 5, kKeepCount = 3;
// Receive also uses this size as a sign: a completely filled buffer means more may be waiting.
constexpr int kReceiveChunk = 4096;

// 5000 gives "5 s", 1500 gives "1500 ms": whole seconds only, so nothing is rounded away.
QString Seconds(int ms) {
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}

// The stop token as a port, for WaitReady while there is no port yet.
class StopOnly : public SerialPort {
public:
    // Only the token counts here; the overrides below just report a port that is not open.
    explicit StopOnly(std::stop_token stop) { setStopToken(std::move(stop)); }
    qsizetype write(QByteArrayView) override { return -1; }
    ReadResult read(qsizetype) override { return {}; }
    bool purge() override { return false; }
    void close() override {}
    bool isOpen() const override { return false; }
};

// What the technician reads about a connection that was not made, and what to do about it.
QString ConnectCause(const NetworkAddress& address, const ConnectError& error, int timeoutMs) {
    switch (error.kind) {
    case ConnectError::Kind::NameNotFound:
        // Both texts go into one arg call, which replaces the markers in a single pass. A "%2"
        // inside the host name is thus not taken for a marker, as it would be with chained calls.
        return QStringLiteral("the name \"%1\" was not found (%2). Check the device "
                              "server's name, or give its IP address.")
            .arg(address.host, error.text);
    case ConnectError::Kind::Cancelled:
        return QStringLiteral("cancelled");
    case ConnectError::Kind::Refused:
        return QStringLiteral("the connection was refused. Someone else may be connected "
                              "to the device server (it takes one connection per port), "
                              "or nothing listens on port %1.")
            .arg(address.port);
    case ConnectError::Kind::TimedOut:
        return QStringLiteral("no answer within %1. Check that the device server is "
                              "switched on and reachable from this computer.")
            .arg(Seconds(timeoutMs));
    case ConnectError::Kind::None:
    case ConnectError::Kind::Other:
        break;
    }
    return QStringLiteral("Error %1 %2").arg(error.code).arg(error.text);
}

} // namespace

// Raises a shorter gap to the network minimum and leaves a longer one alone. Open uses its
// timeouts as given, so a caller that wants this minimum applies it beforehand.
ReadTimeouts NetworkTimeouts(ReadTimeouts timeouts) {
    timeouts.interByteMs = std::max(timeouts.interByteMs, kNetworkInterByteMs);
    return timeouts;
}

QString ConnectFailureText(const NetworkAddress& address, const QString& cause) {
    return QStringLiteral("Cannot connect to %1: %2").arg(address.url(), cause);
}

Result<std::unique_ptr<NetworkPort>>
NetworkPort::Open(const NetworkAddress& address, ReadTimeouts timeouts, std::stop_token stop) {
    const StopOnly stopOnly(stop);
    const Connected connected = ConnectTcp(address, timeouts.connectMs, stopOnly);
    // Each failure to connect, a cancelled one included, carries the same code, and only the text
    // tells them apart. A failed negotiation further down returns EPROTO instead.
    if (connected.socket == kNoSocket)
        return Failure{
            ConnectFailureText(address, ConnectCause(address, connected.error, timeouts.connectMs)),
            ECONNABORTED};
    SetStreamOptions(connected.socket, kKeepIdleS, kKeepIntervalS, kKeepCount);
    // From here the port owns the socket, so a failure return below closes it through the
    // destructor.
    std::unique_ptr<NetworkPort> port(new NetworkPort(connected.socket, address, timeouts));
    port->setStopToken(stop);
    // In raw mode codec_ stays empty, and that is what Receive and write test to pass bytes
    // through unchanged.
    if (address.mode == NetworkAddress::Mode::Raw)
        return port;

    // The line must be set before the first byte reaches the controller.
    port->codec_.emplace();
    // A new deadline, so time spent connecting is not deducted. It is shared by the opening bytes
    // and the waits in the loop, and a server that keeps sending without confirming cannot restart
    // it.
    const qint64 deadline = MonotonicUs() + qint64(timeouts.connectMs) * 1000;
    bool alive = port->SendAll(Rfc2217Codec::Opening(), deadline);
    while (alive && port->codec_->state() == Rfc2217Codec::State::Negotiating) {
        const int ready = WaitSocket(port->socket_, SocketEvent::Readable, deadline, *port);
        // alive stays true on this way out, which lets the texts below tell a silent server from a
        // closed connection.
        if (ready <= 0)
            break;
        alive = port->Receive();
    }
    const Rfc2217Codec::State state = port->codec_->state();
    if (state == Rfc2217Codec::State::Ready) {
        port->pending_.clear(); // nothing the controller sent before its line was set
        return port;
    }
    QString cause;
    // The order of these tests matters: a stop or a closed connection can also leave the state at
    // Negotiating, and would otherwise be reported as a server that did not confirm.
    if (port->stopRequested())
        cause = QStringLiteral("cancelled");
    else if (!alive)
        cause = QStringLiteral("the device server closed the connection while the line was "
                               "being set up. Someone else may be connected to it.");
    else if (state == Rfc2217Codec::State::Negotiating)
        cause = QStringLiteral("the device server did not confirm the line settings (2400 "
                               "baud, 8N1) within %1. Check that its port speaks RFC 2217 "
                               "(telnet), or use tcp:// with its port set to 2400 8N1.")
                    .arg(Seconds(timeouts.connectMs));
    else
        cause = port->codec_->problem() +
                QStringLiteral(". Use tcp:// with the device server's port set to 2400 8N1.");
    return Failure{ConnectFailureText(address, cause), EPROTO};
}

NetworkPort::NetworkPort(SocketHandle socket, NetworkAddress address, ReadTimeouts timeouts)
    : socket_(socket), address_(std::move(address)), timeouts_(timeouts) {}

NetworkPort::~NetworkPort() {
    close();
}

void NetworkPort::close() {
    // Makes a second call harmless, such as the destructor's after an explicit close. Closing a
    // handle twice could hit one the system has since given to something else.
    if (socket_ == kNoSocket)
        return;
    CloseSocket(socket_);
    socket_ = kNoSocket;
    pending_.clear();
}

// Takes in what the socket holds now, without waiting for more. True means the connection is still
// up, not that bytes arrived; false means it ended or a reply could not be sent.
bool NetworkPort::Receive() {
    char buffer[kReceiveChunk];
    for (;;) {
        const qsizetype n = ReceiveSome(socket_, buffer, sizeof buffer);
        if (n > 0) {
            const QByteArrayView bytes(buffer, n);
            if (codec_) {
                pending_ += codec_->Decode(bytes);
                // Decoding can produce answers for the device server, which must go out from here
                // because a caller that is only reading would not send them.
                const QByteArray replies = codec_->TakeReplies();
                if (!replies.isEmpty() &&
                    !SendAll(replies, MonotonicUs() + qint64(timeouts_.totalMs) * 1000))
                    return false;
            } else {
                pending_ += bytes;
            }
            // A partly filled buffer, say 100 bytes, means the socket is drained for now. Exactly
            // 4096 bytes leaves that open, so the loop asks again.
            if (n < qsizetype(sizeof buffer))
                return true;
            continue;
        }
        if (n == kSocketWouldBlock)
            return true;
        return false; // closed by the peer (0), or reset
    }
}

// The socket may take only part of the bytes at a time, so the rest is offered again once it is
// writable. The deadline covers the whole buffer. On false, some of the bytes may already have
// gone out.
bool NetworkPort::SendAll(QByteArrayView bytes, qint64 deadlineUs) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qsizetype n = SendSome(socket_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n != kSocketWouldBlock && n != 0)
            return false;
        if (WaitSocket(socket_, SocketEvent::Writable, deadlineUs, *this) <= 0)
            return false;
    }
    return true;
}

qsizetype NetworkPort::write(QByteArrayView bytes) {
    if (socket_ == kNoSocket)
        return -1;
    const qint64 deadline = MonotonicUs() + qint64(timeouts_.totalMs) * 1000;
    const bool sent = codec_ ? SendAll(codec_->Encode(bytes), deadline) : SendAll(bytes, deadline);
    // Returns the caller's byte count, not the encoded one, which may differ when the codec is in
    // use.
    return sent ? bytes.size() : -1;
}

// Returns up to count bytes, and fewer when the total time or the gap between bytes runs out. With
// 2000 ms in total and a 200 ms gap, a byte at 1900 ms leaves the wait ending at 2000, not 2100.
ReadResult NetworkPort::read(qsizetype count) {
    ReadResult result;
    if (socket_ == kNoSocket) {
        result.failed = true;
        return result;
    }
    const qint64 deadline = MonotonicUs() + qint64(timeouts_.totalMs) * 1000;
    qint64 lastByte = 0;
    auto take = [&] {
        // Surplus bytes stay for the next read: with 60 pending and 57 asked for, 3 remain.
        const qsizetype n = std::min(count - result.data.size(), pending_.size());
        // Returning before lastByte is set keeps traffic that decodes to no data from extending
        // the gap.
        if (n <= 0)
            return;
        result.data += QByteArrayView(pending_).first(n);
        pending_.remove(0, n);
        lastByte = MonotonicUs();
    };
    // Earlier bytes may already be in pending_, and waiting on a silent socket for them would time
    // out.
    take();
    while (result.data.size() < count) {
        qint64 until = deadline;
        if (!result.data.isEmpty())
            until = std::min(until, lastByte + qint64(timeouts_.interByteMs) * 1000);
        const int ready = WaitSocket(socket_, SocketEvent::Readable, until, *this);
        // Running out of time is not a failure: the result is just short, with failed left false.
        if (ready == 0)
            break;
        if (ready < 0 || !Receive()) {
            result.failed = true;
            break;
        }
        take();
    }
    result.stopped = stopRequested();
    return result;
}

bool NetworkPort::purge() {
    if (socket_ == kNoSocket)
        return false;
    // Bytes still held by the system must be drawn in first, or they would turn up in the next
    // read. With a codec this also lets it answer the device server's commands among them.
    const bool alive = Receive();
    pending_.clear();
    return alive;
}

} // namespace qn520
