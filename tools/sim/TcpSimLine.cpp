// The controller on a TCP port, as a device server in front of a controller would be: the
// tool connects with tcp://HOST:PORT and the bytes on the connection are the bytes on the
// line. One connection at a time; the next one is taken when the controller is idle again.
#include "SimLine.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

namespace qn520::sim {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
// The longest a wait sits in the socket layer before it looks at the stop flag again.
constexpr int kSliceMs = 20;

// An address as it is written before ":PORT".
QString HostText(const QHostAddress& address) {
    return address.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.toString() + u']'
                                                               : address.toString();
}

QString Peer(const QTcpSocket& socket) {
    return HostText(socket.peerAddress()) + u':' + QString::number(socket.peerPort());
}

class TcpLine : public SimLine {
public:
    TcpLine(std::unique_ptr<QTcpServer> server, QString path,
            std::function<void(const QString&)> log)
        : SimLine(std::move(path)), server_(std::move(server)), log_(std::move(log)) {}

    void FinishOutput(int maxMs) override {
        const std::int64_t end = DeadlineAfter(maxMs);
        while (client_ && client_->bytesToWrite() > 0 && !StopRequested() && NowNs() < end)
            client_->waitForBytesWritten(kSliceMs);
    }

protected:
    bool Wait(Ready ready, std::int64_t deadlineNs) override;
    qsizetype ReadAvailable(char* buffer, qsizetype size) override {
        if (!client_)
            return 0;
        return std::max<qsizetype>(0, client_->read(buffer, size));
    }
    qsizetype WriteAvailable(const char* bytes, qsizetype size) override {
        if (!client_ || client_->state() != QAbstractSocket::ConnectedState)
            return 0;
        const qint64 taken = client_->write(bytes, size);
        client_->flush();
        return std::max<qsizetype>(0, taken);
    }

private:
    void Take(QTcpSocket* socket) {
        client_.reset(socket);
        client_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        peer_ = Peer(*client_);
        log_(QStringLiteral("connection from %1").arg(peer_));
    }
    void Drop() {
        log_(QStringLiteral("connection from %1 ended").arg(peer_));
        client_->abort();
        client_.reset();
    }
    // A second tool that connects while one is served is told so by a closed connection at
    // once, not by a controller that never answers.
    void RefuseOthers() {
        while (server_->hasPendingConnections() || server_->waitForNewConnection(0)) {
            std::unique_ptr<QTcpSocket> other(server_->nextPendingConnection());
            if (!other)
                return;
            log_(QStringLiteral("connection from %1 refused: %2 is connected")
                     .arg(Peer(*other), peer_));
            other->abort();
        }
    }

    std::unique_ptr<QTcpServer> server_;
    std::unique_ptr<QTcpSocket> client_;
    QString peer_; // the client's address, kept for the log after it has gone
    std::function<void(const QString&)> log_;
};

bool TcpLine::Wait(Ready ready, std::int64_t deadlineNs) {
    for (;;) {
        if (StopRequested())
            return false;
        int sliceMs = kSliceMs;
        if (deadlineNs != kNoDeadline) {
            const std::int64_t left = deadlineNs - NowNs();
            if (left <= 0)
                return false;
            sliceMs = int(std::min<std::int64_t>(kSliceMs, (left + kNsPerMs - 1) / kNsPerMs));
        }
        if (!client_) {
            // Without a connection nothing can arrive: a transfer whose tool went away ends
            // now, and only the idle controller, which waits without a limit, takes the next
            // connection.
            if (deadlineNs != kNoDeadline)
                return false;
            if (server_->waitForNewConnection(sliceMs))
                if (QTcpSocket* socket = server_->nextPendingConnection())
                    Take(socket);
            continue;
        }
        RefuseOthers();
        if (ready == Ready::Read && client_->bytesAvailable() > 0)
            return true;
        if (client_->state() != QAbstractSocket::ConnectedState) {
            Drop();
            continue;
        }
        if (ready == Ready::Write)
            return true;
        client_->waitForReadyRead(sliceMs);
    }
}

QHostAddress Resolve(const QString& host) {
    QHostAddress address;
    if (address.setAddress(host))
        return address;
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    const QHostInfo info = QHostInfo::fromName(host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        throw LineError(
            QStringLiteral("cannot find the address of \"%1\": give an IP address such as "
                           "127.0.0.1")
                .arg(host)
                .toStdString());
    return info.addresses().constFirst();
}

} // namespace

std::unique_ptr<SimLine> SimLine::Listen(const QString& host, quint16 port,
                                         std::function<void(const QString&)> log) {
    const QHostAddress address = Resolve(host);
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(address, port))
        throw LineError(QStringLiteral("cannot listen on %1 port %2: %3")
                            .arg(address.toString())
                            .arg(port)
                            .arg(server->errorString())
                            .toStdString());
    const QString path =
        QStringLiteral("tcp://%1:%2").arg(HostText(address)).arg(server->serverPort());
    return std::make_unique<TcpLine>(std::move(server), path, std::move(log));
}

} // namespace qn520::sim
