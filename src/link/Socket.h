#pragma once

#include "PortName.h"
#include "SerialPort.h"

#include <QString>
#include <QtGlobal>

namespace qn520 {

// The system's side of a TCP connection to a device server, as NetworkPort needs it: a file
// descriptor on POSIX systems (PosixSocket.cpp), a Winsock SOCKET on Windows
// (WindowsSocket.cpp). Every socket is non-blocking; the waits look at the port's stop request
// every kStopLatencyMs, as the serial port's do.
using SocketHandle = qintptr;
inline constexpr SocketHandle kNoSocket = -1;

// Why no connection was made, for the message the technician reads.
struct ConnectError {
    enum class Kind { None, NameNotFound, Refused, TimedOut, Cancelled, Other };
    Kind kind = Kind::None;
    int code = 0; // the system's error number, for Other
    QString text; // the system's text: of the name lookup, or of code
};

struct Connected {
    SocketHandle socket = kNoSocket;
    ConnectError error; // when socket is kNoSocket
};

// Looks the host up and connects to the first of its addresses that answers, within
// timeoutMs in all.
Connected ConnectTcp(const NetworkAddress& address, int timeoutMs, const SerialPort& stop);

// Small writes go out at once (no Nagle delay), and keepalive probes an idle connection after
// keepIdleS, every keepIntervalS, keepCount times before it is given up.
void SetStreamOptions(SocketHandle socket, int keepIdleS, int keepIntervalS, int keepCount);

// What ReceiveSome and SendSome return besides a byte count: nothing can be moved now, or
// the connection failed (reset, or an error). ReceiveSome returns 0 when the peer closed.
inline constexpr qsizetype kSocketWouldBlock = -1;
inline constexpr qsizetype kSocketFailed = -2;
qsizetype ReceiveSome(SocketHandle socket, char* buffer, qsizetype size);
qsizetype SendSome(SocketHandle socket, const char* data, qsizetype size);

enum class SocketEvent { Readable, Writable };
// Waits until the socket is readable (or closed by the peer, which a read then finds) or
// writable, up to deadlineUs on the monotonic clock. 1 ready, 0 time-out or stop, -1 the wait
// failed or the connection broke while waiting to write.
int WaitSocket(SocketHandle socket, SocketEvent event, qint64 deadlineUs, const SerialPort& port);

// Ends the connection both ways and releases the socket.
void CloseSocket(SocketHandle socket);

// Whether text is an IPv6 address such as ::1 or fe80::1.
bool IsIpv6Address(const QString& text);

} // namespace qn520
