// qn520-bench-scan: the station scan over one port with the real wait per station: a silent
// port, and a port whose controller (the simulator paced at 2400 baud) answers as station 1,
// 8 or 15. A silent port should take at most 4 s; a port with a controller, the time to its
// answer plus one wait for each station after it.
// Usage: qn520-bench-scan [rounds] [path of qn520-sim]
#include "link/StationScan.h"

#include "PacedSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qn520;

namespace {

[[noreturn]] void Fail(const QString& why) {
    std::fprintf(stderr, "qn520-bench-scan: %s\n", qPrintable(why));
    std::exit(1);
}

// Notes when the answer came.
class AnswerClock : public ScanObserver {
public:
    explicit AnswerClock(const QElapsedTimer& timer) : timer_(timer) {}
    void answered(const StationAnswer&) override { answerMs = timer_.nsecsElapsed() / 1e6; }
    double answerMs = -1;

private:
    const QElapsedTimer& timer_;
};

struct Run {
    double totalMs = 0;
    double answerMs = -1;
};

Run ScanOnce(const QString& device) {
    const ScanPort port{1, device, QString(), false};
    ComPortMap map(QStringList{device});
    QElapsedTimer timer;
    AnswerClock clock(timer);
    timer.start();
    const ScanOutcome outcome = ScanStations({port}, map, {}, clock);
    const Run run{timer.nsecsElapsed() / 1e6, clock.answerMs};
    if (!outcome.failures.isEmpty())
        Fail(outcome.failures.constFirst().message);
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString simBinary =
        argc > 2 ? QString::fromLocal8Bit(argv[2])
                 : QCoreApplication::applicationDirPath() + "/../tools/sim/qn520-sim";
    std::printf("Station scan of one port, wait %d ms per station, %d rounds (medians; max)\n",
                kStationWaitMs, rounds);

    {
        PacedSim silent(simBinary, {"--silent"});
        if (silent.path.isEmpty())
            Fail(silent.error);
        std::vector<double> totals;
        for (int r = 0; r < rounds; ++r)
            totals.push_back(ScanOnce(silent.path).totalMs);
        std::printf("silent port:          %7.0f ms (max %.0f); limit 4000 ms; floor %d ms\n",
                    Median(totals), *std::max_element(totals.begin(), totals.end()),
                    15 * kStationWaitMs);
    }
    for (int station : {1, 8, 15}) {
        PacedSim sim(simBinary, {"--station", QString::number(station)});
        if (sim.path.isEmpty())
            Fail(sim.error);
        std::vector<double> totals, answers, overs;
        for (int r = 0; r < rounds; ++r) {
            const Run run = ScanOnce(sim.path);
            if (run.answerMs < 0)
                Fail(QStringLiteral("station %1 did not answer").arg(station));
            totals.push_back(run.totalMs);
            answers.push_back(run.answerMs);
            // Beyond the answer and one full wait for each station after it.
            overs.push_back(run.totalMs - run.answerMs - (15 - station) * kStationWaitMs);
        }
        std::printf("controller station %2d: %7.0f ms (max %.0f); answer at %.0f ms; "
                    "answer + %d waits + %.0f ms\n",
                    station, Median(totals), *std::max_element(totals.begin(), totals.end()),
                    Median(answers), 15 - station, Median(overs));
    }
    return 0;
}
