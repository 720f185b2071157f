// The port to a serial device server, against small servers in the test that play the device
// server's side of a TCP connection.
#include "TelnetBytes.h"
#include "link/BrokenTransfers.h"
#include "link/LoadFromDevice.h"
#include "link/NetworkPort.h"
#include "link/Rfc2217Codec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace qn520;
using qn520::test::Bytes;
using qn520::test::Sub;

namespace {

using C = Rfc2217Codec;

// The few socket calls of the test servers, on POSIX systems and on Windows alike.
#ifdef _WIN32
using Fd = SOCKET;
constexpr int kSendFlags = 0;
using Length = int;
void CloseFd(Fd fd) {
    ::closesocket(fd);
}
void SetNonBlocking(Fd fd) {
    u_long on = 1;
    ::ioctlsocket(fd, FIONBIO, &on);
}
#else
using Fd = int;
constexpr int kSendFlags = MSG_NOSIGNAL;
using Length = socklen_t;
void CloseFd(Fd fd) {
    ::close(fd);
}
void SetNonBlocking(Fd fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}
#endif

// Whether fd has something to read (or a connection to accept) within ms.
bool Readable(Fd fd, int ms) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval wait{ms / 1000, (ms % 1000) * 1000};
    return ::select(int(fd) + 1, &readable, nullptr, nullptr, &wait) == 1;
}

// A listening socket on a free loopback port; serve() accepts one connection in a thread and
// runs the script on it.
class TestServer {
public:
    explicit TestServer(int backlog = 4) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, backlog);
        Length length = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
    }
    ~TestServer() {
        if (thread_.joinable())
            thread_.join();
        CloseFd(fd_);
    }
    quint16 port() const { return port_; }
    NetworkAddress address(NetworkAddress::Mode mode) const {
        return {mode, QStringLiteral("127.0.0.1"), port_};
    }
    void serve(std::function<void(Fd)> script) {
        if (thread_.joinable())
            thread_.join();
        thread_ = std::thread([this, script = std::move(script)] {
            if (!Readable(fd_, 5000))
                return;
            const Fd client = ::accept(fd_, nullptr, nullptr);
            script(client);
            CloseFd(client);
        });
    }

private:
    Fd fd_;
    quint16 port_ = 0;
    std::thread thread_;
};

void Send(Fd fd, const QByteArray& bytes) {
    ::send(fd, bytes.constData(), int(bytes.size()), kSendFlags);
}

// Reads until count bytes have come or 3 s have passed.
QByteArray Receive(Fd fd, qsizetype count) {
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < count && clock.elapsed() < 3000) {
        if (!Readable(fd, 100))
            continue;
        char buffer[512];
        const auto n = ::recv(fd, buffer, int(std::min<qsizetype>(count - got.size(), 512)), 0);
        if (n <= 0)
            break;
        got.append(buffer, n);
    }
    return got;
}

// The device server's side of the RFC 2217 set-up: agrees to the option and binary, confirms
// the line. Returns what the client sent during it.
QByteArray AgreeLine(Fd fd) {
    Send(fd, Bytes({255, 253, 44, 255, 253, 0, 255, 251, 0}));
    // The opening and the five line requests.
    const QByteArray got = Receive(fd, 9 + 10 + 7 * 4);
    Send(fd, Sub({101, 0, 0, 9, 96}) + Sub({102, 8}) + Sub({103, 1}) + Sub({104, 1}));
    return got;
}

constexpr ReadTimeouts kTimeouts{100, 1000, 1000};

class StatusList : public TransferObserver {
public:
    QStringList texts;
    void status(const QString& text) override { texts.append(text); }
};

} // namespace

