// qn520-bench-book: the site book.
//  - recording a new version of a 300-device controller (its file written, committed, the
//    index written), each version differing from the last in one text;
//  - the history of a controller with 1,000 versions;
//  - the compare of two versions (both read from the repository and compared), in the
//    library, and as the whole `qn520-cli diff FILE@HEAD~1 FILE` program when its path is
//    given.
// Usage: qn520-bench-book [--versions N] [path of qn520-cli]
#include "BenchSite.h"
#include "BenchTiming.h"
#include "book/SiteBook.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace qn520;
using namespace qn520::bench;

namespace {

constexpr int kDefaultVersions = 1000;

Configuration Numbered(const Configuration& site, int n) {
    Configuration changed = site;
    StoreField(changed.devices[1 + n % 300].text, QByteArray("Version ") + QByteArray::number(n));
    return changed;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    int versions = kDefaultVersions;
    if (arguments.size() > 2 && arguments.at(1) == QStringLiteral("--versions")) {
        versions = std::max(2, arguments.at(2).toInt());
        arguments.remove(1, 2);
    }
    QTemporaryDir dir;
    Result<SiteBook> book = SiteBook::Open(dir.filePath("book"));
    if (!book) {
        std::fprintf(stderr, "%s\n", qPrintable(book.message()));
        return 1;
    }
    const Configuration site = FullSite();
    int n = 0;
    bool failed = false;
    // The program's own processor time beside the wall time: on a busy machine the wall time
    // of a recording is mostly waiting for the disk's flushes and for a processor.
    auto cpuMs = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    };
    const double cpuBefore = cpuMs();
    const auto [recordMin, recordMedian] = Time(
        versions, [] {},
        [&] {
            const Result<Recorded> recorded = book->Record("site", Numbered(site, ++n), "Bench");
            failed = failed || !recorded || !recorded->recorded;
        });
    if (failed) {
        std::fprintf(stderr, "a recording failed\n");
        return 1;
    }
    std::printf("record a 300-device version: min %.2f ms, median %.2f ms, processor %.2f ms "
                "each (%d versions)\n",
                recordMin, recordMedian, (cpuMs() - cpuBefore) / versions, versions);

    qsizetype listed = 0;
    const auto [historyMin, historyMedian] = Time(
        20, [] {},
        [&] {
            const auto history = book->History("site");
            listed = history ? history->size() : -1;
        });
    std::printf("history of %lld versions: min %.2f ms, median %.2f ms\n",
                static_cast<long long>(listed), historyMin, historyMedian);

    const QString file = book->FilePath("site");
    qsizetype differences = 0;
    const auto [diffMin, diffMedian] = Time(
        50, [] {},
        [&] {
            const auto older = ReadConfigurationVersion(file + QStringLiteral("@HEAD~1"));
            const auto newer = ReadConfigurationVersion(file + QStringLiteral("@HEAD"));
            differences = older && newer ? CompareConfigurations(*older, *newer).size() : -1;
        });
    std::printf("compare of two versions (%lld differences): min %.2f ms, median %.2f ms\n",
                static_cast<long long>(differences), diffMin, diffMedian);

    if (arguments.size() > 1) {
        int exitCode = -1;
        const auto [cliMin, cliMedian] = Time(
            20, [] {},
            [&] {
                QProcess cli;
                cli.start(arguments.at(1),
                          {QStringLiteral("diff"), file + QStringLiteral("@HEAD~1"), file});
                cli.waitForFinished();
                exitCode = cli.exitCode();
            });
        std::printf("qn520-cli diff FILE@HEAD~1 FILE (exit %d): min %.2f ms, median %.2f ms\n",
                    exitCode, cliMin, cliMedian);
    }
    return 0;
}
