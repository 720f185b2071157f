#include "LoadFromDevice.h"

#include "DeviceLink.h"

namespace qn520 {

TransferOutcome LoadFromDevice(const LinkSetup& setup, TransferObserver& observer) {
    TransferOutcome outcome;
    if (!WaitUnlessStopped(setup.beforeLoadPauseMs, setup.stop)) {
        observer.status(LoadCancelledStatus());
        outcome.cancelled = true;
        return outcome;
    }
    const std::unique_ptr<SerialPort> port =
        StartTransfer(setup, observer, outcome, LoadCancelledStatus());
    if (!port)
        return outcome;
    TransferRun run(*port, observer, outcome, LoadCancelledStatus());

    if (!run.SendAcknowledged(kLoadCommand, QStringLiteral("Error getting ack to QNS command")))
        return outcome;

    // What arrived is not what a controller sends: nothing of the load may stay applied.
    auto reject = [&](const QString& status) {
        outcome.rejectedData = true;
        outcome.hint = RejectedLoadHint();
        run.Fail(status);
    };

    const ReadResult block = port->read(kGeneralBlockSize);
    if (run.EndIfStopped())
        return outcome;
    if (block.data.size() < kGeneralBlockSize) {
        run.Fail(QStringLiteral("Error getting general data"));
        return outcome;
    }
    if (!IsWellFormedGeneralBlock(block.data)) {
        reject(QStringLiteral("Error getting general data"));
        return outcome;
    }
    const ReceivedGeneral general = DecodeGeneralBlock(block.data);
    const QString version = QStringLiteral("Version ") + general.Version();
    observer.status(version + QStringLiteral(" Received General Data"));
    observer.generalReceived(general);
    outcome.appliedData = true;

    const QString receiveError = version + QStringLiteral(" Error Receiving Device Data");
    // The names and the byte after them may hold anything, but all of them must come: a byte
    // missing here means the general data, already reported, was read out of step.
    auto cutShort = [&](const ReadResult& read, qsizetype size) {
        if (run.EndIfStopped())
            return true;
        if (read.data.size() == size)
            return false;
        reject(receiveError);
        return true;
    };
    std::array<QString, kZoneLampCount> names;
    for (QString& name : names) {
        const ReadResult field = port->read(kZoneNameSize);
        if (cutShort(field, kZoneNameSize))
            return outcome;
        name = DecodeZoneName(field.data);
    }
    if (cutShort(port->read(1), 1)) // one byte after the names, not examined
        return outcome;
    observer.zoneNamesReceived(names);
    port->write(QByteArrayView(&ACK, 1));

    for (;;) {
        const ReadResult bytes = port->read(kRecordSize);
        if (run.EndIfStopped())
            return outcome;
        if (bytes.data.size() < kRecordSize) {
            run.Fail(receiveError);
            return outcome;
        }
        // A record out of step or with noise in it is no record, and no end of the table.
        if (!IsWellFormedRecord(bytes.data)) {
            reject(receiveError);
            return outcome;
        }
        const DeviceRecord record = DecodeDeviceRecord(bytes.data);
        if (IsEndOfTable(record.index)) {
            observer.progress(kSlotCount, kSlotCount);
            run.Complete(version + QStringLiteral(" Done Receiving Data"));
            return outcome;
        }
        observer.deviceReceived(record);
        port->write(QByteArrayView(&ACK, 1));
        observer.status(version + QStringLiteral(" Received Device ") +
                        QString::number(record.index));
        observer.progress(record.index + 1, kSlotCount);
    }
}

} // namespace qn520
