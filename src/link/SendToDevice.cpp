#include "SendToDevice.h"

#include "DeviceLink.h"
#include "UnsendableValues.h"
#include "WireFields.h"

namespace qn520 {

TransferOutcome SendToDevice(const LinkSetup& setup, const GeneralSendValues& values,
                             const DeviceTable& table, TransferObserver& observer) {
    TransferOutcome outcome;
    // Every byte of the send is made before the port is opened. A value that its place
    // cannot carry would reach the controller as another one: nothing is sent, and the port
    // is not opened.
    const SendImage image = BuildSendImage(values, table);
    if (!image.sendable()) {
        outcome.messageKind = OutcomeMessage::Error;
        outcome.message = RefusedSendText(image.refusals);
        return outcome;
    }
    const std::unique_ptr<SerialPort> port =
        StartTransfer(setup, observer, outcome, SendCancelledStatus());
    if (!port)
        return outcome;
    TransferRun run(*port, observer, outcome, SendCancelledStatus());

    if (!run.SendAcknowledged(kSendCommand, QStringLiteral("Error getting ack to QNR command")) ||
        !run.SendAcknowledged(image.generalBlock,
                              QStringLiteral("Error getting ack to sending of General Data")))
        return outcome;
    observer.status(QStringLiteral("General Data sent"));
    if (!run.Pause(setup.afterGeneralPauseMs, setup.stop))
        return outcome;

    const int used = int(image.records.size());
    int sent = 0;
    observer.progress(0, used);
    for (const auto& [n, record] : image.records) {
        // A stop request ends the send before the next record, never inside one.
        if (run.EndIfStopped() ||
            !run.SendAcknowledged(record,
                                  QStringLiteral("Error getting ack for sending of Device ") +
                                      QString::number(n)))
            return outcome;
        observer.status(QStringLiteral("Data Sent for Device ") + QString::number(n));
        observer.progress(++sent, used);
    }

    port->write(EndOfTableRecord());
    run.Complete(QStringLiteral("Done Sending all Data"));
    return outcome;
}

} // namespace qn520
