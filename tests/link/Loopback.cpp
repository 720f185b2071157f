/*
 * Helpers for tests that talk over TCP on one machine: one lets the kernel pick a port, one looks
 * up socket states in /proc/net/tcp, and one searches fixed directories for the ser2net program.
 */
#include "Loopback.h"

#include <QFile>
#include <QList>
#include <QStandardPaths>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qn520::test {

quint16 FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    // The port field starts as 0, so bind picks a port and getsockname writes it back into a.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0;
    ::close(fd);
    return bound ? ntohs(a.sin_port) : 0;
}

bool LoopbackPortInState(quint16 port, const QByteArray& state) {
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // Port 4001 is written 0FA1 in the table: upper-case hex padded to four digits, after the
    // colon of the local address.
    const QByteArray local = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1].endsWith(':' + local) && fields[3] == state)
            return true;
    }
    return false;
}

QString Ser2NetBinary() {
    return QStandardPaths::findExecutable(
        "ser2net", {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin"});
}

} // namespace qn520::test
