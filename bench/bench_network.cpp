// qn520-bench-network: qn520-cli through ser2net against the simulator paced at 2400 baud.
//  1. A load of 100 devices over RFC 2217 against the same load on the simulator's own
//     pseudo-terminal, in one run: the network must add next to nothing to the line's pace.
//  2. One 100-device file sent to one controller behind a ser2net port, then to four behind
//     four ports side by side: each line sets its own pace.
// Usage: qn520-bench-network [path of qn520-cli] [path of qn520-sim]
#include "BenchSite.h"
#include "Loopback.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

using namespace qn520;
using namespace qn520::bench;

namespace {

constexpr int kDevices = 100;
constexpr int kPorts = 4;

// The simulators and ser2net, which a failure must not leave running.
std::vector<QProcess*>& Children() {
    static std::vector<QProcess*> children;
    return children;
}

[[noreturn]] void Fail(const QString& why) {
    std::fprintf(stderr, "qn520-bench-network: %s\n", qPrintable(why));
    for (QProcess* child : Children()) {
        child->kill();
        child->waitForFinished(3000);
    }
    std::exit(1);
}

// The wall time of one run of qn520-cli, which must succeed; on a failure the simulators'
// logs say what the controller saw.
qint64 Run(const QString& cli, const QStringList& arguments,
           const std::vector<std::unique_ptr<QProcess>>& sims) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(cli, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        QString logs;
        for (const auto& sim : sims)
            logs += QString::fromLocal8Bit(sim->readAllStandardError());
        Fail("qn520-cli failed: " + QString::fromLocal8Bit(process.readAllStandardError()) + "\n" +
             logs);
    }
    return timer.elapsed();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString dir = QCoreApplication::applicationDirPath();
    const QString cli = argc > 1 ? QString::fromLocal8Bit(argv[1]) : dir + "/../src/cli/qn520-cli";
    const QString simBinary =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir + "/../tools/sim/qn520-sim";
    const QString ser2net = test::Ser2NetBinary();
    if (ser2net.isEmpty())
        Fail("ser2net is not installed: run scripts/deps.sh --test");

    QTemporaryDir temp;
    Configuration site = FullSite();
    for (int i = kDevices + 1; i <= kLastSlot; ++i)
        site.devices[i].deviceId = 0;
    const QString file = temp.filePath("site.ini");

    // One simulator for the direct line, and one behind each ser2net port.
    std::vector<std::unique_ptr<QProcess>> sims;
    QStringList lines;
    for (int i = 0; i < 1 + kPorts; ++i) {
        sims.push_back(std::make_unique<QProcess>());
        Children().push_back(sims.back().get());
        const QString line = StartPacedSimulator(*sims.back(), simBinary, file, site);
        if (line.isEmpty())
            Fail("the simulator did not start");
        lines.append(line);
    }
    QString config;
    QStringList urls;
    for (int i = 0; i < kPorts; ++i) {
        const quint16 port = test::FreeLoopbackPort();
        // The line starts at 9600: over RFC 2217 the tool sets 2400 itself. Without chardelay
        // ser2net passes each byte on as it comes, as the README's configuration does.
        config += QStringLiteral("connection: &line%1\n"
                                 "  accepter: telnet(rfc2217),tcp,127.0.0.1,%2\n"
                                 "  connector: serialdev,%3,9600n81,local\n"
                                 "  options:\n"
                                 "    chardelay: false\n")
                      .arg(i)
                      .arg(port)
                      .arg(lines[1 + i]);
        urls.append(QStringLiteral("rfc2217://127.0.0.1:%1").arg(port));
    }
    QFile yaml(temp.filePath("ser2net.yaml"));
    if (!yaml.open(QIODevice::WriteOnly) || yaml.write(config.toUtf8()) < 0)
        Fail("cannot write " + yaml.fileName());
    yaml.close();
    QProcess server;
    Children().push_back(&server);
    server.start(ser2net, {"-n", "-d", "-c", yaml.fileName()});
    for (int wait = 0;
         wait < 250 && !test::LoopbackListening(quint16(urls.last().section(':', -1).toUInt()));
         ++wait)
        QThread::msleep(20);

    const double loadFloorMs = LoadBytes(kDevices) / kBytesPerSecond * 1000.0;
    const qint64 directMs =
        Run(cli, {"load", "--port", lines[0], "-o", temp.filePath("direct.ini"), "--quiet"}, sims);
    const qint64 networkMs =
        Run(cli, {"load", "--port", urls[0], "-o", temp.filePath("network.ini"), "--quiet"}, sims);
    std::printf("load of %d devices at 2400 baud (line-rate floor %.0f ms):\n", kDevices,
                loadFloorMs);
    std::printf("  direct pseudo-terminal:   %lld ms\n", directMs);
    std::printf("  ser2net, RFC 2217:        %lld ms (ratio to direct %.3f)\n", networkMs,
                double(networkMs) / double(directMs));

    QStringList one{"send", file, "--quiet", "--port", urls[0]};
    QStringList four{"send", file, "--quiet"};
    for (const QString& url : urls)
        four << "--port" << url;
    const qint64 oneMs = Run(cli, one, sims);
    const qint64 fourMs = Run(cli, four, sims);
    std::printf("send of %d devices through ser2net, RFC 2217:\n", kDevices);
    std::printf("  one port:                 %lld ms\n", oneMs);
    std::printf("  %d ports side by side:     %lld ms (ratio to one %.3f)\n", kPorts, fourMs,
                double(fourMs) / double(oneMs));
    server.kill();
    server.waitForFinished(3000);
    for (auto& sim : sims) {
        sim->terminate();
        sim->waitForFinished(3000);
    }
    return 0;
}
