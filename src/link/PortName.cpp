/*
 * Tells the kinds of port name apart and takes them to pieces. A name with "://" is a network
 * address, which ParseNetworkAddress splits into mode, host and port, or refuses with the reason;
 * ComNumberName recognises a COM number. Nothing is looked up or connected here: a well-formed
 * address may still lead nowhere.
 */
#include "PortName.h"

#include "Socket.h"

#include <QRegularExpression>

namespace qn520 {

namespace {

QString SchemeOf(NetworkAddress::Mode mode) {
    return mode == NetworkAddress::Mode::Rfc2217 ? QStringLiteral("rfc2217")
                                                 : QStringLiteral("tcp");
}

} // namespace

QString NetworkAddress::url() const {
    // Brackets keep the colons of an IPv6 address apart from the one before the port.
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
    return QStringLiteral("%1://%2:%3").arg(SchemeOf(mode), shownHost).arg(port);
}

bool IsNetworkPortName(const QString& name) {
    return name.contains(QStringLiteral("://"));
}

// Works from left to right: scheme, host, port. Each step returns its own reason through fail,
// which quotes the text as it was typed, before trimming.
Result<NetworkAddress> ParseNetworkAddress(const QString& text) {
    auto fail = [&](const QString& why) {
        return Failure{QStringLiteral("Invalid network port \"%1\": %2. Expected tcp://HOST:PORT "
                                      "or rfc2217://HOST:PORT, for example "
                                      "rfc2217://10.0.0.7:4001.")
                           .arg(text, why)};
    };
    const QString trimmed = text.trimmed();
    const qsizetype sep = trimmed.indexOf(QStringLiteral("://"));
    if (sep < 0)
        return fail(QStringLiteral("no \"://\""));
    NetworkAddress address;
    const QString scheme = trimmed.left(sep).toLower();
    if (scheme == QStringLiteral("tcp"))
        address.mode = NetworkAddress::Mode::Raw;
    else if (scheme == QStringLiteral("rfc2217"))
        address.mode = NetworkAddress::Mode::Rfc2217;
    else
        return fail(QStringLiteral("unknown kind \"%1\"").arg(trimmed.left(sep)));
    QString rest = trimmed.mid(sep + 3);
    if (rest.endsWith(u'/'))
        rest.chop(1);
    QString portText;
    // For "[::1]:4001" the closing bracket is at 4, so the host is the 3 characters "::1" and what
    // follows is ":4001".
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return fail(QStringLiteral("\"[\" without \"]\""));
        address.host = rest.mid(1, close - 1);
        const QString after = rest.mid(close + 1);
        if (!after.startsWith(u':'))
            return fail(QStringLiteral("no port"));
        portText = after.mid(1);
        if (!IsIpv6Address(address.host))
            return fail(QStringLiteral("\"%1\" is not an IPv6 address").arg(address.host));
    } else {
        // The last colon parts host and port. In "::1:4001" without brackets that leaves the host
        // "::1", whose own colons give it away below; it is refused because "::1:4001" could be
        // read as an address without a port.
        const qsizetype colon = rest.lastIndexOf(u':');
        if (colon < 0)
            return fail(QStringLiteral("no port"));
        address.host = rest.left(colon);
        portText = rest.mid(colon + 1);
        if (address.host.contains(u':'))
            return fail(QStringLiteral("an IPv6 address goes in brackets, as [::1]"));
    }
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9._%-]+$"));
    if (address.host.isEmpty())
        return fail(QStringLiteral("no host"));
    // A host with a colon can only have come from the brackets, where it has already passed
    // IsIpv6Address.
    if (!address.host.contains(u':') && !hostName.match(address.host).hasMatch())
        return fail(QStringLiteral("\"%1\" is not a host name or address").arg(address.host));
    if (portText.isEmpty())
        return fail(QStringLiteral("no port"));
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    // toUInt() accepts a leading plus sign, so "+4001" would pass without the test of the first
    // digit. The range is checked before the value is narrowed to 16 bits, where 65537 would turn
    // into 1.
    if (!ok || port < 1 || port > 65535 || !portText.front().isDigit())
        return fail(QStringLiteral("port \"%1\" is not a number from 1 to 65535").arg(portText));
    address.port = quint16(port);
    return address;
}

std::optional<int> ComNumberName(const QString& text) {
    // "COM5:" is the device's name in DOS and Windows notation.
    static const QRegularExpression com(QStringLiteral("^\\s*[Cc][Oo][Mm](\\d{1,9}):?\\s*$"));
    // At most 9 digits are matched, so the largest number, 999999999, fits an int and the
    // conversion cannot overflow.
    const auto match = com.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

} // namespace qn520
