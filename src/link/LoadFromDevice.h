#pragma once

#include "Transfer.h"

namespace qn520 {

// "Load from QN520": opens the port, makes the station handshake, sends "QNS" + CR and reads
// what the controller uploads: ACK, the 55-byte general block, eight 16-byte zone lamp names,
// one byte (not examined), then device records acknowledged one by one until a record whose
// index is above 300.
//
// Blocking; meant for a worker thread. It changes no model itself: every received value goes
// to the observer, in order (status texts, generalReceived, zoneNamesReceived, one
// deviceReceived per record, progress), and the window applies them.
//
// Status texts: "Error getting ack to QNS command", "Error getting general data", then with
// the controller's version V: "Version V Received General Data", "Version V Received Device
// N", "Version V Done Receiving Data" or "Version V Error Receiving Device Data".
TransferOutcome LoadFromDevice(const LinkSetup& setup, TransferObserver& observer);

} // namespace qn520
