// qn520-cli against the controller simulator behind a real ser2net, raw and with RFC 2217: the
// transfers, the scan, every byte value, and a device server that goes away. All traffic stays
// on the loopback interface.
#include "CliHarness.h"
#include "Loopback.h"
#include "SimHarness.h"

#include "SimConfiguration.h"
#include "model/CodePage.h"
#include "model/ConfigCompare.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace qn520;
using namespace qn520::clitest;
using qn520::sim::SampleSite;
using qn520::simtest::SimProcess;
using qn520::test::FreeLoopbackPort;
using qn520::test::HoldingProxy;
using qn520::test::LoopbackListening;
using qn520::test::LoopbackPortInState;
using qn520::test::Ser2NetBinary;

namespace {

// A ser2net in front of a pseudo-terminal, on a free loopback port, started and stopped by
// the test.
class Ser2Net {
public:
    // The pseudo-terminal is set to baud when a connection comes: over RFC 2217 the tool must
    // then set 2400 itself.
    Ser2Net(const QString& pty, bool rfc2217, int baud = 0)
        : pty_(pty), rfc2217_(rfc2217), baud_(baud      ? baud
                                              : rfc2217 ? 9600
                                                        : 2400),
          port_(FreeLoopbackPort()) {
        start();
    }
    ~Ser2Net() { kill(); }

    bool running() const {
        return process_.state() == QProcess::Running && LoopbackListening(port_);
    }
    QString url() const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(rfc2217_ ? "rfc2217" : "tcp").arg(port_);
    }
    quint16 port() const { return port_; }
    void kill() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    void start() {
        const QString binary = Ser2NetBinary();
        if (binary.isEmpty())
            return;
        const QString accepter = rfc2217_ ? "telnet(rfc2217),tcp" : "tcp";
        QFile config(dir_.filePath("ser2net.yaml"));
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral("connection: &line\n"
                                    "  accepter: %1,127.0.0.1,%2\n"
                                    "  connector: serialdev,%3,%4n81,local\n")
                         .arg(accepter)
                         .arg(port_)
                         .arg(pty_)
                         .arg(baud_)
                         .toUtf8());
        config.close();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // A port whose last connection was just cut may refuse a new listener for a moment:
        // a server that ends at once is started again.
        QElapsedTimer clock;
        clock.start();
        while (!LoopbackListening(port_) && clock.elapsed() < 5000) {
            if (process_.state() == QProcess::NotRunning) {
                log_ += QString::fromLocal8Bit(process_.readAll());
                process_.start(binary, {"-n", "-d", "-c", config.fileName()});
            }
            QTest::qWait(20);
        }
    }
    // What ser2net said.
    QString log() { return log_ + QString::fromLocal8Bit(process_.readAll()); }

private:
    QTemporaryDir dir_;
    QString pty_;
    bool rfc2217_;
    int baud_;
    quint16 port_;
    QProcess process_;
    QString log_;
};

// The speed a terminal device is set to, or 0 when it cannot be read.
speed_t LineSpeed(const QString& device) {
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    termios t{};
    const bool read = fd >= 0 && ::tcgetattr(fd, &t) == 0;
    if (fd >= 0)
        ::close(fd);
    return read ? ::cfgetospeed(&t) : 0;
}

// Every used slot alike in every value the controller keeps, the texts up to their NUL.
bool SameDevices(const DeviceTable& a, const DeviceTable& b) {
    for (int n = 0; n < DeviceTable::size(); ++n) {
        const DeviceSlot &x = a[n], &y = b[n];
        if (x.used() != y.used() ||
            (x.used() && !(x.deviceId == y.deviceId && x.zoneMask == y.zoneMask &&
                           FieldValue(x.text) == FieldValue(y.text) &&
                           FieldValue(x.capcode) == FieldValue(y.capcode))))
            return false;
    }
    return true;
}

// The sample site with only its first count devices, its texts and capcodes holding 0xFF
// (Windows-1252 "ÿ"), which Telnet must carry as IAC IAC.
Configuration SiteWithFF(int count = 301) {
    Configuration site = SampleSite();
    const QList<int> used = UsedSlots(site.devices);
    for (int i = 0; i < used.size(); ++i) {
        DeviceSlot& slot = site.devices[used[i]];
        if (i >= count) {
            slot.deviceId = 0;
            continue;
        }
        if (i % 3 == 0)
            StoreField(slot.text, QByteArray("Caf\xff \xff\xff room ") + QByteArray::number(i));
        if (i % 4 == 0)
            StoreField(slot.capcode, QByteArray("\xff") + QByteArray::number(1000 + i) + "\xff");
    }
    return site;
}

