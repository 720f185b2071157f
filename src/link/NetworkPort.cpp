#include "NetworkPort.h"

#include "PollWait.h"
#include "PortAccess.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qn520 {

namespace {

// How soon keepalive starts to look at an idle connection, and how often.
constexpr int kKeepIdleS = 10, kKeepIntervalS = 5, kKeepCount = 3;
constexpr int kReceiveChunk = 4096;

QString Seconds(int ms) {
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}

void SetOption(int fd, int level, int name, int value) {
    ::setsockopt(fd, level, name, &value, sizeof value);
}

// The stop token as a port, for WaitReady while there is no port yet.
class StopOnly : public SerialPort {
public:
    explicit StopOnly(std::stop_token stop) { setStopToken(std::move(stop)); }
    qsizetype write(QByteArrayView) override { return -1; }
    ReadResult read(qsizetype) override { return {}; }
    bool purge() override { return false; }
    void close() override {}
    bool isOpen() const override { return false; }
};

struct Connected {
    int fd = -1;
    QString cause; // when fd < 0
};

Connected ConnectTcp(const NetworkAddress& address, int timeoutMs, const SerialPort& stop) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const QByteArray host = address.host.toUtf8();
    const QByteArray service = QByteArray::number(address.port);
    const int lookup = ::getaddrinfo(host.constData(), service.constData(), &hints, &found);
    if (lookup != 0) {
        if (lookup == EAI_SYSTEM)
            return {-1, SystemErrorText(errno)};
        return {-1, QStringLiteral("the name \"%1\" was not found (%2). Check the device "
                                   "server's name, or give its IP address.")
                        .arg(address.host, QString::fromLocal8Bit(::gai_strerror(lookup)))};
    }
    const qint64 deadline = MonotonicUs() + qint64(timeoutMs) * 1000;
    int lastError = ETIMEDOUT;
    int fd = -1;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        const int s =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) {
            lastError = errno;
            continue;
        }
        int error = 0;
        if (::connect(s, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                short revents = 0;
                const int ready = WaitReady(s, POLLOUT, deadline, stop, revents);
                socklen_t length = sizeof error;
                if (ready <= 0)
                    error = ready == 0 ? ETIMEDOUT : errno;
                else if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
        }
        if (error == 0) {
            fd = s;
        } else {
            ::close(s);
            lastError = error;
            if (stop.stopRequested() || error == ETIMEDOUT)
                break;
        }
    }
    ::freeaddrinfo(found);
    if (fd >= 0)
        return {fd, {}};
    if (stop.stopRequested())
        return {-1, QStringLiteral("cancelled")};
    if (lastError == ECONNREFUSED)
        return {-1, QStringLiteral("the connection was refused. Someone else may be connected "
                                   "to the device server (it takes one connection per port), "
                                   "or nothing listens on port %1.")
                        .arg(address.port)};
    if (lastError == ETIMEDOUT)
        return {-1, QStringLiteral("no answer within %1. Check that the device server is "
                                   "switched on and reachable from this computer.")
                        .arg(Seconds(timeoutMs))};
    return {-1, QStringLiteral("Error %1 %2").arg(lastError).arg(SystemErrorText(lastError))};
}

} // namespace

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
    if (connected.fd < 0)
        return Failure{ConnectFailureText(address, connected.cause), ECONNABORTED};
    const int fd = connected.fd;
    SetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    SetOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleS);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalS);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepCount);
    std::unique_ptr<NetworkPort> port(new NetworkPort(fd, address, timeouts));
    port->setStopToken(stop);
    if (address.mode == NetworkAddress::Mode::Raw)
        return port;

    // The line must be set before the first byte reaches the controller.
    port->codec_.emplace();
    const qint64 deadline = MonotonicUs() + qint64(timeouts.connectMs) * 1000;
    bool alive = port->SendAll(Rfc2217Codec::Opening(), deadline);
    while (alive && port->codec_->state() == Rfc2217Codec::State::Negotiating) {
        short revents = 0;
        const int ready = WaitReady(fd, POLLIN, deadline, *port, revents);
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

NetworkPort::NetworkPort(int fd, NetworkAddress address, ReadTimeouts timeouts)
    : fd_(fd), address_(std::move(address)), timeouts_(timeouts) {}

NetworkPort::~NetworkPort() {
    close();
}

void NetworkPort::close() {
    if (fd_ < 0)
        return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
    pending_.clear();
}

bool NetworkPort::Receive() {
    char buffer[kReceiveChunk];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            const QByteArrayView bytes(buffer, n);
            if (codec_) {
                pending_ += codec_->Decode(bytes);
                const QByteArray replies = codec_->TakeReplies();
                if (!replies.isEmpty() &&
                    !SendAll(replies, MonotonicUs() + qint64(timeouts_.totalMs) * 1000))
                    return false;
            } else {
                pending_ += bytes;
            }
            if (n < qsizetype(sizeof buffer))
                return true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        return false; // closed by the peer (0), or reset
    }
}

bool NetworkPort::SendAll(QByteArrayView bytes, qint64 deadlineUs) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, std::size_t(bytes.size() - done),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        short revents = 0;
        if (WaitReady(fd_, POLLOUT, deadlineUs, *this, revents) <= 0 ||
            (revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
    }
    return true;
}

qsizetype NetworkPort::write(QByteArrayView bytes) {
    if (fd_ < 0)
        return -1;
    const qint64 deadline = MonotonicUs() + qint64(timeouts_.totalMs) * 1000;
    const bool sent = codec_ ? SendAll(codec_->Encode(bytes), deadline) : SendAll(bytes, deadline);
    return sent ? bytes.size() : -1;
}

ReadResult NetworkPort::read(qsizetype count) {
    ReadResult result;
    if (fd_ < 0) {
        result.failed = true;
        return result;
    }
    const qint64 deadline = MonotonicUs() + qint64(timeouts_.totalMs) * 1000;
    qint64 lastByte = 0;
    auto take = [&] {
        const qsizetype n = std::min(count - result.data.size(), pending_.size());
        if (n <= 0)
            return;
        result.data += QByteArrayView(pending_).first(n);
        pending_.remove(0, n);
        lastByte = MonotonicUs();
    };
    take();
    while (result.data.size() < count) {
        qint64 until = deadline;
        if (!result.data.isEmpty())
            until = std::min(until, lastByte + qint64(timeouts_.interByteMs) * 1000);
        short revents = 0;
        const int ready = WaitReady(fd_, POLLIN, until, *this, revents);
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
    if (fd_ < 0)
        return false;
    const bool alive = Receive();
    pending_.clear();
    return alive;
}

} // namespace qn520
