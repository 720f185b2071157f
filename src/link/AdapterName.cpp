/*
 * Composes a readable adapter name from maker, product and serial number, or recovers these parts
 * from a udev link name first.
 */
#include "AdapterName.h"

#include <QRegularExpression>
#include <QStringList>

namespace qn520 {

namespace {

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
    // "FTDI" with "ftdi FT232R" leaves the product as it is; with an empty product the maker
    // stands alone.
    if (!manufacturer.isEmpty() && !product.startsWith(manufacturer, Qt::CaseInsensitive))
        name = product.isEmpty() ? manufacturer : manufacturer + u' ' + product;
    if (!serial.isEmpty())
        name += (name.isEmpty() ? QStringLiteral("serial ") : QStringLiteral(", serial ")) + serial;
    return name;
}

QString NameFromById(const QString& byIdName) {
    // The first group is lazy so that the optional tail groups get "-if00" and "-port0"; a greedy
    // one would swallow them into the name.
    static const QRegularExpression form(
        QStringLiteral("^usb-(.+?)(-if[0-9a-fA-F]{2})?(-port\\d+)?$"));
    static const QRegularExpression serialForm(QStringLiteral("^(?=.*\\d)[A-Za-z0-9]+$"));
    const auto match = form.match(byIdName);
    if (!match.hasMatch())
        return {};
    QStringList parts = Unescaped(match.captured(1)).split(u'_', Qt::SkipEmptyParts);
    QString serial;
    // A single part stays the product even if it looks like a serial number.
    if (parts.size() > 1 && serialForm.match(parts.constLast()).hasMatch())
        serial = parts.takeLast();
    // The maker is passed empty because it is already among the joined parts.
    return AdapterNameFrom({}, parts.join(u' '), serial);
}

} // namespace qn520
