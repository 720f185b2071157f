/*
 * Opens the port to a controller, makes the station handshake and ends a running transfer in one
 * consistent way. StartTransfer takes the first steps in order: open, hand over the stop token,
 * read the station number, shake hands. A transfer then goes on through TransferRun, whose endings
 * report a status, close the port and, unless the transfer completed, note the break for a device
 * server. Status texts go to the observer, while messages, hints and flags collect in the shared
 * outcome. A requested stop is told apart from a fault at each stage, so that it shows as
 * cancelled.
 */
#include "DeviceLink.h"

#include "BrokenTransfers.h"
#include "NetworkPort.h"
#include "PortAccess.h"
#include "model/Numbers.h"

#include <QElapsedTimer>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qn520 {

namespace {

// Both public open functions end here. A network address goes to NetworkPort with timeouts widened
// for it, anything else to the serial open. The stop token serves only the network branch, where
// connecting can take a while.
Result<std::unique_ptr<SerialPort>> OpenExplained(const QString& device, int comNumber,
                                                  const ComPortMap& ports, ReadTimeouts timeouts,
                                                  std::stop_token stop) {
    if (IsNetworkPortName(device)) {
        const Result<NetworkAddress> address = ParseNetworkAddress(device);
        if (!address)
            return address.failure();
        // A network delivers a record in packets, with pauses a serial line never makes.
        auto connected = NetworkPort::Open(*address, NetworkTimeouts(timeouts), std::move(stop));
        if (!connected)
            return connected.failure();
        return std::unique_ptr<SerialPort>(std::move(connected).value());
    }
    auto opened = OpenSerialDevice(device, timeouts);
    // A missing device is explained with what the COM numbers stand for now.
    if (!opened && IsMissingDevice(opened.code()))
        return Failure{OpenFailureMessage(opened.code(), device, comNumber, &ports), opened.code()};
    // Other faults keep the message that OpenSerialDevice gave them.
    if (!opened)
        return opened.failure();
    return opened;
}

} // namespace

Result<std::unique_ptr<SerialPort>> OpenDevicePort(int comNumber, const ComPortMap& ports,
                                                   ReadTimeouts timeouts, std::stop_token stop) {
    QString device = ports.device(comNumber);
    // Opened all the same where the system may have it: what the open says is the answer.
    if (device.isEmpty())
        device = UnlistedComDevice(comNumber);
    // With no device to try there is nothing to open, so the failure is built here with ENOENT,
    // the code for a missing file.
    if (device.isEmpty())
        return Failure{OpenFailureMessage(ENOENT, device, comNumber, &ports), ENOENT};
    return OpenExplained(device, comNumber, ports, timeouts, std::move(stop));
}

Result<std::unique_ptr<SerialPort>> OpenDevicePath(const QString& device, const ComPortMap& ports,
                                                   ReadTimeouts timeouts, std::stop_token stop) {
    // A device named by path has no COM number; 0 lies outside the valid range and stands for
    // that.
    return OpenExplained(device, 0, ports, timeouts, std::move(stop));
}

bool IsStationReply(QByteArrayView reply, int station) {
    // The size test must come first: first(2) and reply[3] would read past the end of a shorter
    // reply. The third byte is not checked.
    return reply.size() == kHandshakeReplySize && ReadControllerNumber(reply.first(2)) == station &&
           reply[3] == CR;
}

ConnectResult ConnectStation(SerialPort& port, int station, TransferObserver& observer) {
    const QString name = QString::number(station);
    const char byte = char(StationByte(station));
    observer.status(QStringLiteral("Trying to Connect to Station ") + name);
    for (int attempt = 0; attempt < kHandshakeAttempts; ++attempt) {
        if (port.stopRequested())
            return ConnectResult::Stopped;
        // A stop can also make the write come back empty-handed, so the port is asked before this
        // is called a write failure.
        if (port.write(QByteArrayView(&byte, 1)) <= 0)
            return port.stopRequested() ? ConnectResult::Stopped : ConnectResult::WriteFailed;
        const ReadResult reply = port.read(kHandshakeReplySize);
        if (reply.failed)
            return ConnectResult::ReadFailed;
        // A complete, valid reply counts even if a stop came with it; the stop is then left to the
        // next check. A short or wrong reply falls through to the next attempt.
        if (IsStationReply(reply.data, station)) {
            observer.status(QStringLiteral("Connected to Station ") + name);
            return ConnectResult::Connected;
        }
        if (reply.stopped)
            return ConnectResult::Stopped;
    }
    observer.status(ConnectFailedStatus(station));
    return ConnectResult::NoAnswer;
}

namespace {

// Shared by the function that writes this status and the one that recognises it, so the two cannot
// drift apart.
QString ConnectFailedPrefix() {
    return QStringLiteral("Error connecting to Station ");
}

} // namespace

QString ConnectFailedStatus(int station) {
    return ConnectFailedPrefix() + QString::number(station);
}

bool IsConnectFailedStatus(const QString& status) {
    return status.startsWith(ConnectFailedPrefix());
}

// Recognises the statuses by their wording alone, so a change to the text where they are produced
// must be made here too.
bool IsRecordStatus(const QString& status) {
    return status.startsWith(QLatin1String("Data Sent for Device ")) ||
           (status.startsWith(QLatin1String("Version ")) &&
            status.contains(QLatin1String(" Received Device ")));
}

