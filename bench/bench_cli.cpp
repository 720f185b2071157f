// qn520-bench-cli: qn520-cli sending one file of 300 devices to one simulator paced at 2400
// baud, then to four such simulators side by side. Side by side, each line sets its own pace:
// the four together should take hardly longer than one.
// Usage: qn520-bench-cli [rounds] [path of qn520-cli] [path of qn520-sim]
#include "config/ConfigFile.h"
#include "link/Protocol.h"
#include "model/Configuration.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace qn520;

namespace {

constexpr int kPorts = 4;
constexpr double kBytesPerSecond = double(kBaudRate) / kBitsPerCharacter;

// Bytes on the wire of a send with `records` device records.
int SendBytes(int records) {
    return 1 + kHandshakeReplySize + int(kSendCommand.size()) + 1 + kGeneralSendBlockSize + 1 +
           records * (kRecordSize + 1) + kRecordSize;
}

[[noreturn]] void Fail(const QString& why) {
    std::fprintf(stderr, "qn520-bench-cli: %s\n", qPrintable(why));
    std::exit(1);
}

// A paced simulator on a pseudo-terminal of its own.
struct Sim {
    explicit Sim(const QString& binary) {
        process.start(binary, {"--paced"});
        if (!process.waitForReadyRead(5000))
            Fail("the simulator did not start: " + binary);
        const QByteArray line = process.readLine().trimmed();
        const QByteArray prefix = "qn520-sim: listening on ";
        if (!line.startsWith(prefix))
            Fail("the simulator said: " + QString::fromLocal8Bit(line));
        path = QString::fromLocal8Bit(line.mid(prefix.size()));
    }
    ~Sim() {
        process.terminate();
        process.waitForFinished(3000);
    }
    QProcess process;
    QString path;
};

// The wall time of one run of qn520-cli, which must succeed.
qint64 Send(const QString& cli, const QString& file, const std::vector<std::unique_ptr<Sim>>& sims,
            int count) {
    QStringList arguments{"send", file, "--quiet"};
    for (int i = 0; i < count; ++i)
        arguments << "--port" << sims[std::size_t(i)]->path;
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(cli, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0)
        Fail("qn520-cli failed: " + QString::fromLocal8Bit(process.readAllStandardError()));
    return timer.elapsed();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString cli = argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir + "/../src/cli/qn520-cli";
    const QString simBinary =
        argc > 3 ? QString::fromLocal8Bit(argv[3]) : dir + "/../tools/sim/qn520-sim";

    // A site of 300 devices.
    QTemporaryDir temp;
    Configuration site = Configuration::Blank();
    for (int i = 1; i <= kLastSlot; ++i) {
        site.devices[i].deviceId = 65536 + i;
        site.devices[i].deviceFlags = kTypeLatching | kFlagActive;
        site.devices[i].zoneMask = std::uint16_t(1u << (i % kZoneLampCount));
        StoreField(site.devices[i].text, "Room " + QByteArray::number(i) + " Bed A");
        StoreField(site.devices[i].capcode, QByteArray::number(1000000 + i));
    }
    const QString file = temp.filePath("site.ini");
    if (!SaveConfiguration(file, site.settings, site.zones, site.devices,
                           TimeNotation::FromSystem()))
        Fail("cannot write " + file);

    std::vector<std::unique_ptr<Sim>> sims;
    for (int i = 0; i < kPorts; ++i)
        sims.push_back(std::make_unique<Sim>(simBinary));

    // Rounds alternate one port and four, so that a change in the machine's load falls on both.
    std::vector<qint64> one, four;
    for (int round = 0; round < rounds; ++round) {
        one.push_back(Send(cli, file, sims, 1));
        four.push_back(Send(cli, file, sims, kPorts));
    }
    std::sort(one.begin(), one.end());
    std::sort(four.begin(), four.end());
    const qint64 oneMs = one[one.size() / 2], fourMs = four[four.size() / 2];
    const double floorMs =
        SendBytes(kLastSlot) / kBytesPerSecond * 1000.0 + kAfterGeneralBlockPauseMs;
    std::printf("send of 300 devices at 2400 baud, median of %d round%s:\n", rounds,
                rounds == 1 ? "" : "s");
    std::printf("  one port:                 %lld ms (line-rate floor %.0f ms; ratio %.3f)\n",
                oneMs, floorMs, oneMs / floorMs);
    std::printf("  %d ports side by side:     %lld ms (%.1f%% longer than one port)\n", kPorts,
                fourMs, (double(fourMs) / double(oneMs) - 1.0) * 100.0);
    return 0;
}
