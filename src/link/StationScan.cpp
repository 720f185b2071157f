/*
 * Finds out which stations answer on which ports. The ports are opened one after another; on each,
 * every station's address byte is sent and its four-byte reply awaited. Answers and failures go to
 * the observer as they happen and are also collected in the outcome. A port that cannot be opened
 * or breaks down is reported and passed over, while a stop request ends the whole scan, keeping
 * what was found until then. Progress counts stations over all ports together.
 */
#include "StationScan.h"

#include "DeviceLink.h"
#include "PortName.h"
#include "Protocol.h"
#include "model/SiteSettings.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace qn520 {

namespace {

constexpr int kFirstStation = SiteSettings::kStationMin;
constexpr int kLastStation = SiteSettings::kStationMax;
constexpr int kStationCount = kLastStation - kFirstStation + 1;

// Links are followed first, so a link to /dev/ttyS0 counts as built in and one to /dev/ttyUSB0
// does not. For a device that does not exist the canonical path is empty, and its own name is
// judged instead. Network names are no file paths and are sorted out before that.
bool IsBuiltIn(const QString& device) {
    if (IsNetworkPortName(device))
        return false;
    static const QRegularExpression builtIn(QStringLiteral("^ttyS\\d+$"));
    const QString node = QFileInfo(device).canonicalFilePath();
    return builtIn.match(QFileInfo(node.isEmpty() ? device : node).fileName()).hasMatch();
}

// Opens by COM number only while the map still gives that number the listed device; otherwise by
// the path, so that the port opened is the one the answers will be reported for.
Result<std::unique_ptr<SerialPort>> OpenForScan(const ScanPort& port, const ComPortMap& map,
                                                ReadTimeouts timeouts, std::stop_token stop) {
    if (port.comNumber > 0 && map.device(port.comNumber) == port.device)
        return OpenDevicePort(port.comNumber, map, timeouts, std::move(stop));
    return OpenDevicePath(port.device, map, timeouts, std::move(stop));
}

// Failed lets the scan go on with the next port; Stopped ends it.
enum class PortEnd { Scanned, Failed, Stopped };

void ReportFailure(const ScanPort& port, const QString& message, ScanOutcome& outcome,
                   ScanObserver& observer) {
    const ScanFailure failure{port, message};
    outcome.failures.append(failure);
    observer.failed(failure);
}

// Asks every station of one open port; the answers go to outcome and observer.
PortEnd AskStations(SerialPort& serial, const ScanPort& port, int& done, int total,
                    ScanOutcome& outcome, ScanObserver& observer) {
    // The caller's done moves along with station. After an early return it falls short of the
    // port's share, and ScanStations() sets it right.
    for (int station = kFirstStation; station <= kLastStation; ++station, ++done) {
        if (serial.stopRequested())
            return PortEnd::Stopped;
        observer.progress(done, total);
        observer.asking(port, station);
        // A late answer to the station before is not taken for this one's.
        serial.purge();
        // StationByte(4) is 126, the highest value of the first range; StationByte(5) would be 127
        // there and becomes 91.
        const char byte = char(StationByte(station));
        // A stop also makes write() return -1, so it is ruled out before the port is reported as
        // failed.
        if (serial.write(QByteArrayView(&byte, 1)) <= 0) {
            if (serial.stopRequested())
                return PortEnd::Stopped;
            ReportFailure(port, ConnectFailureMessage(ConnectResult::WriteFailed), outcome,
                          observer);
            return PortEnd::Failed;
        }
        const ReadResult reply = serial.read(kHandshakeReplySize);
        // Looked at before failed and stopped, so that a complete reply arriving together with a
        // stop request still counts. A silent station sets neither flag, and the loop moves on to
        // the next.
        if (IsStationReply(reply.data, station)) {
            const StationAnswer answer{port, station};
            outcome.answers.append(answer);
            observer.answered(answer);
        }
        if (reply.failed) {
            ReportFailure(port, ConnectFailureMessage(ConnectResult::ReadFailed), outcome,
                          observer);
            return PortEnd::Failed;
        }
        if (reply.stopped)
            return PortEnd::Stopped;
    }
    return PortEnd::Scanned;
}

} // namespace

// In ascending order of COM number; numbers without a device are left out.
QList<ScanPort> ScanPorts(const ComPortMap& ports) {
    QList<ScanPort> list;
    for (int n = SiteSettings::kComMin; n <= SiteSettings::ComMax(); ++n) {
        const QString device = ports.device(n);
        if (!device.isEmpty())
            list.append({n, device, ports.name(n), IsBuiltIn(device)});
    }
    return list;
}

// Gives "COM3 (name)", with the device in place of a missing name. A port without a COM number is
// titled by its device, followed by the name if it has one.
QString PortTitle(const ScanPort& port) {
    if (port.comNumber <= 0)
        return port.name.isEmpty() ? port.device
                                   : QStringLiteral("%1 (%2)").arg(port.device, port.name);
    const QString com = QStringLiteral("COM%1").arg(port.comNumber);
    const QString what = port.name.isEmpty() ? port.device : port.name;
    // Where COM n is the system's own port of that name (Windows), the name says it all.
    if (what.isEmpty() || what.compare(com, Qt::CaseInsensitive) == 0)
        return com;
    return QStringLiteral("%1 (%2)").arg(com, what);
}

QString AnswerText(const StationAnswer& answer) {
    return QStringLiteral("%1: station %2").arg(PortTitle(answer.port)).arg(answer.station);
}

ScanOutcome ScanStations(const QList<ScanPort>& ports, const ComPortMap& map,
                         const ScanSettings& settings, ScanObserver& observer) {
    ScanOutcome outcome;
    const int total = int(ports.size()) * kStationCount;
    int done = 0;
    // The wait bounds the whole read of an answer, whose four bytes take 17 ms at 2400 baud;
    // the gap between two bytes is the transfers'.
    const ReadTimeouts timeouts{ReadTimeouts{}.interByteMs, settings.stationWaitMs};
    for (const ScanPort& port : ports) {
        if (settings.stop.stop_requested()) {
            outcome.cancelled = true;
            break;
        }
        // Where done must stand after this port, however it ends. If the first of two ports cannot
        // be opened, progress goes on from kStationCount, half of total.
        const int portEnd = done + kStationCount;
        auto opened = OpenForScan(port, map, timeouts, settings.stop);
        // An open that a stop request cut short is a cancelled scan, not a failure of the port.
        if (!opened && settings.stop.stop_requested()) {
            outcome.cancelled = true;
            break;
        }
        if (!opened) {
            ReportFailure(port, opened.message(), outcome, observer);
            done = portEnd;
            continue;
        }
        std::unique_ptr<SerialPort> serial = std::move(opened).value();
        // AskStations() knows of a stop only through the port's own token, as do the port's waits.
        serial->setStopToken(settings.stop);
        const PortEnd end = AskStations(*serial, port, done, total, outcome, observer);
        // Closed before the next port is opened, so the scan holds one port at a time.
        serial->close();
        done = portEnd;
        if (end == PortEnd::Stopped) {
            outcome.cancelled = true;
            break;
        }
    }
    // AskStations() reports before each question, so its last report is at most total - 1; this
    // one completes the count. With no ports it reports 0 of 0.
    if (!outcome.cancelled)
        observer.progress(total, total);
    return outcome;
}

} // namespace qn520
