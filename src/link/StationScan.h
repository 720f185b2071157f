#pragma once

#include "ComPortMap.h"

#include <QList>
#include <QString>

#include <stop_token>

namespace qn520 {

// Finding the controllers on the machine's serial lines: each port is opened in turn, every
// station from 1 to 15 is addressed with its station byte alone, and whatever answers as the
// station asked is noted. Nothing but station bytes is written and nothing but their four-byte
// answers is read, so no controller is ever given a command; each port is closed after its
// scan.

// How long the scan waits for each station's answer. A controller answers within some 20 ms at
// 2400 baud; a silent port costs 15 times this.
inline constexpr int kStationWaitMs = 250;

// A serial device the scan can look at.
struct ScanPort {
    int comNumber = 0; // 0 for a device named by its path alone
    QString device;
    QString name;         // the adapter's name (AdapterName); empty when unknown
    bool builtIn = false; // a port of the machine's own serial hardware, where other
                          // equipment may hang: scanned only when asked for

    bool operator==(const ScanPort&) const = default;
};

// Every COM number of ports that stands for a device, in number order, with the adapter's
// name. Built-in ports are the ttyS devices; every other device (a USB adapter, a device the
// command line maps) is scanned by default.
QList<ScanPort> ScanPorts(const ComPortMap& ports);

// How a port is named in the scan's lines: "COM3 (FTDI FT232R USB UART, serial A10K4XYZ)",
// "COM3 (/dev/pts/4)" without a name, "COM3" for a number that stands for no device or for
// the system's own COM3 without a name; a port without COM number by its path, with the name
// in brackets when there is one.
QString PortTitle(const ScanPort& port);

struct StationAnswer {
    ScanPort port;
    int station = 0;

    bool operator==(const StationAnswer&) const = default;
};

// "COM3 (FTDI FT232R USB UART, serial A10K4XYZ): station 12".
QString AnswerText(const StationAnswer& answer);

// A port that could not be scanned, with the message the transfers would give for it.
struct ScanFailure {
    ScanPort port;
    QString message;
};

// What the scan reports while it runs, on the scan's thread and in order.
class ScanObserver {
public:
    virtual ~ScanObserver() = default;
    // station of port is being asked.
    virtual void asking(const ScanPort& port, int station) {
        Q_UNUSED(port);
        Q_UNUSED(station);
    }
    // Stations asked (or passed over with a port that failed) out of all stations of all
    // ports: from 0 before the first, total of total after the last.
    virtual void progress(int done, int total) {
        Q_UNUSED(done);
        Q_UNUSED(total);
    }
    virtual void answered(const StationAnswer& answer) { Q_UNUSED(answer); }
    // The port could not be opened, or stopped taking or giving bytes; its scan ended.
    virtual void failed(const ScanFailure& failure) { Q_UNUSED(failure); }
};

struct ScanSettings {
    int stationWaitMs = kStationWaitMs;
    // A stop request ends the scan within about kStopLatencyMs, with the port closed.
    std::stop_token stop;
};

struct ScanOutcome {
    QList<StationAnswer> answers; // in the order found
    QList<ScanFailure> failures;
    bool cancelled = false;
};

// Scans the ports one after the other. COM numbers are opened through map, so that a port
// that cannot be opened is explained as a transfer explains it. Blocks until the last port is
// closed.
ScanOutcome ScanStations(const QList<ScanPort>& ports, const ComPortMap& map,
                         const ScanSettings& settings, ScanObserver& observer);

} // namespace qn520
