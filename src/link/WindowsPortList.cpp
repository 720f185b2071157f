#include "PortList.h"

#include "PortAccess.h"

#include "WindowsComPorts.h"

#include <windows.h>

namespace qn520 {

QString PortListingHelp() {
    return QStringLiteral("numbered as the system numbers its COM ports, as in the window, with "
                          "the name the device manager shows, and whether it is free now (no "
                          "other program holds it)");
}

// Windows tells neither who holds a port nor, short of opening it, whether it is free: the
// port is opened for a moment (its settings untouched) and closed at once. A port that another
// program holds refuses the open with ERROR_ACCESS_DENIED. The folders are a Linux notion and
// are not looked at.
void ExamineLocalPort(PortListing& port, const ComPortMap& ports, const QString&, const QString&) {
    const QString& device = port.device;
    port.byIdName = ports.name(port.comNumber);
    const std::optional<int> number = ComPortNumber(device);
    const QString path = number ? ComPortPath(*number) : device;
    const HANDLE handle =
        ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                      0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        port.mayOpen = true;
        return;
    }
    const DWORD error = ::GetLastError();
    port.accessHint = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION
                          ? BusyHint(device, {})
                          : QStringLiteral("%1: %2").arg(device, PortErrorText(int(error)));
}

} // namespace qn520
