/*
 * Gives link tests a loopback TCP port, a look at the kernel's socket table, and a relay that
 * delivers some replies in two late parts. The relay's constructor binds and listens before
 * starting one thread, which accepts a client, connects to the target and shuttles bytes until
 * either side closes. The owner's thread and the relay thread share the atomic stop flag and hold
 * count.
 */
#include "Loopback.h"

#include <QFile>
#include <QList>
#include <QStandardPaths>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace qn520::test {

namespace {

sockaddr_in LoopbackAddress(quint16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// Without this, the kernel could hold back small writes to merge them, adding delays beyond the
// intended ones.
void NoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A send may take only part of the data, so the loop goes on from the first unsent byte.
// MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end the
// process.
bool SendAll(int fd, const char* bytes, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, std::size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes += n;
        size -= n;
    }
    return true;
}

} // namespace

quint16 FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a = LoopbackAddress(0);
    socklen_t length = sizeof a;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0;
    ::close(fd);
    return bound ? ntohs(a.sin_port) : 0;
}

bool LoopbackPortInState(quint16 port, const QByteArray& state) {
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // The table writes ports as four upper-case hex digits: 3333 becomes "0D05".
    const QByteArray local = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[1].endsWith(':' + local) && fields[3] == state)
            return true;
    }
    return false;
}

HoldingProxy::HoldingProxy(quint16 target, int holdMs, int everyNth)
    : target_(target), holdMs_(holdMs), everyNth_(everyNth) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = LoopbackAddress(0);
    socklen_t length = sizeof a;
    // On failure port_ stays 0 and no thread starts; the destructor copes with both.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
}

HoldingProxy::~HoldingProxy() {
    // The thread must be joined before the listener closes, since Run still polls it. Its polls
    // wake every 50 ms to see the flag.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

void HoldingProxy::Run() {
    while (!stop_) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = LoopbackAddress(target_);
        if (server >= 0 && ::connect(server, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0)
            Relay(client, server);
        if (server >= 0)
            ::close(server);
        ::close(client);
    }
}

void HoldingProxy::Relay(int client, int server) {
    NoDelay(client);
    NoDelay(server);
    int chunks = 0;
    char buffer[4096];
    while (!stop_) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 50) <= 0)
            continue;
        // Tests for any event, so a hang-up or error also reaches recv, which then ends the relay.
        if (p[0].revents) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0 || !SendAll(server, buffer, n))
                return;
        }
        if (p[1].revents) {
            const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            // With everyNth_ 3, chunks 3 and 6 are split: 5 bytes go out as 2, then 3. A single
            // byte passes whole but still counts. everyNth_ must not be 0.
            const ssize_t first = ++chunks % everyNth_ == 0 && n > 1 ? n / 2 : n;
            if (!SendAll(client, buffer, first))
                return;
            if (first < n) {
                ++holds_;
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs_));
                if (!SendAll(client, buffer + first, n - first))
                    return;
            }
        }
    }
}

QString Ser2NetBinary() {
    return QStandardPaths::findExecutable(
        "ser2net", {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin"});
}

} // namespace qn520::test
