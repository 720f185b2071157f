#include "LoadFromDevice.h"

#include "DeviceLink.h"

namespace qn520 {

TransferOutcome LoadFromDevice(const LinkSetup& setup, TransferObserver& observer) {
    TransferOutcome outcome;
    const std::unique_ptr<SerialPort> port = StartTransfer(setup, observer, outcome);
    if (!port)
        return outcome;

    if (!SendAcknowledged(*port, kLoadCommand, QStringLiteral("Error getting ack to QNS command"),
                          observer))
        return outcome;

    const ReadResult block = port->read(kGeneralBlockSize);
    if (block.data.size() < kGeneralBlockSize) {
        observer.status(QStringLiteral("Error getting general data"));
        port->close();
        return outcome;
    }
    const ReceivedGeneral general = DecodeGeneralBlock(block.data);
    const QString version = QStringLiteral("Version ") + general.Version();
    observer.status(version + QStringLiteral(" Received General Data"));
    observer.generalReceived(general);
    outcome.appliedData = true;

    // A short name is taken as far as it arrived; the controller's names are not checked.
    std::array<QString, kZoneLampCount> names;
    for (QString& name : names)
        name = DecodeZoneName(port->read(kZoneNameSize).data);
    observer.zoneNamesReceived(names);
    port->read(1); // one byte after the names, not examined
    port->write(QByteArrayView(&ACK, 1));

    for (;;) {
        const ReadResult bytes = port->read(kRecordSize);
        if (bytes.data.size() < kRecordSize) {
            observer.status(version + QStringLiteral(" Error Receiving Device Data"));
            port->close();
            return outcome;
        }
        const DeviceRecord record = DecodeDeviceRecord(bytes.data);
        if (IsEndOfTable(record.index)) {
            observer.progress(kSlotCount, kSlotCount);
            observer.status(version + QStringLiteral(" Done Receiving Data"));
            port->close();
            outcome.completed = true;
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
