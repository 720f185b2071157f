// The COM numbers' devices on a POSIX system: may this user open them (access()), and which
// other processes hold them.
#include "PortList.h"

#include "PortName.h"
#include "model/SiteSettings.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace qn520 {

QList<PortListing> ListPorts(const ComPortMap& ports, const QString& byIdDir,
                             const QString& procRoot) {
    QList<PortListing> list;
    for (int n = SiteSettings::kComMin; n <= SiteSettings::kComMax; ++n) {
        const QString device = ports.device(n);
        if (device.isEmpty())
            continue;
        PortListing port;
        port.comNumber = n;
        port.device = device;
        if (IsNetworkPortName(device)) {
            // A device server's port: nothing on this machine to look at before connecting.
            port.mayOpen = true;
            list.append(port);
            continue;
        }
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
        list.append(port);
    }
    return list;
}

} // namespace qn520
