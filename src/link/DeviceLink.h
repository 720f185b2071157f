#pragma once

#include "ComPortMap.h"
#include "SerialPort.h"
#include "Transfer.h"

namespace qn520 {

// Opens the device that COM comNumber stands for, configured for the controller and emptied:
// a serial device, or a device server's port when the COM number stands for a network address
// (tcp://HOST:PORT, rfc2217://HOST:PORT), whose reads allow a gap of kNetworkInterByteMs
// between two bytes instead of timeouts.interByteMs. Never shows anything: on failure the result
// carries the message box text ("Cannot open serial port: Error ..." or "Cannot connect to ..." and
// what to do about it). A stop request ends a connection that is being made.
Result<std::unique_ptr<SerialPort>> OpenDevicePort(int comNumber, const ComPortMap& ports,
                                                   ReadTimeouts timeouts = {},
                                                   std::stop_token stop = {});

// Opens a device named by its path or network address, as OpenDevicePort opens a COM
// number's: a missing device is explained with what the COM numbers of ports stand for now.
Result<std::unique_ptr<SerialPort>> OpenDevicePath(const QString& device, const ComPortMap& ports,
                                                   ReadTimeouts timeouts = {},
                                                   std::stop_token stop = {});

enum class ConnectResult {
    Connected,   // status "Connected to Station N"
    NoAnswer,    // no acceptable reply in two attempts: status "Error connecting to Station N"
    WriteFailed, // message "Error: Cannot send data out serial port"
    ReadFailed,  // message "Error: Cannot read from serial port"
    Stopped,     // a stop request ended the wait for the reply
};

// The station handshake: addresses the controller with the station byte and accepts a
// four-byte reply whose first two bytes read as the station number and whose last is CR; two
// attempts. The status texts go to observer; the caller closes the port.
ConnectResult ConnectStation(SerialPort& port, int station, TransferObserver& observer);

// The status text of a station that did not answer the handshake: "Error connecting to
// Station N".
QString ConnectFailedStatus(int station);
bool IsConnectFailedStatus(const QString& status);

// Whether a status text is one that a load or a send gives for each device record: "Version
// V Received Device N", "Data Sent for Device N".
bool IsRecordStatus(const QString& status);

// The message box text of a failed handshake, empty for Connected, NoAnswer and Stopped.
QString ConnectFailureMessage(ConnectResult result);

// Whether a handshake reply answers station: all four bytes, the first two reading as the
// station number, the fourth CR.
bool IsStationReply(QByteArrayView reply, int station);

// One running transfer after its handshake: its port, where it reports, and how it ends.
// Every way out closes the port.
class TransferRun {
public:
    TransferRun(SerialPort& port, TransferObserver& observer, TransferOutcome& outcome,
                QString cancelledStatus)
        : port_(port), observer_(observer), outcome_(outcome),
          cancelledStatus_(std::move(cancelledStatus)) {}

    SerialPort& port() { return port_; }

    // When a stop was requested: reports the cancelled status, closes the port, marks the
    // outcome cancelled and returns true.
    bool EndIfStopped();
    // Reports the failure's status and closes the port; false, for returning at once.
    bool Fail(const QString& status);
    // Ends a completed transfer with its last status.
    void Complete(const QString& status);

    // Writes one item (a command word, a block or a record) and reads its acknowledgement.
    // The write's result is not examined: the acknowledgement decides. Without it the
    // transfer ends, cancelled when a stop was requested, else with failureStatus.
    bool SendAcknowledged(QByteArrayView item, const QString& failureStatus);

    // Waits ms milliseconds; false, with the transfer ended as cancelled, when a stop request
    // came first.
    bool Pause(int ms, std::stop_token stop);

private:
    // Over a device server, notes that the transfer broke off and tells the user to wait
    // before the next one.
    void NoteBreak();

    SerialPort& port_;
    TransferObserver& observer_;
    TransferOutcome& outcome_;
    QString cancelledStatus_;
};

// The common start of both transfers: opens the port and makes the station handshake for the
// station field, read strictly. On success returns the open port, which follows setup.stop.
// Otherwise returns nothing, with the port closed and outcome holding the message to show (a
// failed open, a failed port write or read, the station's conversion error); a station that
// does not answer leaves only its status text, a stop request the cancelledStatus.
std::unique_ptr<SerialPort> StartTransfer(const LinkSetup& setup, TransferObserver& observer,
                                          TransferOutcome& outcome, const QString& cancelledStatus);

// Waits ms milliseconds; false when a stop request came first.
bool WaitUnlessStopped(int ms, std::stop_token stop);

// One acknowledgement: a read of one byte that arrived and is ACK.
bool ReadAck(SerialPort& port);

} // namespace qn520
