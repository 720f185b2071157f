#include "DeviceLink.h"

#include "PortAccess.h"
#include "model/Numbers.h"

#include <cerrno>

namespace qn520 {

PortOpenResult OpenDevicePort(int comNumber, const ComPortMap& ports, ReadTimeouts timeouts) {
    const QString device = ports.device(comNumber);
    PortOpenResult result;
    if (device.isEmpty()) {
        result.errorCode = ENOENT;
        result.error = OpenFailureMessage(ENOENT, device, comNumber, &ports);
        return result;
    }
    result = PosixSerialPort::Open(device, timeouts);
    // A missing device is explained with what the COM numbers stand for now.
    if (!result.port)
        result.error = OpenFailureMessage(result.errorCode, device, comNumber, &ports);
    return result;
}

bool IsStationReply(QByteArrayView reply, int station) {
    return reply.size() == kHandshakeReplySize && ReadControllerNumber(reply.first(2)) == station &&
           reply[3] == CR;
}

ConnectResult ConnectStation(SerialPort& port, const QString& stationText,
                             TransferObserver& observer) {
    const int station = StrictInteger(stationText);
    const QString name = QString::number(station);
    const char byte = char(StationByte(station));
    observer.status(QStringLiteral("Trying to Connect to Station ") + name);
    for (int attempt = 0; attempt < kHandshakeAttempts; ++attempt) {
        if (port.write(QByteArrayView(&byte, 1)) <= 0)
            return ConnectResult::WriteFailed;
        const ReadResult reply = port.read(kHandshakeReplySize);
        if (reply.failed)
            return ConnectResult::ReadFailed;
        if (IsStationReply(reply.data, station)) {
            observer.status(QStringLiteral("Connected to Station ") + name);
            return ConnectResult::Connected;
        }
    }
    observer.status(QStringLiteral("Error connecting to Station ") + name);
    return ConnectResult::NoAnswer;
}

QString ConnectFailureMessage(ConnectResult result) {
    switch (result) {
    case ConnectResult::WriteFailed:
        return QStringLiteral("Error: Cannot send data out serial port");
    case ConnectResult::ReadFailed:
        return QStringLiteral("Error: Cannot read from serial port");
    case ConnectResult::Connected:
    case ConnectResult::NoAnswer:
        break;
    }
    return {};
}

std::unique_ptr<SerialPort> StartTransfer(const LinkSetup& setup, TransferObserver& observer,
                                          TransferOutcome& outcome) {
    std::unique_ptr<SerialPort> port;
    QString error;
    if (setup.openPort) {
        port = setup.openPort(error);
    } else {
        PortOpenResult opened = OpenDevicePort(setup.comNumber, setup.ports, setup.timeouts);
        port = std::move(opened.port);
        error = opened.error;
    }
    if (!port) {
        outcome.messageKind = OutcomeMessage::Notice;
        outcome.message = error;
        return nullptr;
    }
    try {
        const ConnectResult result = ConnectStation(*port, setup.stationText, observer);
        if (result == ConnectResult::Connected)
            return port;
        outcome.message = ConnectFailureMessage(result);
        if (!outcome.message.isEmpty())
            outcome.messageKind = OutcomeMessage::Notice;
    } catch (const ConversionError& error) {
        outcome.messageKind = OutcomeMessage::Error;
        outcome.message = error.message();
    }
    port->close();
    return nullptr;
}

bool ReadAck(SerialPort& port) {
    const ReadResult answer = port.read(1);
    return answer.data.size() == 1 && answer.data[0] == ACK;
}

bool SendAcknowledged(SerialPort& port, QByteArrayView item, const QString& failureStatus,
                      TransferObserver& observer) {
    port.write(item);
    if (ReadAck(port))
        return true;
    observer.status(failureStatus);
    port.close();
    return false;
}

} // namespace qn520
