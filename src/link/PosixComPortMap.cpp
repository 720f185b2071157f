/*
 * Finds the serial devices of a POSIX machine by reading the tty class folder of sysfs, and
 * supplies the help text for COM numbers. ScanSerialDevices groups the names by kind, sorts each
 * group by number and keeps those with a node under devRoot. The order of the result matters,
 * because the help text counts COM numbers along it. Both roots are parameters, so the scan can
 * run on any folder tree.
 */
#include "ComPortMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace qn520 {

namespace {

// The names under dir that are prefix + digits, in number order.
QStringList Numbered(const QStringList& names, const QString& prefix) {
    const QRegularExpression pattern(
        QStringLiteral("^%1(\\d+)$").arg(QRegularExpression::escape(prefix)));
    // Pairs sort by number first, so ttyUSB2 comes before ttyUSB10, which sorting by text would
    // reverse.
    QList<std::pair<qulonglong, QString>> found;
    for (const QString& name : names) {
        const auto match = pattern.match(name);
        if (match.hasMatch())
            found.append({match.captured(1).toULongLong(), name});
    }
    std::sort(found.begin(), found.end());
    QStringList out;
    for (const auto& entry : found)
        out.append(entry.second);
    return out;
}

// A built-in port is listed only when the kernel found hardware for it: it has a device link,
// and its port type, where the driver reports one, is not 0 (unknown).
bool HasHardware(const QString& ttyDir) {
    if (!QFileInfo(ttyDir + QStringLiteral("/device")).exists())
        return false;
    QFile type(ttyDir + QStringLiteral("/type"));
    // Without a readable type file the device link alone decides. Text that is not a number also
    // counts as hardware, so only a clear 0 rules a port out.
    if (!type.open(QIODevice::ReadOnly))
        return true;
    bool ok = false;
    const int value = type.readAll().trimmed().toInt(&ok);
    return !ok || value != 0;
}

} // namespace

const ComNumberHelp& SystemComNumberHelp() {
    static const ComNumberHelp help{
        QStringLiteral("3 or COM3, 1 to 32"),
        QStringLiteral("COM n is the n-th serial device of the machine, USB adapters first"),
        QStringLiteral("/dev/ttyUSB0"), QStringLiteral("COM N standing for DEVICE")};
    return help;
}

// Empty for every number: nothing here derives a device from a number alone.
QString UnlistedComDevice(int) {
    return {};
}

QStringList ScanSerialDevices(const QString& sysRoot, const QString& devRoot) {
    const QString classDir = sysRoot + QStringLiteral("/class/tty");
    const QStringList names =
        QDir(classDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    QStringList devices;
    auto add = [&](const QString& name) {
        // sysfs may know a device that has no node under devRoot; it is left out because there
        // would be nothing to open.
        const QString node = devRoot + u'/' + name;
        if (QFileInfo::exists(node))
            devices.append(node);
    };
    // With ttyUSB0, ttyUSB1, ttyACM0 and ttyS0 present, the list has them in just this order.
    // Changing the order of the groups would shift the numbers users know.
    for (const QString& name : Numbered(names, QStringLiteral("ttyUSB")))
        add(name);
    for (const QString& name : Numbered(names, QStringLiteral("ttyACM")))
        add(name);
    for (const QString& name : Numbered(names, QStringLiteral("ttyS")))
        if (HasHardware(classDir + u'/' + name))
            add(name);
    return devices;
}

} // namespace qn520
