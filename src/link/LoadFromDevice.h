#pragma once

#include "Transfer.h"

namespace qn520 {

// "Load from QN520": opens the port, makes the station handshake, sends "QNS" + CR and reads
// what the controller uploads: ACK, the 55-byte general block, eight 16-byte zone lamp names,
// one byte (not examined), then device records acknowledged one by one until a record whose
// index is above 300.
//
// With setup.beforeLoadPauseMs it first waits that long, before the port is opened; a stop
// request then ends it at once as cancelled.
//
// Blocking; meant for a worker thread. It changes no model itself: every received value goes
// to the observer, in order (status texts, generalReceived, zoneNamesReceived, one
// deviceReceived per record, progress), and the window applies them.
//
// Status texts: "Error getting ack to QNS command", "Error getting general data", then with
// the controller's version V: "Version V Received General Data", "Version V Received Device
// N", "Version V Done Receiving Data" or "Version V Error Receiving Device Data".
//
// Only what a controller sends is taken: a general block with digits in its two-digit
// numbers, all the names and the byte after them, and records with digits in their number
// fields and CR last (IsWellFormedRecord). Anything else (a stray byte from noise or from a
// second program on the port shifts every later record) fails the load with its error text
// and sets outcome.rejectedData. A record cut short fails it too, and the records reported
// before it stay good.
TransferOutcome LoadFromDevice(const LinkSetup& setup, TransferObserver& observer);

// What to tell the user after a load whose data was rejected (outcome.rejectedData).
inline QString RejectedLoadHint() {
    return QStringLiteral("The data arrived garbled or out of step (noise on the line, or "
                          "another program using the port), so none of it was taken. Try again.");
}

// The wait before the load that verifies a send. The send ends by writing the end-of-table
// record and closing the port; the load opens the port again and empties it. The wait lets
// the controller take in those last bytes and store the table before it is addressed again.
inline constexpr int kBeforeVerifyPauseMs = 1000;

} // namespace qn520
