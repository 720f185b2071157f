// qn520-bench-window: the whole tool against the simulator paced at 2400 baud.
//  - start-up: from the start of the program until the main window is shown;
//  - a full load and a full send of 300 devices, each against the line-rate floor: the bytes
//    on the wire at 240 bytes a second, plus the 1000 ms pause of a send;
//  - the window's own CPU time (its GUI thread) during each of them;
//  - the resident memory after the full load.
// Run it offscreen (the default), on a display (QT_QPA_PLATFORM=xcb), and with the
// accessibility bridge that a screen reader talks to (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 on
// a D-Bus session with an accessibility bus): scripts/bench-window.sh runs all three.
// Usage: qn520-bench-window [path of qn520-sim]
#include "BenchMessages.h"
#include "BenchSite.h"
#include "app/QN520Main.h"
#include "ui/Messages.h"
#include "ui/Zone.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>

#include <sys/resource.h>

using namespace qn520;
using namespace qn520::bench;

namespace {

QElapsedTimer sinceStart;

long ResidentKiB() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// CPU time of the calling thread (the GUI thread), user and system, in milliseconds.
double ThreadCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

struct Run {
    qint64 ms;
    double cpuMs;
};

} // namespace

int main(int argc, char** argv) {
    sinceStart.start();
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    bench::StopAtMessageBoxes("qn520-bench-window");
    QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
    TQN520Frm frm;
    TZonesFrm zones(frm.zoneLampList(), &frm);
    frm.setZonesFrm(&zones);
    frm.show();
    while (!frm.windowHandle() || !frm.windowHandle()->isExposed())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 startupMs = sinceStart.elapsed();
    // The bridge joins the accessibility bus a moment after the start, once the bus has
    // answered: a run asked to be one with the bridge waits for it, and reports nothing
    // without it.
    const bool bridgeWanted = qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    QElapsedTimer bridgeWait;
    bridgeWait.start();
    while (bridgeWanted && !QAccessible::isActive() && bridgeWait.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    std::printf("platform %s, accessibility bridge %s (QAccessible::isActive() %s)\n",
                qPrintable(QGuiApplication::platformName()), QAccessible::isActive() ? "on" : "off",
                QAccessible::isActive() ? "true" : "false");
    std::fflush(stdout);
    if (bridgeWanted && !QAccessible::isActive()) {
        std::fprintf(stderr, "the accessibility bridge is not active: no figures with it\n");
        return 1;
    }

    QTemporaryDir dir;
    const QString simBinary = argc > 1
                                  ? QString::fromLocal8Bit(argv[1])
                                  : QApplication::applicationDirPath() + "/../tools/sim/qn520-sim";
    QProcess sim;
    const QString line = StartPacedSimulator(sim, simBinary, dir.filePath("site.ini"), FullSite());
    if (line.isEmpty())
        return 1;
    ComPortMap ports;
    ports.setOverride(1, line);
    frm.SetComPortMap(ports);
    // A gap of up to a second between bytes is waited out instead of ending the transfer: on
    // a shared machine the simulator or the tool is sometimes held up longer than the
    // controller's 100 ms, and the figures then include the hold-up.
    frm.SetLinkTiming(ReadTimeouts{1000, 15000}, kAfterGeneralBlockPauseMs);

    auto* status = frm.findChild<QStatusBar*>("StatusBar1");
    auto run = [&](void (TQN520Frm::*click)(), const char* expected) {
        QEventLoop loop;
        QObject::connect(&frm, &TQN520Frm::TransferFinished, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = ThreadCpuMs();
        (frm.*click)();
        loop.exec();
        const Run measured{timer.elapsed(), ThreadCpuMs() - cpuBefore};
        if (status->currentMessage() != QLatin1String(expected)) {
            std::fprintf(stderr, "unexpected end: %s\n", qPrintable(status->currentMessage()));
            sim.terminate();
            sim.waitForFinished(3000);
            std::exit(1);
        }
        return measured;
    };

    const Run load = run(&TQN520Frm::LoadBtnClick, "Version 1.2 Done Receiving Data");
    const long rssKiB = ResidentKiB();
    const Run send = run(&TQN520Frm::SendBtnClick, "Done Sending all Data");
    sim.terminate();
    sim.waitForFinished(3000);

    const double loadFloor = LoadBytes(kLastSlot) / kBytesPerSecond * 1000.0;
    const double sendFloor =
        SendBytes(kLastSlot) / kBytesPerSecond * 1000.0 + kAfterGeneralBlockPauseMs;
    std::printf("accessibility bridge after the transfers: %s\n",
                QAccessible::isActive() ? "on" : "off");
    if (bridgeWanted && !QAccessible::isActive()) {
        std::fprintf(stderr, "the accessibility bridge went off during the transfers: no "
                             "figures with it\n");
        return 1;
    }
    std::printf("start-up until the window is shown: %lld ms\n", startupMs);
    std::printf("full load, 300 devices: %lld ms; line-rate floor %.0f ms (%d bytes); ratio %.3f; "
                "window CPU %.0f ms\n",
                load.ms, loadFloor, LoadBytes(kLastSlot), load.ms / loadFloor, load.cpuMs);
    std::printf("full send, 300 devices: %lld ms; line-rate floor %.0f ms (%d bytes + 1000 ms "
                "pause); ratio %.3f; window CPU %.0f ms\n",
                send.ms, sendFloor, SendBytes(kLastSlot), send.ms / sendFloor, send.cpuMs);
    std::printf("resident memory after the full load: %ld KiB\n", rssKiB);
    return 0;
}
