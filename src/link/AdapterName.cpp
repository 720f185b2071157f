#include "AdapterName.h"

#include "PortList.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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

// udev writes a byte it does not keep in a link name as \xNN.
QString Unescaped(const QString& text) {
    static const QRegularExpression escape(QStringLiteral("\\\\x([0-9a-fA-F]{2})"));
    QString out;
    qsizetype from = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        out += text.mid(from, match.capturedStart() - from);
        out += QChar(match.captured(1).toUShort(nullptr, 16));
        from = match.capturedEnd();
    }
    return out + text.mid(from);
}

} // namespace

QString AdapterNameFrom(const QString& manufacturer, const QString& product,
                        const QString& serial) {
    QString name = product;
    if (!manufacturer.isEmpty() && !product.startsWith(manufacturer, Qt::CaseInsensitive))
        name = product.isEmpty() ? manufacturer : manufacturer + u' ' + product;
    if (!serial.isEmpty())
        name += (name.isEmpty() ? QStringLiteral("serial ") : QStringLiteral(", serial ")) + serial;
    return name;
}

QString NameFromById(const QString& byIdName) {
    static const QRegularExpression form(
        QStringLiteral("^usb-(.+?)(-if[0-9a-fA-F]{2})?(-port\\d+)?$"));
    static const QRegularExpression serialForm(QStringLiteral("^(?=.*\\d)[A-Za-z0-9]+$"));
    const auto match = form.match(byIdName);
    if (!match.hasMatch())
        return {};
    QStringList parts = Unescaped(match.captured(1)).split(u'_', Qt::SkipEmptyParts);
    QString serial;
    if (parts.size() > 1 && serialForm.match(parts.constLast()).hasMatch())
        serial = parts.takeLast();
    return AdapterNameFrom({}, parts.join(u' '), serial);
}

QString AdapterName(const QString& device, const QString& sysRoot, const QString& byIdDir) {
    if (device.isEmpty())
        return {};
    if (const QString name = NameFromSysfs(device, sysRoot); !name.isEmpty())
        return name;
    return NameFromById(ByIdName(device, byIdDir));
}

} // namespace qn520
