// qn520-bench-backup: one qn520-cli backup of N controllers side by side, each a simulator
// paced at 2400 baud holding 300 devices, into a new book: its time against the line's floor
// and against the same loads without the book (a verify), every version recorded and git fsck
// clean.
// Usage: qn520-bench-backup [N ...] (default 1 64 256)
#include "BenchSite.h"

#include "PacedSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace qn520;
using namespace qn520::bench;

namespace {

[[noreturn]] void Fail(const QString& why) {
    std::fprintf(stderr, "qn520-bench-backup: %s\n", qPrintable(why));
    std::exit(1);
}

QString Git(const QString& book, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess git;
    git.start("git", QStringList{"-C", book} + arguments);
    if (!git.waitForFinished(600000))
        Fail("git did not end");
    if (exitCode)
        *exitCode = git.exitCode();
    return QString::fromLocal8Bit(git.readAllStandardOutput() + git.readAllStandardError());
}

// The wall time of one run of qn520-cli, which must succeed.
qint64 Run(const QString& cli, const QStringList& arguments) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(cli, arguments);
    if (!process.waitForFinished(900000) || process.exitCode() != 0)
        Fail("qn520-cli " + arguments.constFirst() +
             " failed: " + QString::fromLocal8Bit(process.readAllStandardError()));
    return timer.elapsed();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty())
        counts = {1, 64, 256};
    const QString dir = QCoreApplication::applicationDirPath();
    const QString cli = dir + "/../src/cli/qn520-cli";
    const QString simBinary = dir + "/../tools/sim/qn520-sim";

    QTemporaryDir temp;
    const QString site = temp.filePath("site.ini");
    const Configuration full = FullSite();
    if (!SaveConfiguration(site, full.settings, full.zones, full.devices,
                           TimeNotation::FromSystem()))
        Fail("cannot write " + site);
    std::vector<std::unique_ptr<PacedSim>> sims;
    for (int i = 0; i < *std::max_element(counts.begin(), counts.end()); ++i) {
        sims.push_back(std::make_unique<PacedSim>(simBinary, QStringList{"--config", site}));
        if (sims.back()->path.isEmpty())
            Fail(sims.back()->error);
    }

    const double floorMs = LoadBytes(kLastSlot) / kBytesPerSecond * 1000.0;
    std::printf("backup of N controllers of 300 devices at 2400 baud into a new book; line-rate "
                "floor %.0f ms (%d bytes)\n",
                floorMs, LoadBytes(kLastSlot));
    // Each count: the loads alone (a verify of the site against the controllers, which
    // writes nothing), then the backup into a new book.
    for (const int count : counts) {
        QStringList ports;
        for (int i = 0; i < count; ++i)
            ports << "--port" << sims[std::size_t(i)]->path;
        const qint64 loadsMs = Run(cli, QStringList{"verify", site, "--quiet"} + ports);
        const QString book = temp.filePath(QStringLiteral("book-%1").arg(count));
        QStringList arguments{"backup", "--book", book, "--quiet"};
        for (int i = 0; i < count; ++i)
            arguments << "--name" << QStringLiteral("controller-%1").arg(i + 1) << ports[2 * i]
                      << ports[2 * i + 1];
        const qint64 ms = Run(cli, arguments);
        const int versions = Git(book, {"rev-list", "--count", "HEAD"}).trimmed().toInt();
        int fsck = -1;
        const QString fsckText = Git(book, {"fsck", "--full", "--strict"}, &fsck);
        std::printf("  %3d side by side: loads alone %lld ms, ratio %.3f; backup %lld ms, ratio "
                    "%.3f; %d versions recorded; git fsck %s\n",
                    count, loadsMs, double(loadsMs) / floorMs, ms, double(ms) / floorMs, versions,
                    fsck == 0 && !fsckText.contains("error") ? "clean"
                                                             : qPrintable("FAILED: " + fsckText));
        std::fflush(stdout);
        if (versions != count || fsck != 0)
            return 1;
    }
    return 0;
}
