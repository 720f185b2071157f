#include "Interrupt.h"

#include <atomic>
#include <windows.h>

namespace qn520::cli {
namespace {

// The console's handler runs on a thread of its own, which the system starts for each event,
// so it can request the stop itself.
std::atomic<std::stop_source*> gSource = nullptr;
std::atomic<int> gInterrupts = 0;

// What the system leaves a program after its console was closed (5 s), less a margin: enough
// for a transfer to stop and put the port back before the program ends.
constexpr DWORD kCloseGraceMs = 4500;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    std::stop_source* source = gSource;
    if (!source)
        return FALSE;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // The second one is the system's: it ends the program at once.
        if (gInterrupts.fetch_add(1) > 0)
            return FALSE;
        source->request_stop();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // The program ends when this returns: it is given the time to stop cleanly, and ends
        // sooner when it is done.
        source->request_stop();
        Sleep(kCloseGraceMs);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

struct InterruptWatch::State {};

InterruptWatch::InterruptWatch() : state_(std::make_unique<State>()) {
    gInterrupts = 0;
    gSource = &source_;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch() {
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    gSource = nullptr;
}

} // namespace qn520::cli
