#pragma once

#include "model/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <stop_token>

namespace qn520 {

// How long a read waits. A read returns when the requested count has arrived, when more than
// interByteMs pass between two bytes once the first has arrived, or after totalMs in all. A
// write that the line does not take gives up after totalMs too. A port on the network gives
// its connection connectMs.
struct ReadTimeouts {
    int interByteMs = 100;
    int totalMs = 15000;
    int connectMs = 5000;
};

// How soon a waiting read or write sees a stop request.
inline constexpr int kStopLatencyMs = 50;

struct ReadResult {
    QByteArray data;      // what arrived, possibly fewer bytes than asked for
    bool failed = false;  // the read itself failed (device gone, hung up, I/O error)
    bool stopped = false; // a stop was requested while it waited
};

// A byte channel to the controller. The transfers use only this, so they run the same over a
// real serial device and over a test port. A port is used by one thread at a time; the stop
// request may come from any thread.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Hands the bytes to the driver; the number written, or -1 when the write failed or
    // nothing could be written before a stop or the time-out.
    virtual qsizetype write(QByteArrayView bytes) = 0;
    // Waits for up to count bytes under the port's time-outs. A short read is not a failure.
    virtual ReadResult read(qsizetype count) = 0;
    // Discards pending output and pending input.
    virtual bool purge() = 0;
    // Releases the device. Further reads and writes fail; closing twice is harmless.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The address of a port on the network (tcp://HOST:PORT, rfc2217://HOST:PORT); empty for
    // a serial device. A port that wraps another passes the other's on.
    virtual QString networkAddress() const { return {}; }

    // A stop request on token ends the port's waits early (reads return with stopped set).
    void setStopToken(std::stop_token token) { stop_ = std::move(token); }
    bool stopRequested() const { return stop_.stop_requested(); }

protected:
    std::stop_token stop_;
};

// Opens a serial device of this system as the controller's line (2400 baud 8N1, no flow
// control), held for this program alone until it is closed: a device node such as
// /dev/ttyUSB0 on POSIX systems (PosixSerialPort), a COM port such as COM4 on Windows. On
// failure the message says what went wrong and what to do (OpenFailureMessage).
Result<std::unique_ptr<SerialPort>> OpenSerialDevice(const QString& device,
                                                     ReadTimeouts timeouts = {});

} // namespace qn520
