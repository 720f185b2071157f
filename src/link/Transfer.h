#pragma once

#include "ComPortMap.h"
#include "DeviceRecord.h"
#include "GeneralBlock.h"
#include "SerialPort.h"
#include "model/Result.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <stop_token>

// The device link as the window uses it:
//
//   LinkSetup setup;
//   setup.comNumber = comPort;                 // the COM field
//   setup.ports = portMap;                     // ComPortMap::FromSystem() plus --port overrides
//   setup.stationText = stationField;          // read strictly by the transfer
//   setup.stop = stopSource.get_token();       // a stop request cancels the transfer
//   // Load:  LoadFromDevice(setup, observer)
//   // Send:  values = BuildGeneralSendValues(...) first (a field that cannot be read ends the
//   //        send before the port is opened), then SendToDevice(setup, *values, table, observer)
//
// Both run on a worker thread and block until the transfer ends; the observer's calls arrive
// on that thread. The returned TransferOutcome says whether it completed or was cancelled,
// whether a load applied data, and which message box to show. The port is open only inside
// the call.

namespace qn520 {

// What a transfer reports while it runs. The transfers call these on their own thread, in
// order; the window forwards them to its own thread and applies them there, in the same
// order. Every call but status() has an empty default.
class TransferObserver {
public:
    virtual ~TransferObserver() = default;

    // The text for the status bar; the last one stays shown.
    virtual void status(const QString& text) = 0;

    // Load: the general data arrived. Apply with ApplyReceivedGeneral and ApplyZoneIds.
    virtual void generalReceived(const ReceivedGeneral& general) { Q_UNUSED(general); }
    // Load: the eight zone lamp names arrived (after generalReceived). Apply with
    // ApplyZoneNames.
    virtual void zoneNamesReceived(const std::array<QString, kZoneLampCount>& names) {
        Q_UNUSED(names);
    }
    // Load: one device record arrived; store record.slot at record.index (0 to 300).
    virtual void deviceReceived(const DeviceRecord& record) { Q_UNUSED(record); }

    // Progress of the device records, done out of total.
    //  Send: records acknowledged out of the used slots, from 0 on before the first record.
    //  Load: the controller does not say how many records follow, so done is the index of the
    //  last record received plus one, out of 301; the end of the table reports 301 of 301.
    virtual void progress(int done, int total) {
        Q_UNUSED(done);
        Q_UNUSED(total);
    }
};

// How the window should tell the user about a message.
enum class OutcomeMessage {
    None,
    Notice, // a plain message box, caption "QN520": the port could not be opened, or a port
            // write or read failed during the handshake
    Error,  // the error box, caption "QN520" with the error icon: a field's text could not be
            // converted (the station number)
};

// The status texts of a transfer that a stop request ended.
inline QString LoadCancelledStatus() {
    return QStringLiteral("Load cancelled");
}
inline QString SendCancelledStatus() {
    return QStringLiteral("Send cancelled");
}

// How a transfer ended. The port is closed whichever way it ended.
struct [[nodiscard]] TransferOutcome {
    bool completed = false; // the whole transfer ran to its end
    bool cancelled = false; // a stop request ended it (status "Load cancelled" or "Send cancelled")
    // Load only: data was reported to the observer (general data, names or records) before the
    // transfer ended. After a load that applied data, completed or not, the window clears
    // pageLoaded, refills the zone list and refreshes the Device Data page.
    bool appliedData = false;
    // Load only: what arrived was not what a controller sends (a byte added, lost or changed
    // on the line, or a second program on the port), so the data reported may be out of step:
    // none of it may stay applied. The window puts back what it held before the load.
    bool rejectedData = false;
    OutcomeMessage messageKind = OutcomeMessage::None;
    QString message; // the message box text when messageKind is not None
    // What to tell the user beside the last status of a transfer that did not complete, when
    // the transfer knows what happened and what to do (data rejected, a controller still busy
    // with a transfer that broke off); empty otherwise.
    QString hint;
};

// Where and how a transfer reaches the controller.
struct LinkSetup {
    int comNumber = 1;
    ComPortMap ports;                                    // what the COM numbers stand for
    QString stationText = "1";                           // the "Station for Reports" field as typed
    ReadTimeouts timeouts;                               // 100 ms between bytes, 15000 ms per read
    int afterGeneralPauseMs = kAfterGeneralBlockPauseMs; // send only
    int beforeLoadPauseMs = 0; // load only: a wait before the port is opened
    // A stop request ends the transfer within about kStopLatencyMs, between two items or in
    // the middle of a wait, with the port closed.
    std::stop_token stop;
    // Opens the port of the transfer instead of OpenDevicePort(comNumber, ports, timeouts):
    // the open port, or the failure with the message box text. For running a transfer over a
    // port of another kind.
    std::function<Result<std::unique_ptr<SerialPort>>()> openPort;
};

} // namespace qn520
