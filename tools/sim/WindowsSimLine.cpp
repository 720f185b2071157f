// The simulator's stop and lines on Windows. There are no pseudo-terminals here and the
// simulator drives no COM port: it serves the controller on a TCP port (--listen). Ctrl+C,
// Ctrl+Break and closing the console ask the simulator to stop, as the signals do on POSIX
// systems.
#include "SimLine.h"

#include <algorithm>
#include <atomic>

// windows.h before mmsystem.h, which needs its types.
#include <windows.h>

#include <mmsystem.h>

namespace qn520::sim {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
// The longest one sleep lasts before it looks at the stop flag again.
constexpr std::int64_t kStopCheckNs = 20 * kNsPerMs;

std::atomic<bool> stopFlag = false;
HANDLE stopEvent = nullptr;
HANDLE sleepTimer = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD) {
    stopFlag = true;
    if (stopEvent)
        SetEvent(stopEvent);
    return TRUE;
}

[[noreturn]] void NoLine(const QString& what) {
    throw LineError((what + QStringLiteral(" is not served on Windows; serve a TCP port with "
                                           "--listen 127.0.0.1:PORT and give the tool "
                                           "tcp://127.0.0.1:PORT"))
                        .toStdString());
}

} // namespace

bool ServesLocalLines() {
    return false;
}

void InstallStopSignals() {
    if (!stopEvent)
        stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!sleepTimer)
        sleepTimer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
    // The system's timers to the millisecond, so that a paced line keeps to its byte times.
    timeBeginPeriod(1);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StopRequested() {
    return stopFlag;
}

void RequestStop() {
    OnConsoleEvent(CTRL_C_EVENT);
}

void SleepUntil(std::int64_t deadlineNs) {
    // The stop event ends the wait at once.
    while (!StopRequested()) {
        const std::int64_t now = NowNs();
        if (deadlineNs != kNoDeadline && now >= deadlineNs)
            break;
        const std::int64_t ns =
            deadlineNs == kNoDeadline ? kStopCheckNs : std::min(deadlineNs - now, kStopCheckNs);
        LARGE_INTEGER due;
        due.QuadPart = -std::max<std::int64_t>(1, ns / 100); // relative, in 100 ns
        if (!sleepTimer || !SetWaitableTimer(sleepTimer, &due, 0, nullptr, nullptr, FALSE)) {
            Sleep(DWORD((ns + kNsPerMs - 1) / kNsPerMs));
            continue;
        }
        const HANDLE handles[] = {sleepTimer, stopEvent};
        WaitForMultipleObjects(stopEvent ? 2 : 1, handles, FALSE, INFINITE);
    }
}

std::unique_ptr<SimLine> SimLine::OpenPty() {
    NoLine(QStringLiteral("A pseudo-terminal"));
}

std::unique_ptr<SimLine> SimLine::OpenDevice(const QString& path) {
    NoLine(QStringLiteral("The serial device ") + path);
}

} // namespace qn520::sim
