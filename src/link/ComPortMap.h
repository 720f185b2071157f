#pragma once

#include "model/Result.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace qn520 {

// The serial devices of the machine in COM order: USB adapters first (ttyUSB*, then ttyACM*),
// then built-in ports that have hardware behind them (ttyS* with a device link whose port type
// is not unknown). Each group in natural order (ttyUSB2 before ttyUSB10). Only devices whose
// node exists under devRoot are listed. Returns full device paths under devRoot.
QStringList ScanSerialDevices(const QString& sysRoot = "/sys", const QString& devRoot = "/dev");

// How the programs' help tells a COM number on this system.
struct ComNumberHelp {
    QString typed;   // a COM number as one types it, and how far they go: "3 or COM3, 1 to 32"
    QString meaning; // what COM n stands for: "COM n is the n-th serial device of the machine,
                     // USB adapters first"
    QString device;  // a device as --port takes it: "/dev/ttyUSB0"
    QString mapping; // what N=DEVICE does: "COM N standing for DEVICE"
};
const ComNumberHelp& SystemComNumberHelp();

// The device to try for a COM number that stands for nothing in the map: on Windows the
// system's own COMn, which a driver may open though the system's list of serial ports lacks
// it; nothing on POSIX systems, where a number stands only for a device found.
QString UnlistedComDevice(int comNumber);

// One "--port N=DEVICE" mapping from the command line.
struct PortOverride {
    int comNumber = 0;
    QString device; // a full path (a bare name such as ttyUSB0 is taken under /dev), or a
                    // network address as NetworkAddress::url() writes it
};

// Parses "N=DEVICE" with N a COM number (1 to SiteSettings::ComMax(), also written COMn in any
// case) and DEVICE a device or a network address (tcp://HOST:PORT, rfc2217://HOST:PORT). On a
// fault the message says what is wrong and what form is expected.
Result<PortOverride> ParsePortOverride(const QString& argument);

// What each COM number stands for: COM n is the n-th scanned device, unless the command line
// maps n to a device of its own.
class ComPortMap {
public:
    ComPortMap() = default;
    // A fixed list of devices, which Rescan() keeps.
    explicit ComPortMap(QStringList scanned) : scanned_(std::move(scanned)) {}

    // The map of the machine as it is now; Rescan() looks again under the same folders.
    static ComPortMap FromSystem(const QString& sysRoot = QStringLiteral("/sys"),
                                 const QString& devRoot = QStringLiteral("/dev"));

    // Scans the serial devices again, keeping the overrides: an adapter plugged in or pulled
    // out since the last scan is seen. A map made from a fixed list keeps its list.
    void Rescan();

    void setOverride(int comNumber, const QString& device) { overrides_[comNumber] = device; }
    void addOverride(const PortOverride& o) { setOverride(o.comNumber, o.device); }

    // The device path of COM n; empty when n stands for nothing.
    QString device(int comNumber) const;
    // The COM number that stands for device now (the same path, or a link to the same node);
    // 0 when none does.
    int comNumberOf(const QString& device) const;
    // The name of the adapter behind COM n (AdapterName), looked up under the folders the map
    // was scanned in; empty for a fixed list, a built-in port or a device without one.
    QString name(int comNumber) const;

    // The label beside the COM port field: "COM3 = /dev/ttyUSB0 (FTDI FT232R USB UART, serial
    // A10K4XYZ)", "COM3 = /dev/ttyS0" or "COM3: no serial device".
    QString describe(int comNumber) const;

    // Every COM number that stands for a device, in number order, each as describe() says it.
    QStringList assignments() const;

    const QStringList& scanned() const { return scanned_; }
    // Where the devices are scanned; empty for a fixed list.
    const QString& sysRoot() const { return sysRoot_; }
    const QString& devRoot() const { return devRoot_; }

private:
    QStringList scanned_;
    QMap<int, QString> overrides_;
    QString sysRoot_; // where the devices were scanned; empty for a fixed list
    QString devRoot_;
};

} // namespace qn520
