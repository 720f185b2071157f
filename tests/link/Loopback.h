#pragma once

#include <QByteArray>
#include <QString>

namespace qn520::test {

// A TCP port on 127.0.0.1 that no socket holds at the moment of asking (the kernel's choice
// for a bind to port 0); 0 when none could be had.
quint16 FreeLoopbackPort();

// Whether a socket on that port is in state, in hex as the kernel's table /proc/net/tcp
// writes it: "0A" listening, "01" connected.
bool LoopbackPortInState(quint16 port, const QByteArray& state);
inline bool LoopbackListening(quint16 port) {
    return LoopbackPortInState(port, "0A");
}

// Where ser2net is installed; empty when it is not.
QString Ser2NetBinary();

} // namespace qn520::test
