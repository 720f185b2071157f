// Serial ports in a Windows build that does not carry the Win32 serial port yet: every COM
// port fails to open with a message that says so and points to the network ports, which do
// work; the port list shows the COM numbers as not usable, and no device changes are
// reported. Network ports (tcp://, rfc2217://) are untouched by this.
#include "DeviceWatcher.h"
#include "PortAccess.h"
#include "PortList.h"
#include "PortName.h"
#include "SerialPort.h"
#include "model/SiteSettings.h"

#include <cerrno>

namespace qn520 {

namespace {

QString UnavailableText() {
    return QStringLiteral("Serial ports are not available in this build of the tool. Use a "
                          "serial device server through a network port (tcp://HOST:PORT or "
                          "rfc2217://HOST:PORT).");
}

} // namespace

Result<std::unique_ptr<SerialPort>> OpenSerialDevice(const QString& device, ReadTimeouts) {
    return Failure{QStringLiteral("Cannot open serial port %1.\n").arg(device) + UnavailableText(),
                   ENOSYS};
}

QString OpenFailureMessage(int error, const QString& device, int comNumber, const ComPortMap* map) {
    QString message = QStringLiteral("Cannot open serial port: Error %1 %2")
                          .arg(error)
                          .arg(SystemErrorText(error));
    if (IsMissingDevice(error))
        message += u'\n' + MissingHint(device, comNumber, map);
    return message;
}

bool IsMissingDevice(int error) {
    return error == ENOENT || error == ENODEV || error == ENXIO;
}

QList<PortListing> ListPorts(const ComPortMap& ports, const QString&, const QString&) {
    QList<PortListing> list;
    for (int n = SiteSettings::kComMin; n <= SiteSettings::kComMax; ++n) {
        const QString device = ports.device(n);
        if (device.isEmpty())
            continue;
        PortListing port;
        port.comNumber = n;
        port.device = device;
        port.mayOpen = IsNetworkPortName(device);
        if (!port.mayOpen)
            port.accessHint = UnavailableText();
        list.append(port);
    }
    return list;
}

DeviceWatcher::DeviceWatcher(QObject* parent) : QObject(parent) {}

void DeviceWatcher::Watch(const QString& devRoot) {
    devRoot_ = devRoot;
}

void DeviceWatcher::WatchById() {}

} // namespace qn520