class TestNetworkPort : public QObject {
    Q_OBJECT
private slots:
#ifdef _WIN32
    void initTestCase() {
        WSADATA data{};
        QCOMPARE(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
#endif

    // Every way a connection fails is one message that names the address and the cause.
    void connectFailures_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused") << "refused"
                                 << "the connection was refused";
        QTest::newRow("unknown host") << "unknown"
                                      << "the name \"no-such-host.invalid\" was not found";
        QTest::newRow("server never speaks") << "silent"
                                             << "did not confirm the line settings (2400 baud";
        QTest::newRow("option refused") << "dont"
                                        << "does not offer RFC 2217";
        QTest::newRow("other baud") << "baud"
                                    << "set 9600 baud instead of 2400";
        QTest::newRow("no answer to the connection") << "backlog"
                                                     << "no answer within 300 ms";
    }
    void connectFailures() {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        TestServer server(0);
        NetworkAddress address = server.address(NetworkAddress::Mode::Rfc2217);
        std::vector<Fd> fillers;
        if (kind == "refused") {
            TestServer closed;
            address.port = closed.port();
        } // closed here: nothing listens on its port
        if (kind == "unknown")
            address.host = "no-such-host.invalid";
        if (kind == "silent")
            server.serve([](Fd fd) { Receive(fd, 1000); });
        if (kind == "dont")
            server.serve([](Fd fd) {
                Send(fd, Bytes({255, 254, 44}));
                Receive(fd, 1000);
            });
        if (kind == "baud")
            server.serve([](Fd fd) {
                Send(fd, Bytes({255, 253, 44}));
                Receive(fd, 9 + 10);
                Send(fd, Sub({101, 0, 0, 0x25, 0x80}));
                Receive(fd, 1000);
            });
        if (kind == "backlog") {
            // The queue of a listener that never accepts fills up; the next connection's
            // request goes unanswered.
            address.mode = NetworkAddress::Mode::Raw;
            for (int i = 0; i < 4; ++i) {
                const Fd s = ::socket(AF_INET, SOCK_STREAM, 0);
                SetNonBlocking(s);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                a.sin_port = htons(server.port());
                ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
                fillers.push_back(s);
            }
            QTest::qWait(100);
        }
        QElapsedTimer clock;
        clock.start();
        const auto opened = NetworkPort::Open(address, {100, 1000, 300});
        for (Fd s : fillers)
            CloseFd(s);
        QVERIFY(!opened);
        QVERIFY2(opened.message().startsWith("Cannot connect to " + address.url() + ": "),
                 qPrintable(opened.message()));
        QVERIFY2(opened.message().contains(expected), qPrintable(opened.message()));
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }

    // Raw TCP carries every byte value as it is, both ways.
    void rawBothWays() {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        // Declared before the server, whose thread uses it until the server is gone.
        QByteArray received;
        TestServer server;
        server.serve([&](Fd fd) {
            received = Receive(fd, 256);
            Send(fd, received);
            Receive(fd, 1);
        });
        auto port = NetworkPort::Open(server.address(NetworkAddress::Mode::Raw), kTimeouts);
        QVERIFY2(port, qPrintable(port.message()));
        QCOMPARE((*port)->write(all), 256);
        QCOMPARE((*port)->read(256).data, all);
        (*port)->close();
        QCOMPARE(received, all);
    }

    // Over RFC 2217 the data comes through whole: 0xFF doubled on the wire both ways, the
    // server's notifications taken out, also when a record arrives in pieces.
    void rfc2217Session() {
        QByteArray opening, sent;
        TestServer server;
        server.serve([&](Fd fd) {
            opening = AgreeLine(fd);
            sent = Receive(fd, 6);
            Send(fd, Bytes({'0', 255}));
            QThread::msleep(30);
            Send(fd, Bytes({255}) + Sub({106, 0x60}).left(4));
            QThread::msleep(30);
            Send(fd, Sub({106, 0x60}).sliced(4) + "x\r");
            Receive(fd, 1);
        });
        auto port = NetworkPort::Open(server.address(NetworkAddress::Mode::Rfc2217), kTimeouts);
        QVERIFY2(port, qPrintable(port.message()));
        QCOMPARE((*port)->write(Bytes({'A', 255, 'B', 255})), 4);
        const ReadResult got = (*port)->read(4);
        QVERIFY(!got.failed);
        QCOMPARE(got.data, Bytes({'0', 255, 'x', '\r'}));
        (*port)->close();
        QVERIFY(opening.startsWith(C::Opening()));
        QVERIFY(opening.contains(Sub({1, 0, 0, 9, 96})));
        QCOMPARE(sent, Bytes({'A', 255, 255, 'B', 255, 255}));
    }

    // A connection that ends in the middle of a read ends it at once as failed, with what
    // arrived; a write then fails too.
    void lostConnection_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("raw") << int(NetworkAddress::Mode::Raw);
        QTest::newRow("rfc2217") << int(NetworkAddress::Mode::Rfc2217);
    }
    void lostConnection() {
        QFETCH(int, mode);
        TestServer server;
        server.serve([mode](Fd fd) {
            if (mode == int(NetworkAddress::Mode::Rfc2217))
                AgreeLine(fd);
            Send(fd, "abcde");
            QThread::msleep(50);
        });
        auto port = NetworkPort::Open(server.address(NetworkAddress::Mode(mode)), {5000, 10000});
        QVERIFY2(port, qPrintable(port.message()));
        QElapsedTimer clock;
        clock.start();
        const ReadResult got = (*port)->read(57);
        QVERIFY(got.failed);
        QCOMPARE(got.data, QByteArray("abcde"));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QThread::msleep(50);
        (*port)->write("x");
        QVERIFY((*port)->write("x") <= 0);
    }

