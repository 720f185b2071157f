// qn520-bench-compare: "Compare with QN520".
//  - the comparison of two full 300-slot configurations: equal (what a verify finds after a
//    good send), every slot's text different, and every shown field of every slot different;
//    the median and the slowest of 200 runs each;
//  - a whole compare through the window against the simulator paced at 2400 baud that holds
//    the same 300 devices, from the click until the dialog is shown, against the line-rate
//    floor of its load.
// Usage: qn520-bench-compare [--no-line] [path of qn520-sim]
#include "BenchMessages.h"
#include "BenchSite.h"
#include "app/QN520Main.h"
#include "model/ConfigCompare.h"
#include "ui/CompareDialog.h"
#include "ui/DevicePage.h"
#include "ui/Zone.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qn520;
using namespace qn520::bench;

namespace {

constexpr int kRuns = 200;

// Times the comparison of site with a copy changed by change; prints the median and the
// slowest run and returns false when the number of differences is not the one expected.
bool TimeComparison(const char* what, const Configuration& site,
                    const std::function<void(Configuration&)>& change, qsizetype expected) {
    Configuration other = site;
    change(other);
    std::vector<qint64> ns;
    qsizetype found = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        found = CompareConfigurations(site, other).size();
        ns.push_back(timer.nsecsElapsed());
    }
    std::sort(ns.begin(), ns.end());
    std::printf("compare, 300 slots, %s: %lld differences; median %.1f us, slowest %.1f us\n", what,
                static_cast<long long>(found), double(ns[ns.size() / 2]) / 1e3,
                double(ns.back()) / 1e3);
    if (found != expected) {
        std::fprintf(stderr, "expected %lld differences\n", static_cast<long long>(expected));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    bench::StopAtMessageBoxes("qn520-bench-compare");
    QStringList arguments = QApplication::arguments().mid(1);
    const bool line = !arguments.removeAll(QStringLiteral("--no-line"));

    const Configuration site = FullSite();
    auto everySlot = [](const std::function<void(DeviceSlot&)>& change) {
        return [change](Configuration& c) {
            for (int i = 1; i <= kLastSlot; ++i)
                change(c.devices[i]);
        };
    };
    // Each slot: ID, type, active, egress, priority, dome ID, dome light, sound, six relays,
    // its zone lamp bit and the next one, capcode, text.
    constexpr int kFieldsPerSlot = 18;
    const bool compared =
        TimeComparison(
            "equal", site, [](Configuration&) {}, 0) &&
        TimeComparison("every text different", site,
                       everySlot([](DeviceSlot& s) { StoreField(s.text, "Changed"); }),
                       kLastSlot) &&
        TimeComparison("every field different", site, everySlot([](DeviceSlot& s) {
                           s.deviceId += 1;
                           s.deviceFlags =
                               kTypeMomentary | kFlagEgress | kFlagEmergency | kFlagDomeEnabled;
                           s.domeId += 1;
                           s.outputFlags = std::uint16_t(s.outputFlags ^ 0x7F);
                           s.zoneMask = std::uint16_t(s.zoneMask << 1);
                           StoreField(s.capcode, "1");
                           StoreField(s.text, "Changed");
                       }),
                       kLastSlot * kFieldsPerSlot);
    if (!compared)
        return 1;
    if (!line)
        return 0;

    TQN520Frm frm;
    TZonesFrm zones(frm.zoneLampList(), &frm);
    frm.setZonesFrm(&zones);
    frm.show();
    // The tool holds the site (its General page values are the site's already); the page shows
    // what is now in the table.
    frm.deviceTable() = site.devices;
    frm.zoneLampList() = site.zones;
    frm.devicePage().setPageLoaded(false);
    frm.devicePage().RefillZoneLst();
    frm.devicePage().DevIdxTxtChange();

    QTemporaryDir dir;
    const QString simBinary = !arguments.isEmpty()
                                  ? arguments.constFirst()
                                  : QApplication::applicationDirPath() + "/../tools/sim/qn520-sim";
    QProcess sim;
    const QString path = StartPacedSimulator(sim, simBinary, dir.filePath("site.ini"), site);
    if (path.isEmpty())
        return 1;
    ComPortMap ports;
    ports.setOverride(1, path);
    frm.SetComPortMap(ports);

    QEventLoop loop;
    QObject::connect(&frm, &TQN520Frm::TransferFinished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    frm.CompareBtnClick();
    loop.exec();
    const qint64 compareMs = timer.elapsed();
    sim.terminate();
    sim.waitForFinished(3000);

    const QString status = frm.findChild<QStatusBar*>("StatusBar1")->currentMessage();
    auto* dialog = frm.findChild<TCompareFrm*>("CompareFrm");
    if (status != CompareStatusText(0) || !dialog || !dialog->isVisible()) {
        std::fprintf(stderr, "unexpected end: %s\n", qPrintable(status));
        if (auto* grid = dialog ? dialog->findChild<QTableWidget*>("DiffGrid") : nullptr)
            for (int row = 0; row < grid->rowCount(); ++row)
                std::fprintf(stderr, "  %s: %s / %s\n", qPrintable(grid->item(row, 0)->text()),
                             qPrintable(grid->item(row, 1)->text()),
                             qPrintable(grid->item(row, 2)->text()));
        return 1;
    }
    const double floorMs = LoadBytes(kLastSlot) / kBytesPerSecond * 1000.0;
    std::printf("full compare, 300 devices, until the dialog is shown: %lld ms; line-rate floor "
                "%.0f ms (%d bytes); ratio %.3f\n",
                compareMs, floorMs, LoadBytes(kLastSlot), compareMs / floorMs);
    return 0;
}
