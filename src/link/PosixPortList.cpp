// The COM numbers' devices on a POSIX system: may this user open them (access()), and which
// other processes hold them.
#include "PortList.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace qn520 {

QString PortListingHelp() {
    return QStringLiteral("numbered as in the window (USB adapters first, then built-in ports), "
                          "with the adapter's name under /dev/serial/by-id, whether you may "
                          "open it, and which programs hold it now");
}

void ExamineLocalPort(PortListing& port, const ComPortMap&, const QString& byIdDir,
                      const QString& procRoot) {
    const QString& device = port.device;
    port.byIdName = ByIdName(device, byIdDir);
    port.mayOpen = ::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0;
    if (!port.mayOpen)
        port.accessHint = QFileInfo::exists(device)
                              ? AccessHint(device, DeviceGroupAccess(device))
                              : QStringLiteral("%1 does not exist.").arg(device);
    // Other programs: this one never holds a port while it lists them.
    for (const DeviceHolder& holder : FindDeviceHolders(device, procRoot))
        if (holder.pid != ::getpid())
            port.holders.append(holder);
}

} // namespace qn520
