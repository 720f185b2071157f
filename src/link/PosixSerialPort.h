#pragma once

#include "SerialPort.h"

#include <QString>

#include <memory>

namespace qn520 {

class PosixSerialPort;

// The result of opening a device: the port, or the message that says why it could not be
// opened and what the technician can do about it.
struct PortOpenResult {
    std::unique_ptr<PosixSerialPort> port;
    QString error;     // empty when port is set
    int errorCode = 0; // the errno of the failure
};

// A serial device under POSIX termios, set up for the controller: raw binary bytes, 2400
// baud, 8 data bits, no parity, one stop bit, receiver on, modem lines ignored for opening.
// DTR, RTS and hardware flow control stay as the driver had them.
//
// The device is held exclusively while open: TIOCEXCL keeps other users out, and an advisory
// flock keeps out a second opener that TIOCEXCL does not stop (root). Both end at close().
class PosixSerialPort final : public SerialPort {
public:
    // Opens without waiting for carrier, configures and empties both queues. On failure the
    // error carries "Cannot open serial port: Error <errno> <system text>" and hint lines.
    static PortOpenResult Open(const QString& device, ReadTimeouts timeouts = {});

    ~PosixSerialPort() override;
    PosixSerialPort(const PosixSerialPort&) = delete;
    PosixSerialPort& operator=(const PosixSerialPort&) = delete;

    qsizetype write(QByteArrayView bytes) override;
    // Times the read on CLOCK_MONOTONIC. A hang-up or an I/O error ends it at once with what
    // has arrived and failed set.
    ReadResult read(qsizetype count) override;
    bool purge() override;
    // Waits for pending output only as long as the line needs to send it, then releases the
    // device, its exclusive use and its lock.
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }

    const QString& device() const { return device_; }
    const ReadTimeouts& timeouts() const { return timeouts_; }

private:
    PosixSerialPort(int fd, QString device, ReadTimeouts timeouts);

    int fd_ = -1;
    QString device_;
    ReadTimeouts timeouts_;
};

} // namespace qn520
