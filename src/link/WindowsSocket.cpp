// TCP connections on Windows: non-blocking Winsock sockets waited on with select().
#include "Socket.h"

#include "PollWait.h"
#include "model/WindowsErrorText.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// after winsock2.h
#include <mstcpip.h>

namespace qn520 {

namespace {

// Winsock is started once for the program's life.
bool StartWinsock() {
    // A function's static is set up once even when two threads call together, and the result
    // stays: a failed start is not tried again, and later calls return false too.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

// Only a refusal and a timeout get a kind of their own, with no text. Any other code travels with
// the system's text for it, so the user still sees a reason.
ConnectError Cause(int error) {
    if (error == WSAECONNREFUSED)
        return {ConnectError::Kind::Refused, error, {}};
    if (error == WSAETIMEDOUT)
        return {ConnectError::Kind::TimedOut, error, {}};
    return {ConnectError::Kind::Other, error, WindowsErrorText(DWORD(error))};
}

// 1 ready, 0 nothing within sliceMs, -1 the socket failed (or select did).
int SelectOnce(SOCKET s, SocketEvent event, int sliceMs) {
    // Winsock reports a failed non-blocking connect in the exception set, not in the write set.
    // Without the second set a refused connection would look like silence until the deadline.
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    // Whole seconds and the rest in microseconds: 1250 ms becomes 1 s and 250000 us.
    timeval wait{sliceMs / 1000, (sliceMs % 1000) * 1000};
    const int n = ::select(0, event == SocketEvent::Readable ? &ready : nullptr,
                           event == SocketEvent::Writable ? &ready : nullptr, &failed, &wait);
    if (n < 0)
        return -1;
    if (n == 0)
        return 0;
    // The failed set is looked at first, so a socket that is in both sets counts as failed.
    return FD_ISSET(s, &failed) ? -1 : 1;
}

int WaitFor(SOCKET s, SocketEvent event, qint64 deadlineUs, const SerialPort& port) {
    return WaitInSlices(deadlineUs, port,
                        [&](int sliceMs) { return SelectOnce(s, event, sliceMs); });
}

} // namespace

// Tries the addresses of the host in the order the lookup gives them, until one connects, the time
// is up or a stop is requested. The socket returned is still non-blocking and belongs to the
// caller; those that failed are closed here.
Connected ConnectTcp(const NetworkAddress& address, int timeoutMs, const SerialPort& stop) {
    if (!StartWinsock())
        return {kNoSocket, Cause(WSASYSNOTREADY)};
    addrinfoW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfoW* found = nullptr;
    const std::wstring host = address.host.toStdWString();
    const std::wstring service = QString::number(address.port).toStdWString();
    const int lookup = GetAddrInfoW(host.c_str(), service.c_str(), &hints, &found);
    if (lookup != 0)
        return {kNoSocket,
                {ConnectError::Kind::NameNotFound, lookup, WindowsErrorText(DWORD(lookup))}};
    // One deadline for all addresses together, in microseconds (3000 ms adds 3000000), so a host
    // with many addresses does not multiply the wait.
    const qint64 deadline = MonotonicUs() + qint64(timeoutMs) * 1000;
    int lastError = WSAETIMEDOUT;
    SOCKET connected = INVALID_SOCKET;
    for (addrinfoW* a = found; a && connected == INVALID_SOCKET; a = a->ai_next) {
        // The handle is not inherited: a child process that got a copy would keep the connection
        // open after this program closed its own.
        const SOCKET s = WSASocketW(a->ai_family, a->ai_socktype, a->ai_protocol, nullptr, 0,
                                    WSA_FLAG_NO_HANDLE_INHERIT);
        if (s == INVALID_SOCKET) {
            lastError = WSAGetLastError();
            continue;
        }
        u_long nonBlocking = 1;
        int error = 0;
        // This has to come before connect(), which would otherwise block in the system, where
        // neither the deadline nor a stop request is seen.
        if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0)
            error = WSAGetLastError();
        else if (::connect(s, a->ai_addr, int(a->ai_addrlen)) != 0) {
            error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK) {
                // Writable means only that the attempt has ended. SO_ERROR then replaces the
                // would-block code with the outcome, 0 for a connection. A failed wait for which
                // the socket names no error is given one, or the test for 0 below would take it as
                // connected.
                const int ready = WaitFor(s, SocketEvent::Writable, deadline, stop);
                int length = sizeof error;
                if (ready == 0)
                    error = WSAETIMEDOUT;
                else if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                                      &length) != 0)
                    error = WSAGetLastError();
                else if (ready < 0 && error == 0)
                    error = WSAECONNABORTED;
            }
        }
        if (error == 0) {
            connected = s;
        } else {
            ::closesocket(s);
            lastError = error;
            // A refusal goes on to the next address. A timeout ends the search, as the addresses
            // share the deadline.
            if (stop.stopRequested() || error == WSAETIMEDOUT)
                break;
        }
    }
    FreeAddrInfoW(found);
    if (connected != INVALID_SOCKET)
        return {SocketHandle(connected), {}};
    // Asked before the cause, so that a stop is reported as a cancellation and not as the error it
    // left behind.
    if (stop.stopRequested())
        return {kNoSocket, {ConnectError::Kind::Cancelled, 0, {}}};
    return {kNoSocket, Cause(lastError)};
}

// Results are not checked: the connection works without these options too. The two times come in
// seconds and the system takes milliseconds, so 30 becomes 30000.
void SetStreamOptions(SocketHandle socket, int keepIdleS, int keepIntervalS, int keepCount) {
    const SOCKET s = SOCKET(socket);
    const BOOL on = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
    // The idle time and the interval of the probes; their count is the system's (ten) where
    // the option for it is missing.
    tcp_keepalive values{1, ULONG(keepIdleS) * 1000, ULONG(keepIntervalS) * 1000};
    DWORD returned = 0;
    WSAIoctl(s, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr,
             nullptr);
#ifdef TCP_KEEPCNT
    const DWORD count = DWORD(keepCount);
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, reinterpret_cast<const char*>(&count), sizeof count);
#else
    (void)keepCount;
#endif
}

// Returns 0 when the other side has closed the connection; having nothing to read yet is
// kSocketWouldBlock, so the two cannot be confused.
qsizetype ReceiveSome(SocketHandle socket, char* buffer, qsizetype size) {
    const int n = ::recv(SOCKET(socket), buffer, int(size), 0);
    if (n >= 0)
        return n;
    return WSAGetLastError() == WSAEWOULDBLOCK ? kSocketWouldBlock : kSocketFailed;
}

// May take fewer bytes than given; the caller sends the rest after the count returned.
qsizetype SendSome(SocketHandle socket, const char* data, qsizetype size) {
    const int n = ::send(SOCKET(socket), data, int(size), 0);
    if (n >= 0)
        return n;
    return WSAGetLastError() == WSAEWOULDBLOCK ? kSocketWouldBlock : kSocketFailed;
}

int WaitSocket(SocketHandle socket, SocketEvent event, qint64 deadlineUs, const SerialPort& port) {
    return WaitFor(SOCKET(socket), event, deadlineUs, port);
}

void CloseSocket(SocketHandle socket) {
    ::shutdown(SOCKET(socket), SD_BOTH);
    ::closesocket(SOCKET(socket));
}

bool IsIpv6Address(const QString& text) {
    if (!StartWinsock())
        return false;
    IN6_ADDR ip6{};
    const std::wstring wide = text.toStdWString();
    return InetPtonW(AF_INET6, wide.c_str(), &ip6) == 1;
}

} // namespace qn520
