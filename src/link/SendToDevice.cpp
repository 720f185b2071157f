#include "SendToDevice.h"

#include "DeviceLink.h"

#include <QThread>

namespace qn520 {

TransferOutcome SendToDevice(const LinkSetup& setup, const GeneralSendValues& values,
                             const DeviceTable& table, TransferObserver& observer) {
    TransferOutcome outcome;
    const std::unique_ptr<SerialPort> port = StartTransfer(setup, observer, outcome);
    if (!port)
        return outcome;

    if (!SendAcknowledged(*port, kSendCommand, QStringLiteral("Error getting ack to QNR command"),
                          observer) ||
        !SendAcknowledged(*port, EncodeGeneralSendBlock(values),
                          QStringLiteral("Error getting ack to sending of General Data"), observer))
        return outcome;
    observer.status(QStringLiteral("General Data sent"));
    if (setup.afterGeneralPauseMs > 0)
        QThread::msleep(unsigned(setup.afterGeneralPauseMs));

    int used = 0;
    for (int n = 0; n < DeviceTable::size(); ++n)
        used += table[n].deviceId != 0 ? 1 : 0;
    int sent = 0;
    observer.progress(0, used);
    for (int n = 0; n < DeviceTable::size(); ++n) {
        if (table[n].deviceId == 0)
            continue;
        if (!SendAcknowledged(*port, EncodeDeviceRecord(n, table[n]),
                              QStringLiteral("Error getting ack for sending of Device ") +
                                  QString::number(n),
                              observer))
            return outcome;
        observer.status(QStringLiteral("Data Sent for Device ") + QString::number(n));
        observer.progress(++sent, used);
    }

    port->write(EndOfTableRecord());
    observer.status(QStringLiteral("Done Sending all Data"));
    port->close();
    outcome.completed = true;
    return outcome;
}

} // namespace qn520
