#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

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

// A network that delays data: a TCP relay on a free loopback port to the loopback port
// target. Of what comes back from the target, every everyNth chunk is passed on in two halves
// with holdMs between them, as a lost and resent packet arrives late. Serves one connection
// after another until it is destroyed.
class HoldingProxy {
public:
    HoldingProxy(quint16 target, int holdMs, int everyNth);
    ~HoldingProxy();
    HoldingProxy(const HoldingProxy&) = delete;
    HoldingProxy& operator=(const HoldingProxy&) = delete;

    quint16 port() const { return port_; }
    // How many chunks it has held.
    int holds() const { return holds_; }

private:
    void Run();
    void Relay(int client, int server);

    quint16 target_;
    int holdMs_;
    int everyNth_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<int> holds_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Where ser2net is installed; empty when it is not.
QString Ser2NetBinary();

} // namespace qn520::test
