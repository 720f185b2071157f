#include "AdapterName.h"

#include "PortList.h"

#include <QFile>
#include <QFileInfo>

namespace qn520 {

namespace {

// How far above the tty's device the USB device may sit: a USB serial converter's tty hangs
// below its interface (ttyUSB0 -> 1-1:1.0 -> 1-1), a modem's tty is the interface itself.
constexpr int kLevelsUp = 3;

QString ReadAttribute(const QString& dir, const QString& name) {
    QFile file(dir + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(256)).simplified();
}

// The name from the USB device above the tty, found by walking up from the tty's device link
// to the first folder with a product or manufacturer; never above sysRoot.
QString NameFromSysfs(const QString& device, const QString& sysRoot) {
    QString tty = QFileInfo(device).canonicalFilePath();
    tty = QFileInfo(tty.isEmpty() ? device : tty).fileName();
    if (tty.isEmpty())
        return {};
    const QString top = QFileInfo(sysRoot).canonicalFilePath();
    QString dir =
        QFileInfo(sysRoot + QStringLiteral("/class/tty/") + tty + QStringLiteral("/device"))
            .canonicalFilePath();
    for (int level = 0; level <= kLevelsUp && !dir.isEmpty() && dir != top; ++level) {
        const QString manufacturer = ReadAttribute(dir, QStringLiteral("manufacturer"));
        const QString product = ReadAttribute(dir, QStringLiteral("product"));
        if (!manufacturer.isEmpty() || !product.isEmpty())
            return AdapterNameFrom(manufacturer, product,
                                   ReadAttribute(dir, QStringLiteral("serial")));
        const QString parent = QFileInfo(dir).path();
        if (parent == dir)
            break;
        dir = parent;
    }
    return {};
}

} // namespace

QString AdapterName(const QString& device, const QString& sysRoot, const QString& byIdDir) {
    if (device.isEmpty())
        return {};
    if (const QString name = NameFromSysfs(device, sysRoot); !name.isEmpty())
        return name;
    return NameFromById(ByIdName(device, byIdDir));
}

} // namespace qn520
