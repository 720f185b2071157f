#include "SendToDevice.h"

#include "DeviceLink.h"
#include "UnsendableValues.h"

namespace qn520 {

TransferOutcome SendToDevice(const LinkSetup& setup, const GeneralSendValues& values,
                             const DeviceTable& table, TransferObserver& observer) {
    TransferOutcome outcome;
    // A value that its place cannot carry would reach the controller as another one: nothing
    // is sent, and the port is not opened.
    if (const QStringList unsendable = UnsendableValues(values, table); !unsendable.isEmpty()) {
        outcome.messageKind = OutcomeMessage::Error;
        outcome.message = RefusedSendText(unsendable);
        return outcome;
    }
    const std::unique_ptr<SerialPort> port =
        StartTransfer(setup, observer, outcome, SendCancelledStatus());
    if (!port)
        return outcome;
    TransferRun run(*port, observer, outcome, SendCancelledStatus());

    if (!run.SendAcknowledged(kSendCommand, QStringLiteral("Error getting ack to QNR command")) ||
        !run.SendAcknowledged(EncodeGeneralSendBlock(values),
                              QStringLiteral("Error getting ack to sending of General Data")))
        return outcome;
    observer.status(QStringLiteral("General Data sent"));
    if (!run.Pause(setup.afterGeneralPauseMs, setup.stop))
        return outcome;

    const int used = table.UsedCount();
    int sent = 0;
    observer.progress(0, used);
    for (int n = 0; n < DeviceTable::size(); ++n) {
        if (!table[n].used())
            continue;
        // A stop request ends the send before the next record, never inside one.
        if (run.EndIfStopped() ||
            !run.SendAcknowledged(EncodeDeviceRecord(n, table[n]),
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
