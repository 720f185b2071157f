/*
 * Waits on a file descriptor by giving WaitInSlices a look that polls for one slice.
 */
#include "PollWait.h"

#include <cerrno>
#include <poll.h>

namespace qn520 {

int WaitReady(int fd, short events, qint64 deadlineUs, const SerialPort& port, short& revents) {
    return WaitInSlices(deadlineUs, port, [&](int sliceMs) {
        for (;;) {
            pollfd p{fd, events, 0};
            const int ready = ::poll(&p, 1, sliceMs);
            // A signal is no failure: passed on, the -1 would end the whole wait.
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready != 0)
                revents = p.revents;
            return ready < 0 ? -1 : ready;
        }
    });
}

} // namespace qn520
