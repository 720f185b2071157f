#pragma once

#include "SerialPort.h"
#include "WindowsPortClaim.h"
#include "model/Result.h"

#include <QString>

#include <memory>
#include <windows.h>

namespace qn520 {

// A Windows serial port (COM1 ... COM256, opened as \\.\COMn), set up as the controller's line
// (MakeControllerLine): 2400 baud 8N1, no flow control.
//
// The port is opened for exclusive use and without overlapped I/O, under the tool's own claim
// on it (PortClaim): a port that another program of the tool holds is refused before it is
// opened, naming that program, also where the driver would let a second opener in. Every read and
// write waits in the driver for at most kStopLatencyMs at a time (the COMMTIMEOUTS are set for each
// slice), so the port's own clock decides the gap between bytes and the total time, and a stop
// request is seen between two slices.
class WindowsSerialPort final : public SerialPort {
public:
    // Opens the port, configures it and empties both queues. Every step is checked: on failure
    // the port is closed again and the failure carries the system's error code and the message
    // for the user ("Cannot open serial port: Error <code> <system text>" and what to do, or
    // "Cannot set up serial port ..." when the driver refuses the line settings). device is a
    // COM port's name ("COM4") or its path ("\\.\COM4").
    static Result<std::unique_ptr<WindowsSerialPort>> Open(const QString& device,
                                                           ReadTimeouts timeouts = {});

    ~WindowsSerialPort() override;
    WindowsSerialPort(const WindowsSerialPort&) = delete;
    WindowsSerialPort& operator=(const WindowsSerialPort&) = delete;

    qsizetype write(QByteArrayView bytes) override;
    // A line error (framing, overrun) is cleared and the read goes on; a failing driver (the
    // adapter pulled out) ends it at once with what has arrived and failed set.
    ReadResult read(qsizetype count) override;
    bool purge() override;
    // Lets pending output go for as long as the line needs to send it (at most a second, and
    // not at all after a stop request), discards whatever is still queued, gives the port back
    // the settings and time-outs it had before the open, and releases it.
    void close() override;
    bool isOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

    const QString& device() const { return device_; }
    const ReadTimeouts& timeouts() const { return timeouts_; }

private:
    WindowsSerialPort(HANDLE handle, QString device, ReadTimeouts timeouts, DCB saved,
                      COMMTIMEOUTS savedTimeouts, PortClaim claim);

    // Sets the driver's time-outs for the next ReadFile or WriteFile, when they differ.
    bool SetSlice(COMMTIMEOUTS slice);
    // One ReadFile of up to count bytes that waits up to waitMs for the first (0: returns at
    // once); the bytes read, or -1 when the driver failed.
    qint64 ReadSome(char* into, qsizetype count, qint64 waitMs);
    // Clears a line error so that the driver goes on; the bytes still queued for output.
    DWORD ClearErrors();

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    QString device_;
    ReadTimeouts timeouts_;
    DCB saved_;                  // the port's settings before the open, put back by close()
    COMMTIMEOUTS savedTimeouts_; // and its time-outs
    COMMTIMEOUTS current_{};     // what the driver has now
    PortClaim claim_;            // held from before the open to the close
};

} // namespace qn520
