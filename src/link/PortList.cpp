/*
 * Builds the port list by walking the COM numbers in order and asking the map what each stands
 * for. Network addresses are marked openable at once, while a local device goes to
 * ExamineLocalPort, which fills in the rest of its entry.
 */
#include "PortList.h"

#include "PortName.h"
#include "model/SiteSettings.h"

#include <QDir>
#include <QFileInfo>

namespace qn520 {

QString ByIdName(const QString& device, const QString& byIdDir) {
    // Both sides are resolved to their real path, so device may itself be a link. A device that
    // does not exist resolves to nothing and has no name.
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const QDir dir(byIdDir);
    // QDir::System is needed because links to device nodes count as system files. Sorting by name
    // makes the choice repeatable when several links lead to one device.
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name))
        if (QFileInfo(dir.filePath(name)).canonicalFilePath() == target)
            return name;
    return {};
}

QList<PortListing> ListPorts(const ComPortMap& ports, const QString& byIdDir,
                             const QString& procRoot) {
    QList<PortListing> list;
    for (int n = SiteSettings::kComMin; n <= SiteSettings::ComMax(); ++n) {
        const QString device = ports.device(n);
        if (device.isEmpty())
            continue;
        PortListing port;
        port.comNumber = n;
        port.device = device;
        if (IsNetworkPortName(device))
            port.mayOpen = true; // a device server's port: nothing here to look at
        else
            ExamineLocalPort(port, ports, byIdDir, procRoot);
        list.append(port);
    }
    return list;
}

} // namespace qn520
