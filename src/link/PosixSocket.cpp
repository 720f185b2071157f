// TCP connections on a POSIX system: non-blocking sockets waited on with poll().
#include "Socket.h"

#include "PollWait.h"
#include "PortAccess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qn520 {

namespace {

// The result of setsockopt() is not looked at: a refused option leaves the connection in use
// without it.
void SetOption(int fd, int level, int name, int value) {
    ::setsockopt(fd, level, name, &value, sizeof value);
}

// Refused and TimedOut carry no text, as their kind already says what happened; any other error
// brings the system's wording along.
ConnectError Cause(int error) {
    if (error == ECONNREFUSED)
        return {ConnectError::Kind::Refused, error, {}};
    if (error == ETIMEDOUT)
        return {ConnectError::Kind::TimedOut, error, {}};
    return {ConnectError::Kind::Other, error, SystemErrorText(error)};
}

} // namespace

Connected ConnectTcp(const NetworkAddress& address, int timeoutMs, const SerialPort& stop) {
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are wanted; AI_ADDRCONFIG leaves out a family for which this
    // machine has no address configured.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const QByteArray host = address.host.toUtf8();
    const QByteArray service = QByteArray::number(address.port);
    const int lookup = ::getaddrinfo(host.constData(), service.constData(), &hints, &found);
    if (lookup != 0) {
        // With EAI_SYSTEM the reason is in errno. The other lookup codes are numbers of
        // getaddrinfo() itself, which only gai_strerror() can put into words.
        if (lookup == EAI_SYSTEM)
            return {kNoSocket, Cause(errno)};
        return {kNoSocket,
                {ConnectError::Kind::NameNotFound, lookup,
                 QString::fromLocal8Bit(::gai_strerror(lookup))}};
    }
    // One deadline serves all the addresses: with 5000 ms, a first address that refuses after 1200
    // ms leaves 3800 ms for the rest.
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
            // A non-blocking connect() goes on in the background. The socket turns writable when
            // the attempt has ended, well or badly, and SO_ERROR then tells which: 0 for a
            // connection made, otherwise the errno of the failure.
            if (error == EINPROGRESS) {
                short revents = 0;
                const int ready = WaitReady(s, POLLOUT, deadline, stop, revents);
                socklen_t length = sizeof error;
                // WaitReady() gives 0 for a stop as well as for the time-out, so a stop passes as
                // ETIMEDOUT here and is told apart after the loop.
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
            // A refused or unreachable address gives way to the next one. After a time-out the
            // others are not tried, since they share the same deadline.
            if (stop.stopRequested() || error == ETIMEDOUT)
                break;
        }
    }
    ::freeaddrinfo(found);
    if (fd >= 0)
        return {fd, {}};
    // Asked before lastError is used, because a stopped wait has left ETIMEDOUT there and would be
    // reported as a time-out.
    if (stop.stopRequested())
        return {kNoSocket, {ConnectError::Kind::Cancelled, 0, {}}};
    return {kNoSocket, Cause(lastError)};
}

void SetStreamOptions(SocketHandle socket, int keepIdleS, int keepIntervalS, int keepCount) {
    const int fd = int(socket);
    SetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
    SetOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, keepIdleS);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, keepIntervalS);
    SetOption(fd, IPPROTO_TCP, TCP_KEEPCNT, keepCount);
}

// Never waits: with nothing queued it returns kSocketWouldBlock, and the caller waits with
// WaitSocket(). A call interrupted by a signal is repeated and not reported.
qsizetype ReceiveSome(SocketHandle socket, char* buffer, qsizetype size) {
    for (;;) {
        const ssize_t n = ::recv(int(socket), buffer, std::size_t(size), MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kSocketWouldBlock : kSocketFailed;
    }
}

qsizetype SendSome(SocketHandle socket, const char* data, qsizetype size) {
    for (;;) {
        // Without MSG_NOSIGNAL, sending on a connection the peer has closed raises SIGPIPE, which
        // by default ends the whole program. The count returned may be less than size; the
        // remainder is left to the caller.
        const ssize_t n = ::send(int(socket), data, std::size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kSocketWouldBlock : kSocketFailed;
    }
}

int WaitSocket(SocketHandle socket, SocketEvent event, qint64 deadlineUs, const SerialPort& port) {
    short revents = 0;
    const short events = event == SocketEvent::Readable ? POLLIN : POLLOUT;
    const int ready = WaitReady(int(socket), events, deadlineUs, port, revents);
    // poll() reports these conditions without being asked for them. A reader still gets 1, as its
    // next ReceiveSome() finds the data, the end or the error; a writer has nothing left to wait
    // for.
    if (ready > 0 && event == SocketEvent::Writable && (revents & (POLLERR | POLLHUP | POLLNVAL)))
        return -1;
    return ready;
}

void CloseSocket(SocketHandle socket) {
    ::shutdown(int(socket), SHUT_RDWR);
    ::close(int(socket));
}

// Only a bare address passes: inet_pton() takes neither brackets nor a port. Characters outside
// Latin-1 become question marks, which no address contains, so such text is turned down too.
bool IsIpv6Address(const QString& text) {
    in6_addr ip6{};
    return ::inet_pton(AF_INET6, text.toLatin1().constData(), &ip6) == 1;
}

} // namespace qn520
