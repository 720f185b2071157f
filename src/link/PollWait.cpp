#include "PollWait.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <poll.h>

namespace qn520 {

qint64 MonotonicUs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int WaitReady(int fd, short events, qint64 deadlineUs, const SerialPort& port, short& revents) {
    for (;;) {
        if (port.stopRequested())
            return 0;
        const qint64 leftUs = deadlineUs - MonotonicUs();
        pollfd p{fd, events, 0};
        // Rounded up, so the wait never ends before its deadline; once it has passed, one look
        // without waiting.
        const qint64 sliceMs =
            leftUs <= 0 ? 0 : std::min<qint64>((leftUs + 999) / 1000, kStopLatencyMs);
        const int ready = ::poll(&p, 1, int(sliceMs));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 0) {
            revents = p.revents;
            return ready < 0 ? -1 : 1;
        }
        if (leftUs <= 0)
            return 0;
    }
}

} // namespace qn520
