#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace qn520 {

// The serial devices of the machine in COM order: USB adapters first (ttyUSB*, then ttyACM*),
// then built-in ports that have hardware behind them (ttyS* with a device link whose port type
// is not unknown). Each group in natural order (ttyUSB2 before ttyUSB10). Only devices whose
// node exists under devRoot are listed. Returns full device paths under devRoot.
QStringList ScanSerialDevices(const QString& sysRoot = "/sys", const QString& devRoot = "/dev");

// One "--port N=DEVICE" mapping from the command line.
struct PortOverride {
    int comNumber = 0;
    QString device; // a full path; a bare name such as ttyUSB0 is taken under /dev
};

// Parses "N=DEVICE" with N a COM number from 1 to 32. On a fault returns nothing and sets
// error (if given) to a message that says what form is expected.
std::optional<PortOverride> ParsePortOverride(const QString& argument, QString* error = nullptr);

// What each COM number stands for: COM n is the n-th scanned device, unless the command line
// maps n to a device of its own.
class ComPortMap {
public:
    ComPortMap() = default;
    explicit ComPortMap(QStringList scanned) : scanned_(std::move(scanned)) {}

    // The map of the machine as it is now.
    static ComPortMap FromSystem() { return ComPortMap(ScanSerialDevices()); }

    void setOverride(int comNumber, const QString& device) { overrides_[comNumber] = device; }
    void addOverride(const PortOverride& o) { setOverride(o.comNumber, o.device); }

    // The device path of COM n; empty when n stands for nothing.
    QString device(int comNumber) const;

    // The label beside the COM port field: "COM3 = /dev/ttyUSB0" or "COM3: no serial device".
    QString describe(int comNumber) const;

    // Every COM number that stands for a device, in number order, each as describe() says it.
    QStringList assignments() const;

    const QStringList& scanned() const { return scanned_; }

private:
    QStringList scanned_;
    QMap<int, QString> overrides_;
};

} // namespace qn520
