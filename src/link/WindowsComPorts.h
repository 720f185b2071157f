#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace qn520 {

// A serial port the system lists.
struct ComPortEntry {
    int comNumber = 0;    // 4 for COM4
    QString friendlyName; // "USB Serial Port (COM4)"; empty when the system gives none
};

// The serial ports of the machine in number order: every COM port in the system's list of
// serial ports (the registry's SERIALCOMM map), with the friendly name that the device manager
// shows for it where SetupAPI knows the port.
QList<ComPortEntry> SystemComPorts();

// The COM number a port name stands for: "COM4", "com4", "\\.\COM4" give 4; nothing for any
// other name or a number outside COM1 ... COM256.
std::optional<int> ComPortNumber(const QString& name);

// The name a port is opened by: "\\.\COM4" for COM4 (the plain name works only up to COM9).
QString ComPortPath(int comNumber);

inline constexpr int kLastComPort = 256;

} // namespace qn520
