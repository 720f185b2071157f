#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace qn520 {

// How long a read waits. A read returns when the requested count has arrived, when more than
// interByteMs pass between two bytes once the first has arrived, or after totalMs in all.
struct ReadTimeouts {
    int interByteMs = 100;
    int totalMs = 15000;
};

struct ReadResult {
    QByteArray data;     // what arrived, possibly fewer bytes than asked for
    bool failed = false; // the read itself failed (device gone, hung up, I/O error)
};

// A byte channel to the controller. The transfers use only this, so they run the same over a
// real serial device and over a test port. A port is used by one thread at a time.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Hands the bytes to the driver; the number written, or -1 when the write failed.
    virtual qsizetype write(QByteArrayView bytes) = 0;
    // Waits for up to count bytes under the port's time-outs. A short read is not a failure.
    virtual ReadResult read(qsizetype count) = 0;
    // Discards pending output and pending input.
    virtual bool purge() = 0;
    // Releases the device. Further reads and writes fail; closing twice is harmless.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

} // namespace qn520
