#include "AdapterName.h"

#include "WindowsComPorts.h"

namespace qn520 {

// The name the device manager shows for the port ("USB Serial Port (COM4)"); the folders are a
// Linux notion and are not looked at.
QString AdapterName(const QString& device, const QString&, const QString&) {
    const std::optional<int> number = ComPortNumber(device);
    if (!number)
        return {};
    for (const ComPortEntry& port : SystemComPorts())
        if (port.comNumber == *number)
            return port.friendlyName;
    return {};
}

} // namespace qn520
