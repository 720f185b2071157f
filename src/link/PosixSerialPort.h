#pragma once

#include "SerialPort.h"
#include "model/Result.h"

#include <QString>

#include <memory>
#include <termios.h>

namespace qn520 {

// A serial device under POSIX termios, set up as the controller's line (MakeControllerLine):
// raw bytes at 2400 baud 8N1, no flow control, modem lines ignored.
//
// The device is held exclusively while open: TIOCEXCL keeps other users out, and an advisory
// flock keeps out a second opener that TIOCEXCL does not stop (root). Both end at close().
// Reads and writes wait on poll(), never in the driver, so a time-out or a stop request always
// ends them.
class PosixSerialPort final : public SerialPort {
public:
    // Opens without waiting for carrier, configures and empties both queues. Every step is
    // checked: on failure the port is closed again and the failure carries the errno and the
    // message for the user ("Cannot open serial port: Error <errno> <system text>" and hint
    // lines, or "Cannot set up serial port ..." when the driver refuses the line settings).
    static Result<std::unique_ptr<PosixSerialPort>> Open(const QString& device,
                                                         ReadTimeouts timeouts = {});

    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    qsizetype write(QByteArrayView bytes) override;
    // Times the read on CLOCK_MONOTONIC. A hang-up or an I/O error ends it at once with what
    // has arrived and failed set.
    ReadResult read(qsizetype count) override;
    bool purge() override;
    // Lets pending output go for as long as the line needs to send it (at most a second, and
    // not at all after a stop request), discards whatever is still queued, and releases the
    // device, its exclusive use and its lock without waiting in the driver. The device gets
    // back the line settings it had before the open.
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }

    const QString& device() const { return device_; }
    const ReadTimeouts& timeouts() const { return timeouts_; }

private:
    PosixSerialPort(int fd, QString device, ReadTimeouts timeouts, termios saved);

    int fd_ = -1;
    QString device_;
    ReadTimeouts timeouts_;
    termios saved_; // the device's settings before the open, put back by close()
};

} // namespace qn520
