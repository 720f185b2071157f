#include "PortAccess.h"

#include "ComPortMap.h"
#include "WindowsComPorts.h"
#include "model/WindowsErrorText.h"

#include <windows.h>

namespace qn520 {

namespace {

// The port as the messages name it: "COM4" for \\.\COM4.
QString ShownName(const QString& device) {
    if (const std::optional<int> n = ComPortNumber(device))
        return QStringLiteral("COM%1").arg(*n);
    return device;
}

} // namespace

QString PortErrorText(int error) {
    return WindowsErrorText(DWORD(error));
}

QString OpenFailureMessage(int error, const QString& device, int comNumber, const ComPortMap* map) {
    QString message =
        QStringLiteral("Cannot open serial port: Error %1 %2").arg(error).arg(PortErrorText(error));
    const QString name = ShownName(device);
    QString hint;
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
        // Windows gives a port to one opener at a time and does not say to which.
        hint = BusyHint(name, {});
    } else if (IsMissingDevice(error)) {
        // What the system lists now, when the caller has no map of its own.
        const ComPortMap now = map ? ComPortMap() : ComPortMap::FromSystem();
        // COM n is the system's COMn: "COM11 does not exist".
        const bool ownName = name == QStringLiteral("COM%1").arg(comNumber);
        hint = MissingHint(name, ownName ? 0 : comNumber, map ? map : &now);
    } else if (error == ERROR_INVALID_NAME || error == ERROR_INVALID_FUNCTION) {
        hint = QStringLiteral("%1 is not a serial port.").arg(name);
    }
    if (!hint.isEmpty())
        message += u'\n' + hint;
    return message;
}

bool IsMissingDevice(int error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_DEV_NOT_EXIST || error == ERROR_DEVICE_NOT_CONNECTED;
}

} // namespace qn520
