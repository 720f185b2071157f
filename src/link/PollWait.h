#pragma once

#include "SerialPort.h"

#include <QtGlobal>

namespace qn520 {

// Microseconds on CLOCK_MONOTONIC.
qint64 MonotonicUs();

// Waits until fd is ready for events, up to deadlineUs on the monotonic clock, looking at the
// port's stop request every kStopLatencyMs. 1 ready (revents set), 0 time-out or stop, -1 poll
// failed.
//
// A time-out is a silence on the line, not a delay in our scheduling: when the clock says the
// deadline has passed, fd is still polled once without waiting, so that bytes which arrived
// while this thread was not running are taken rather than declared missing.
int WaitReady(int fd, short events, qint64 deadlineUs, const SerialPort& port, short& revents);

} // namespace qn520
