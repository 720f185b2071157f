#pragma once

#include "ComPortMap.h"
#include "PosixSerialPort.h"
#include "Transfer.h"

namespace qn520 {

// Opens the device that COM comNumber stands for, configured for the controller and emptied.
// Never shows anything: on failure the result carries the message box text
// ("Cannot open serial port: Error ..." and what to do about it).
PortOpenResult OpenDevicePort(int comNumber, const ComPortMap& ports, ReadTimeouts timeouts = {});

enum class ConnectResult {
    Connected,   // status "Connected to Station N"
    NoAnswer,    // no acceptable reply in two attempts: status "Error connecting to Station N"
    WriteFailed, // message "Error: Cannot send data out serial port"
    ReadFailed,  // message "Error: Cannot read from serial port"
};

// The station handshake: addresses the controller with the station byte and accepts a
// four-byte reply whose first two bytes read as the station number and whose last is CR; two
// attempts. stationText is read strictly: a text that is not a whole number throws
// ConversionError before anything is sent. The status texts go to observer; the caller closes
// the port.
ConnectResult ConnectStation(SerialPort& port, const QString& stationText,
                             TransferObserver& observer);

// The message box text of a failed handshake, empty for Connected and NoAnswer.
QString ConnectFailureMessage(ConnectResult result);

// Whether a handshake reply answers station: all four bytes, the first two reading as the
// station number, the fourth CR.
bool IsStationReply(QByteArrayView reply, int station);

} // namespace qn520

namespace qn520 {

// The common start of both transfers: opens the port and makes the station handshake. On
// success returns the open port. Otherwise returns nothing, with the port closed and outcome
// holding the message to show (a failed open, a failed port write or read, or the station's
// conversion error); a station that does not answer leaves only its status text.
std::unique_ptr<SerialPort> StartTransfer(const LinkSetup& setup, TransferObserver& observer,
                                          TransferOutcome& outcome);

// One acknowledgement: a read of one byte that arrived and is ACK.
bool ReadAck(SerialPort& port);

// Writes one item (a command word, a block or a record) and reads its acknowledgement. The
// write's result is not examined: the acknowledgement decides. When it is missing, reports
// failureStatus, closes the port and returns false.
bool SendAcknowledged(SerialPort& port, QByteArrayView item, const QString& failureStatus,
                      TransferObserver& observer);

} // namespace qn520
