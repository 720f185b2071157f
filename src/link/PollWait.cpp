#include "PollWait.h"

#include <algorithm>
#include <chrono>

namespace qn520 {

qint64 MonotonicUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int WaitInSlices(qint64 deadlineUs, const SerialPort& port, const std::function<int(int)>& look) {
    for (;;) {
        if (port.stopRequested())
            return 0;
        const qint64 leftUs = deadlineUs - MonotonicUs();
        // Rounded up, so the wait never ends before its deadline; once it has passed, one look
        // without waiting.
        const qint64 sliceMs =
            leftUs <= 0 ? 0 : std::min<qint64>((leftUs + 999) / 1000, kStopLatencyMs);
        if (const int ready = look(int(sliceMs)); ready != 0)
            return ready;
        if (leftUs <= 0)
            return 0;
    }
}

} // namespace qn520