QString ConnectFailureMessage(ConnectResult result) {
    // There is no default case, so a compiler that warns about unhandled enumerators will point
    // here when a result is added.
    switch (result) {
    case ConnectResult::WriteFailed:
        return QStringLiteral("Error: Cannot send data out serial port");
    case ConnectResult::ReadFailed:
        return QStringLiteral("Error: Cannot read from serial port");
    case ConnectResult::Connected:
    case ConnectResult::NoAnswer:
    case ConnectResult::Stopped:
        break;
    }
    return {};
}

std::unique_ptr<SerialPort> StartTransfer(const LinkSetup& setup, TransferObserver& observer,
                                          TransferOutcome& outcome,
                                          const QString& cancelledStatus) {
    Result<std::unique_ptr<SerialPort>> opened =
        setup.openPort ? setup.openPort()
                       : OpenDevicePort(setup.comNumber, setup.ports, setup.timeouts, setup.stop);
    // Checked before the general failure below, which would otherwise show a message box for a
    // connection the user cancelled.
    if (!opened && setup.stop.stop_requested()) {
        // A stop ended the connection to a device server while it was being made.
        observer.status(cancelledStatus);
        outcome.cancelled = true;
        return nullptr;
    }
    if (!opened) {
        outcome.messageKind = OutcomeMessage::Notice;
        outcome.message = opened.message();
        return nullptr;
    }
    std::unique_ptr<SerialPort> port = std::move(opened).value();
    // Must precede the handshake, which learns of a stop only by asking the port.
    port->setStopToken(setup.stop);

    // Read after the open, so when both the port and the station field are bad, the port's message
    // is the one shown.
    const Result<std::int32_t> station = StrictInteger(setup.stationText);
    if (!station) {
        outcome.messageKind = OutcomeMessage::Error;
        outcome.message = station.message();
        port->close();
        return nullptr;
    }
    // A controller may still be waiting for the rest of a transfer that broke off a moment
    // ago, and answer nothing until it gives that up.
    const QString address = port->networkAddress();
    // Asked before the handshake, so that it measures the gap up to this transfer's start and
    // leaves out the time spent on the attempts.
    const std::optional<qint64> breakMs =
        address.isEmpty() ? std::nullopt : MsSinceBrokenTransfer(address);
    QElapsedTimer clock;
    clock.start();
    const ConnectResult result = ConnectStation(*port, *station, observer);
    if (result == ConnectResult::Connected)
        return port;
    // SoonAfterBreak is false for nullopt, so breakMs can be dereferenced here. With a break 4000
    // ms before the start and 6000 ms of handshake, the hint gets 4000 and 10000 and advises
    // waiting 5 s.
    if (result == ConnectResult::NoAnswer && SoonAfterBreak(breakMs))
        outcome.hint = AnswerAfterBreakHint(address, *breakMs, *breakMs + clock.elapsed());
    if (result == ConnectResult::Stopped) {
        observer.status(cancelledStatus);
        outcome.cancelled = true;
    }
    // Empty for NoAnswer and Stopped, in which case messageKind keeps the value it came with.
    outcome.message = ConnectFailureMessage(result);
    if (!outcome.message.isEmpty())
        outcome.messageKind = OutcomeMessage::Notice;
    port->close();
    return nullptr;
}

bool ReadAck(SerialPort& port) {
    const ReadResult answer = port.read(1);
    return answer.data.size() == 1 && answer.data[0] == ACK;
}

// Called by both unfinished endings while the port is still open. An empty address means no device
// server is involved, and nothing is noted. The advice is appended, so a hint already in the
// outcome stays.
void TransferRun::NoteBreak() {
    const QString address = port_.networkAddress();
    if (address.isEmpty())
        return;
    NoteBrokenTransfer(address);
    outcome_.hint +=
        (outcome_.hint.isEmpty() ? QString() : QStringLiteral(" ")) + WaitAfterBreakHint();
}

// On true the port is closed and the outcome settled, so the caller must return without touching
// the port again.
bool TransferRun::EndIfStopped() {
    if (!port_.stopRequested())
        return false;
    observer_.status(cancelledStatus_);
    NoteBreak();
    port_.close();
    outcome_.cancelled = true;
    return true;
}

// Sets neither completed nor cancelled; with both flags left alone, the status text is what tells
// of the failure.
bool TransferRun::Fail(const QString& status) {
    observer_.status(status);
    NoteBreak();
    port_.close();
    return false;
}

void TransferRun::Complete(const QString& status) {
    observer_.status(status);
    port_.close();
    outcome_.completed = true;
}

bool TransferRun::SendAcknowledged(QByteArrayView item, const QString& failureStatus) {
    port_.write(item);
    if (ReadAck(port_))
        return true;
    // A stop cuts the wait for the acknowledgement short and looks like a missing one, so it is
    // ruled out before failureStatus is reported.
    if (EndIfStopped())
        return false;
    return Fail(failureStatus);
}

bool WaitUnlessStopped(int ms, std::stop_token stop) {
    if (ms > 0) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // The predicate is never true and nothing notifies, so only the time-out or a stop ends
        // the wait, and a spurious wake-up does not. The _any variant is needed because
        // std::condition_variable has no wait that takes a stop token.
        wake.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
    }
    // Also reached at once when ms is 0 or negative, so a zero pause still notices a stop.
    return !stop.stop_requested();
}

// The wait's own result is dropped and the port is asked instead, so stop should be the token the
// port follows; another token would only shorten the pause.
bool TransferRun::Pause(int ms, std::stop_token stop) {
    WaitUnlessStopped(ms, std::move(stop));
    return !EndIfStopped();
}

} // namespace qn520
