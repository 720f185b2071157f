#pragma once

#include "model/Result.h"

#include <QString>

#include <optional>

namespace qn520 {

// A controller behind a serial device server on the network.
struct NetworkAddress {
    enum class Mode {
        Raw,     // tcp://: the bytes as they are; the server's port is set to 2400 8N1
        Rfc2217, // rfc2217://: Telnet with COM Port Control; the tool sets the line itself
    };
    Mode mode = Mode::Raw;
    QString host; // a name, an IPv4 address or an IPv6 address (without brackets)
    quint16 port = 0;

    // "tcp://10.0.0.7:4001", "rfc2217://[::1]:4001".
    QString url() const;
    bool operator==(const NetworkAddress&) const = default;
};

// Whether a port name is a network address rather than a device: it has a scheme ("://").
bool IsNetworkPortName(const QString& name);

// Reads "tcp://HOST:PORT" or "rfc2217://HOST:PORT" (scheme in any case, IPv6 in brackets).
// On a fault the message says what is wrong and what form is expected.
Result<NetworkAddress> ParseNetworkAddress(const QString& text);

// "COM3", "com3" or "COM3:" as a technician used to Windows types it: the COM number, else
// nothing.
// The number is not range-checked here.
std::optional<int> ComNumberName(const QString& text);

} // namespace qn520