    // Bytes that are waiting when the read's time is already over are taken, not declared
    // missing.
    void bytesWaitingAtDeadline() {
        TestServer server;
        server.serve([](Fd fd) {
            Send(fd, "01x\r");
            Receive(fd, 1);
        });
        auto port = NetworkPort::Open(server.address(NetworkAddress::Mode::Raw), {100, 0, 1000});
        QVERIFY2(port, qPrintable(port.message()));
        QTest::qWait(50);
        QCOMPARE((*port)->read(4).data, QByteArray("01x\r"));
        (*port)->close();
    }

    // A load that breaks off over a device server tells the user to wait before the next
    // transfer; the next one, started at once and unanswered, says why and how long to wait.
    // Without a break before it, an unanswered station gets no such hint.
    void answerAfterBreak() {
        QTemporaryDir runtime;
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        TestServer server, other;
        LinkSetup setup;
        setup.comNumber = 3;
        setup.ports.setOverride(3, server.address(NetworkAddress::Mode::Raw).url());
        setup.timeouts = {100, 500, 1000};
        server.serve([](Fd fd) {
            Receive(fd, 1);
            Send(fd, "01x\r");
            Receive(fd, 4);
            Send(fd, "\x06"
                     "0102010520");
            Receive(fd, 1); // until the tool closes the connection
        });
        StatusList statuses;
        const TransferOutcome broken = LoadFromDevice(setup, statuses);
        QCOMPARE(statuses.texts.last(), QString("Error getting general data"));
        QCOMPARE(broken.hint, WaitAfterBreakHint());

        server.serve([](Fd fd) { Receive(fd, 3); });
        const TransferOutcome next = LoadFromDevice(setup, statuses);
        QCOMPARE(statuses.texts.last(), QString("Error connecting to Station 1"));
        const QString url = server.address(NetworkAddress::Mode::Raw).url();
        QVERIFY2(QRegularExpression("^The last transfer over " + QRegularExpression::escape(url) +
                                    " broke off 0 s before this one, and the controller may "
                                    "still have been waiting for the rest of it. Wait 1[34] s, "
                                    "then try again.$")
                     .match(next.hint)
                     .hasMatch(),
                 qPrintable(next.hint));

        other.serve([](Fd fd) { Receive(fd, 3); });
        setup.ports.setOverride(3, other.address(NetworkAddress::Mode::Raw).url());
        const TransferOutcome unanswered = LoadFromDevice(setup, statuses);
        QCOMPARE(statuses.texts.last(), QString("Error connecting to Station 1"));
        QCOMPARE(unanswered.hint, QString());
    }

    // A stop request ends a connection that is being made.
    void stopWhileConnecting() {
        TestServer server;
        server.serve([](Fd fd) { Receive(fd, 1000); });
        std::stop_source stop;
        std::thread stopper([&] {
            QThread::msleep(100);
            stop.request_stop();
        });
        QElapsedTimer clock;
        clock.start();
        const auto opened = NetworkPort::Open(server.address(NetworkAddress::Mode::Rfc2217),
                                              {100, 1000, 5000}, stop.get_token());
        stopper.join();
        QVERIFY(!opened);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestNetworkPort)
#include "test_networkport.moc"