constexpr const char* kInstallHint =
    "ser2net is not installed: run scripts/deps.sh (or apt-get install ser2net)";

} // namespace

class TestSer2Net : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase() { QVERIFY2(!Ser2NetBinary().isEmpty(), kInstallHint); }

    void transfers_data() {
        QTest::addColumn<bool>("rfc2217");
        QTest::newRow("raw") << false;
        QTest::newRow("rfc2217") << true;
    }
    // Send with verify, load, compare and scan through the device server; texts and capcodes
    // with 0xFF come through byte for byte both ways.
    void transfers() {
        QFETCH(bool, rfc2217);
        const Configuration site = SiteWithFF();
        const QString tag = rfc2217 ? "rfc2217" : "raw";
        const QString file = path(tag + "-site.ini"), record = path(tag + "-record.ini"),
                      out = path(tag + "-out.ini");
        WriteFile(file, site);
        SimProcess sim({"--save", record});
        Ser2Net server(sim.path(), rfc2217);
        QVERIFY(server.running());
        const QString url = server.url();

        CliResult r = RunCli({"send", file, "--verify", "--port", url});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, url + ": Done Sending all Data; read back, it matches " + file + "\n");
        QVERIFY2(sim.waitForLog("configuration replaced"), qPrintable(sim.log()));
        QVERIFY(SameDevices(ReadFile(record).devices, site.devices));

        r = RunCli({"load", "--port", url, "-o", out});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(SameDevices(ReadFile(out).devices, site.devices));
        QCOMPARE(CompareConfigurations(ReadFile(out), ReadFile(file)), QList<Difference>());

        r = RunCli({"verify", file, "--port", url});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, url + ": matches " + file + "\n");

        r = RunCli({"ports", "--scan", "--station-wait", "100", "--port", "COM7=" + url});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, "COM7 (" + url + "): station 1\n");
    }

    // Over RFC 2217 the tool sets the line: the pseudo-terminal, which ser2net sets to 9600
    // when the connection comes, runs at 2400 while the tool is connected. Raw, it stays at the
    // server's own setting.
    void lineSpeed_data() {
        QTest::addColumn<bool>("rfc2217");
        QTest::addColumn<int>("speed");
        QTest::newRow("rfc2217 sets 2400") << true << int(B2400);
        QTest::newRow("raw keeps the server's 9600") << false << int(B9600);
    }
    void lineSpeed() {
        QFETCH(bool, rfc2217);
        QFETCH(int, speed);
        SimProcess sim({"--station", "15"});
        Ser2Net server(sim.path(), rfc2217, 9600);
        QVERIFY(server.running());
        auto scan = StartCli({"ports", "--scan", "--station-wait", "100", "--port", server.url()});
        QList<speed_t> seen;
        while (scan->state() != QProcess::NotRunning && !seen.contains(speed_t(speed))) {
            seen.append(LineSpeed(sim.path()));
            QTest::qWait(10);
        }
        Finish(*scan);
        QVERIFY(seen.contains(speed_t(speed)));
    }

    // A device server that goes away in the middle of a transfer fails it within the reply
    // time-out, as a pulled adapter does; once it is back, the next transfer works.
    void serverKilled_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("status");
        QTest::newRow("load") << "load"
                              << "Error Receiving Device Data";
        QTest::newRow("send") << "send"
                              << "Error getting ack for sending of Device";
    }
    void serverKilled() {
        QFETCH(QString, command);
        QFETCH(QString, status);
        const QString file = path(command + "-small.ini"), out = path(command + "-loaded.ini");
        WriteFile(file, SiteWithFF(20));
        SimProcess sim({"--paced", "--config", file, "--reply-timeout", "300"});
        Ser2Net server(sim.path(), true);
        QVERIFY(server.running());
        const QStringList arguments =
            command == "load"
                ? QStringList{"load", "--port", server.url(), "-o", out, "--reply-timeout", "2000"}
                : QStringList{"send", file, "--port", server.url(), "--reply-timeout", "2000"};
        auto transfer = StartCli(arguments);
        QVERIFY(transfer->waitForStarted());
        // The device records start about 0.4 s (load) or 2 s (send: the general block and the
        // pause) after the connection and take 5 s at the line's pace.
        QTRY_VERIFY_WITH_TIMEOUT(LoopbackPortInState(server.port(), "01"), 10000);
        QTest::qWait(command == "load" ? 1500 : 3000);
        QCOMPARE(transfer->state(), QProcess::Running);
        server.kill();
        QElapsedTimer clock;
        clock.start();
        const CliResult r = Finish(*transfer);
        QVERIFY2(clock.elapsed() < 2000 + 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.err.contains(status), qPrintable(r.err));

        QTest::qWait(500); // the controller gives the broken transfer up
        server.start();
        QVERIFY2(server.running(), qPrintable(server.log()));
        const CliResult next = RunCli({"load", "--port", server.url(), "-o", out, "--force"});
        QCOMPARE(next.exitCode, 0);
    }

    // A device server that does not bring the controller's answer says why in network words:
    // the address once, a Telnet port given as tcp://, a port someone else holds, a server
    // that cannot open its line.
    void networkFailures_data() {
        QTest::addColumn<QString>("server"); // none, telnet, busy, another station, no line
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("given"); // how --port names the server's URL
        QTest::addColumn<QString>("said");  // URL stands for the server's address
        const QString refused = ": Cannot connect: the connection was refused. Someone else may "
                                "be connected to the device server";
        QTest::newRow("refused") << "none"
                                 << "load"
                                 << "URL"
                                 << "URL" + refused;
        QTest::newRow("refused, by COM number") << "none"
                                                << "load"
                                                << "COM7=URL"
                                                << "COM7: Cannot connect to URL: the connection";
        QTest::newRow("refused, in a scan") << "none"
                                            << "scan"
                                            << "URL"
                                            << "URL" + refused;
        QTest::newRow("refused, in a scan by COM number") << "none"
                                                          << "scan"
                                                          << "COM7=URL"
                                                          << "COM7 (URL)" + refused;
        QTest::newRow("a Telnet port as tcp://")
            << "telnet"
            << "load"
            << "URL"
            << "URL: Error connecting to Station 1. The device server's port speaks Telnet: give "
               "it as rfc2217://HOSTPORT, or set the port to raw TCP. Check the cable";
        QTest::newRow("a Telnet port as tcp://, in a scan")
            << "telnet"
            << "scan"
            << "URL"
            << "URL: The device server's port speaks Telnet: give it as rfc2217://HOSTPORT, or "
               "set the port to raw TCP.";
        QTest::newRow("a port someone else holds, in a scan")
            << "busy"
            << "scan"
            << "URL"
            << ". The device server says \"Port already in use\" instead of the controller's "
               "answer.";
        QTest::newRow("a port someone else holds")
            << "busy"
            << "verify"
            << "URL"
            << "The device server says \"Port already in use\" instead of the controller's "
               "answer";
        QTest::newRow("another station answers")
            << "another station"
            << "load"
            << "URL"
            << "URL: Error connecting to Station 1. Check the cable, station number 1";
        QTest::newRow("a server without its line")
            << "no line"
            << "load"
            << "URL"
            << "The device server says \"Device open failure";
    }
    void networkFailures() {
        QFETCH(QString, server);
        QFETCH(QString, command);
        QFETCH(QString, given);
        QFETCH(QString, said);
        // A scan through a Telnet port may still find a controller that answers after the
        // negotiation: here none answers.
        SimProcess sim(server == "another station" ? QStringList{"--answer-as-station", "2"}
                       : command == "scan"         ? QStringList{"--silent"}
                                                   : QStringList{});
        const QString file = path("failures-site.ini");
        WriteFile(file, SampleSite());
        std::optional<Ser2Net> running;
        QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(FreeLoopbackPort());
        if (server != "none") {
            running.emplace(server == "no line" ? path("no-such-line") : sim.path(),
                            server == "telnet");
            QVERIFY(running->running());
            url = "tcp://127.0.0.1:" + QString::number(running->port());
        }
        // Someone else's connection, held while the command runs.
        int other = -1;
        if (server == "busy") {
            other = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(running->port());
            QCOMPARE(::connect(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
            QTRY_VERIFY(LoopbackPortInState(running->port(), "01"));
        }
        const QString port = QString(given).replace("URL", url);
        const QStringList arguments =
            command == "scan"
                ? QStringList{"ports", "--scan", "--station-wait", "100", "--port", port}
            : command == "load"
                ? QStringList{"load",
                              "--port",
                              port,
                              "-o",
                              path("failures-out.ini"),
                              "--reply-timeout",
                              "1000"}
                : QStringList{command, file, "--port", port, "--reply-timeout", "1000"};
        const CliResult r = RunCli(arguments);
        if (other >= 0)
            ::close(other);
        QCOMPARE(r.exitCode, command == "scan" ? 1 : 3);
        const QString line = r.err.split(u'\n').constFirst();
        QVERIFY2(line.contains(QString(said).replace("URL", url).replace("HOSTPORT", url.mid(6))),
                 qPrintable(r.err));
        QCOMPARE(line.count(url), 1);
    }

    // A network that holds part of what the controller sends for 150 ms to 1 s, inside the
    // general block, the names and the records: the load waits for it, as it would for a
    // resent packet, and takes the whole table. A hold longer than the 2 s allowed fails the
    // load and says to wait before the next transfer.
    void heldChunks_data() {
        QTest::addColumn<bool>("rfc2217");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("loads");
        QTest::newRow("raw, 150 ms") << false << 150 << true;
        QTest::newRow("raw, 1 s") << false << 1000 << true;
        QTest::newRow("rfc2217, 150 ms") << true << 150 << true;
        QTest::newRow("rfc2217, 500 ms") << true << 500 << true;
        QTest::newRow("raw, 2.5 s") << false << 2500 << false;
    }
    void heldChunks() {
        QFETCH(bool, rfc2217);
        QFETCH(int, holdMs);
        QFETCH(bool, loads);
        const Configuration site = SiteWithFF(12);
        const QString tag =
            QStringLiteral("held-%1-%2").arg(rfc2217 ? "rfc2217" : "raw").arg(holdMs);
        const QString file = path(tag + ".ini"), out = path(tag + "-out.ini");
        WriteFile(file, site);
        SimProcess sim({"--config", file});
        Ser2Net server(sim.path(), rfc2217);
        QVERIFY(server.running());
        HoldingProxy proxy(server.port(), holdMs, 4);
        QVERIFY(proxy.port() != 0);
        const QString url =
            QStringLiteral("%1://127.0.0.1:%2").arg(rfc2217 ? "rfc2217" : "tcp").arg(proxy.port());
        const CliResult r = RunCli({"load", "--port", url, "-o", out});
        if (!loads) {
            QCOMPARE(r.exitCode, 3);
            QVERIFY2(r.err.startsWith(url + ": Version 1.2 Error Receiving Device Data. The "
                                            "controller may wait up to 15 s for the rest of "
                                            "this transfer and answer nothing meanwhile: wait "
                                            "that long before the next one; "),
                     qPrintable(r.err));
            QVERIFY(!QFile::exists(out));
            return;
        }
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY(SameDevices(ReadFile(out).devices, site.devices));
        QVERIFY2(proxy.holds() >= 3, qPrintable(QString::number(proxy.holds())));
    }

    // A connection that drops during a scan ends that port's scan with its reason; the next
    // scan finds the controller.
    void dropDuringScan() {
        SimProcess sim({"--station", "15"});
        Ser2Net server(sim.path(), true);
        QVERIFY(server.running());
        auto scan = StartCli({"ports", "--scan", "--station-wait", "300", "--port", server.url()});
        QVERIFY(scan->waitForStarted());
        QTest::qWait(800);
        server.kill();
        const CliResult r = Finish(*scan);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.startsWith(server.url() + ": Error: Cannot"), qPrintable(r.err));

        server.start();
        QVERIFY2(server.running(), qPrintable(server.log()));
        const CliResult next =
            RunCli({"ports", "--scan", "--station-wait", "50", "--port", server.url()});
        QCOMPARE(next.out, server.url() + ": station 15\n");
    }
};

QTEST_GUILESS_MAIN(TestSer2Net)
#include "test_ser2net.moc"
