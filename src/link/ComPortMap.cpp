/*
 * Turns COM numbers into device paths or network addresses and back, and describes them for the
 * user. A lookup asks the overrides first and then the scanned list, and the reverse search, the
 * labels and the listing all go through that same lookup. Parsing a command-line mapping yields a
 * normalised device text, which the caller adds to the map as an override. The stored scan folders
 * decide whether a map can be rescanned and whether adapter names are looked up.
 */
#include "ComPortMap.h"

#include "AdapterName.h"
#include "PortName.h"
#include "model/SiteSettings.h"

#include <QFileInfo>

namespace qn520 {

namespace {

constexpr int kComMin = SiteSettings::kComMin;

} // namespace

Result<PortOverride> ParsePortOverride(const QString& argument) {
    auto fail = [&](const QString& why) {
        return Failure{QStringLiteral("Invalid --port value \"%1\": %2. Expected N=DEVICE, for "
                                      "example 3=%3 or 5=rfc2217://10.0.0.7:4001, with N (or "
                                      "COMN) from %4 to %5.")
                           .arg(argument, why, SystemComNumberHelp().device)
                           .arg(kComMin)
                           .arg(SiteSettings::ComMax())};
    };
    // The first "=" splits the argument, so a device text may itself contain one.
    const auto eq = argument.indexOf(u'=');
    if (eq < 0)
        return fail(QStringLiteral("no \"=\""));
    bool ok = false;
    int number = argument.left(eq).trimmed().toInt(&ok);
    // A plain number such as "3" wins; the COMn form counts only when toInt has failed, as it does
    // for "COM3".
    if (const std::optional<int> com = ComNumberName(argument.left(eq)); !ok && com) {
        number = *com;
        ok = true;
    }
    if (!ok)
        return fail(QStringLiteral("\"%1\" is not a COM number").arg(argument.left(eq)));
    if (number < kComMin || number > SiteSettings::ComMax())
        return fail(QStringLiteral("COM%1 is out of range").arg(number));
    QString device = argument.mid(eq + 1).trimmed();
    if (device.isEmpty())
        return fail(QStringLiteral("no device"));
    if (IsNetworkPortName(device)) {
        const Result<NetworkAddress> address = ParseNetworkAddress(device);
        if (!address)
            return address.failure();
        // The address is stored as url() spells it, not as typed, because comNumberOf compares
        // network addresses as text.
        return PortOverride{number, address->url()};
    }
    // A Windows port's name is spelled as Windows does (COM4 for com4 or COM4:); any other bare
    // name is a device under /dev, except a Windows port's path (\\.\COM4).
    if (const std::optional<int> com = ComNumberName(device))
        device = QStringLiteral("COM%1").arg(*com);
    else if (!device.startsWith(u'/') && !device.startsWith(u'\\'))
        device.prepend(QStringLiteral("/dev/"));
    return PortOverride{number, device};
}

ComPortMap ComPortMap::FromSystem(const QString& sysRoot, const QString& devRoot) {
    ComPortMap map(ScanSerialDevices(sysRoot, devRoot));
    map.sysRoot_ = sysRoot;
    map.devRoot_ = devRoot;
    return map;
}

void ComPortMap::Rescan() {
    // An empty sysRoot_ marks a map built from a fixed list, which has no folder to scan again.
    if (!sysRoot_.isEmpty())
        scanned_ = ScanSerialDevices(sysRoot_, devRoot_);
}

QString ComPortMap::device(int comNumber) const {
    // An override hides the scanned device of its number without moving the others: with COM1
    // overridden, COM2 is still the second scanned device.
    if (const auto it = overrides_.constFind(comNumber); it != overrides_.cend())
        return *it;
    if (comNumber >= 1 && comNumber <= scanned_.size())
        return scanned_.at(comNumber - 1);
    return {};
}

int ComPortMap::comNumberOf(const QString& device) const {
    // Links such as those under /dev/serial/by-id are resolved to their node, so either spelling
    // finds the number. A network address has no node and can match by text only.
    const QString node =
        IsNetworkPortName(device) ? QString() : QFileInfo(device).canonicalFilePath();
    // Searching upwards gives the lowest number when several stand for the same device.
    for (int n = kComMin; n <= SiteSettings::ComMax(); ++n) {
        const QString path = this->device(n);
        // canonicalFilePath() is empty for a path that does not exist, so without the test on node
        // two missing devices would count as the same one.
        if (!path.isEmpty() &&
            (path == device || (!node.isEmpty() && QFileInfo(path).canonicalFilePath() == node)))
            return n;
    }
    return 0;
}

QString ComPortMap::name(int comNumber) const {
    // Covers a number that stands for a network address, which has no USB adapter to look up.
    if (sysRoot_.isEmpty() || IsNetworkPortName(device(comNumber)))
        return {};
    return AdapterName(device(comNumber), sysRoot_, devRoot_ + QStringLiteral("/serial/by-id"));
}

QString ComPortMap::describe(int comNumber) const {
    const QString path = device(comNumber);
    if (path.isEmpty())
        return QStringLiteral("COM%1: no serial device").arg(comNumber);
    const QString adapter = name(comNumber);
    // Where COM n is the system's own port of that name (Windows), the name says it all.
    if (path == QStringLiteral("COM%1").arg(comNumber))
        return adapter.isEmpty() ? path : QStringLiteral("%1 (%2)").arg(path, adapter);
    if (adapter.isEmpty())
        return QStringLiteral("COM%1 = %2").arg(comNumber).arg(path);
    return QStringLiteral("COM%1 = %2 (%3)").arg(comNumber).arg(path, adapter);
}

QStringList ComPortMap::assignments() const {
    QStringList out;
    // Walks the whole COM range rather than the scanned list, so that overrides beyond its end are
    // listed as well.
    for (int n = kComMin; n <= SiteSettings::ComMax(); ++n)
        if (!device(n).isEmpty())
            out.append(describe(n));
    return out;
}

} // namespace qn520
