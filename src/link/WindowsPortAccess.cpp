#include "PortAccess.h"

#include "ComPortMap.h"
#include "WindowsComPorts.h"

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

QString SystemErrorText(int error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || !text)
        return QStringLiteral("Unknown error");
    const QString message = QString::fromWCharArray(text, qsizetype(length));
    ::LocalFree(text);
    return QuotedErrorText(message);
}

QString OpenFailureMessage(int error, const QString& device, int comNumber, const ComPortMap* map) {
    QString message = QStringLiteral("Cannot open serial port: Error %1 %2")
                          .arg(error)
                          .arg(SystemErrorText(error));
    const QString name = ShownName(device);
    QString hint;
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
        // Windows gives a port to one opener at a time and does not say to which.
        hint = BusyHint(name, {});
    } else if (IsMissingDevice(error)) {
        // What the system lists now, when the caller has no map of its own.
        const ComPortMap now = map ? ComPortMap() : ComPortMap::FromSystem();
        hint = MissingDeviceHint(name, comNumber, map ? map : &now);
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
