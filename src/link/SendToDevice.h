#pragma once

#include "Transfer.h"
#include "model/DeviceTable.h"

namespace qn520 {

// "Send to QN520": opens the port, makes the station handshake, sends "QNR" + CR, the
// 195-byte general block built from values, waits setup.afterGeneralPauseMs, then one record
// for every slot 0 to 300 whose deviceId is not 0, each acknowledged, and finally the
// end-of-table record, which is not acknowledged.
//
// The window builds values (BuildGeneralSendValues) before calling, so that a current time
// or date field that cannot be read is refused before the port is opened, and hands in a copy
// of the device table. Blocking; meant for a worker thread; touches no model.
//
// The whole send (the general block and every record) is made by the wire encoders
// (BuildSendImage) before the port is opened, and then written as made. A configuration with a
// value that its place on the wire cannot carry is refused before the port is opened: the
// outcome's Error message (RefusedSendText) lists every such value.
//
// Status texts: "Error getting ack to QNR command", "Error getting ack to sending of General
// Data", "General Data sent", "Data Sent for Device N", "Error getting ack for sending of
// Device N", "Done Sending all Data". Progress: records acknowledged out of the used slots.
TransferOutcome SendToDevice(const LinkSetup& setup, const GeneralSendValues& values,
                             const DeviceTable& table, TransferObserver& observer);

} // namespace qn520
