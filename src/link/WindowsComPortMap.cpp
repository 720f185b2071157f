#include "ComPortMap.h"

#include "WindowsComPorts.h"

namespace qn520 {

const ComNumberHelp& SystemComNumberHelp() {
    static const ComNumberHelp help{QStringLiteral("COM4 or 4, 1 to 256"),
                                    QStringLiteral("COM n is the system's COMn"),
                                    QStringLiteral("\\\\.\\COM12"),
                                    QStringLiteral("COM N standing for DEVICE, such as "
                                                   "3=\\\\.\\COM12")};
    return help;
}

QString UnlistedComDevice(int comNumber) {
    return QStringLiteral("COM%1").arg(comNumber);
}

// On Windows COM n is the system's own COMn: entry n - 1 is "COMn" where the system lists that
// port and empty where it does not. The folders are a Linux notion and are not looked at.
QStringList ScanSerialDevices(const QString&, const QString&) {
    QStringList devices;
    for (const ComPortEntry& port : SystemComPorts()) {
        while (devices.size() < port.comNumber)
            devices.append(QString());
        devices[port.comNumber - 1] = QStringLiteral("COM%1").arg(port.comNumber);
    }
    return devices;
}

} // namespace qn520
