#include "PortList.h"

#include "PortAccess.h"

#include "WindowsComPorts.h"
#include "WindowsPortClaim.h"

#include <windows.h>

namespace qn520 {

QString PortListingHelp() {
    return QStringLiteral("numbered as the system numbers its COM ports, as in the window, with "
                          "the name the device manager shows, and the program of this tool that "
                          "holds it now. No port is opened to list it (an open raises a port's "
                          "control lines, and a Bluetooth port may take seconds to answer): a "
                          "port that another program holds says so when it is used");
}

// The ports come from the system's list, and none is opened: opening a port raises its DTR
// and RTS lines, which some devices take as a signal, and a Bluetooth port may block for
// seconds while it looks for its partner. Who holds a port is what the tool's own claims say
// (PortClaim); another program's hold shows when the port is used. The folders are a Linux
// notion and are not looked at.
void ExamineLocalPort(PortListing& port, const ComPortMap& ports, const QString&, const QString&) {
    port.byIdName = ports.name(port.comNumber);
    port.mayOpen = true;
    const std::optional<int> number = ComPortNumber(port.device);
    if (!number)
        return;
    if (const std::optional<DeviceHolder> holder = PortClaim::Holder(*number)) {
        port.mayOpen = false;
        if (holder->pid != 0)
            port.holders.append(*holder);
        port.accessHint = BusyHint(QStringLiteral("COM%1").arg(*number), port.holders);
    }
}

} // namespace qn520
