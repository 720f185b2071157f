#pragma once

#include "SerialPort.h"

#include <QtGlobal>

#include <functional>

namespace qn520 {

// Microseconds on the monotonic clock (CLOCK_MONOTONIC on POSIX systems).
qint64 MonotonicUs();

// Calls look(sliceMs) with slices of at most kStopLatencyMs until it returns non-zero (its
// result is returned), the deadline deadlineUs has passed or the port's stop is requested
// (0). Once the deadline has passed, look gets one last call with a slice of 0.
int WaitInSlices(qint64 deadlineUs, const SerialPort& port, const std::function<int(int)>& look);

// Waits until the file descriptor fd (POSIX systems) is ready for events, up to deadlineUs on the
// monotonic clock, looking at the port's stop request every kStopLatencyMs. 1 ready (revents set),
// 0 time-out or stop, -1 poll failed.
//
// A time-out is a silence on the line, not a delay in our scheduling: when the clock says the
// deadline has passed, fd is still polled once without waiting, so that bytes which arrived
// while this thread was not running are taken rather than declared missing.
int WaitReady(int fd, short events, qint64 deadlineUs, const SerialPort& port, short& revents);

} // namespace qn520
