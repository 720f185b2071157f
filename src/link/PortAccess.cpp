#include "PortAccess.h"

#include "ComPortMap.h"

#include <QStringList>

namespace qn520 {

QString QuotedErrorText(QString text) {
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == u'.'))
        text.chop(1);
    return text;
}

QString HolderText(const DeviceHolder& holder) {
    return QStringLiteral("%1 (process %2)")
        .arg(holder.name.isEmpty() ? QStringLiteral("unknown") : holder.name)
        .arg(holder.pid);
}

QString BusyHint(const QString& device, const QList<DeviceHolder>& holders) {
    if (holders.isEmpty())
        return QStringLiteral("%1 is in use by another program. Close that program and try "
                              "again.")
            .arg(device);
    QStringList names;
    for (const DeviceHolder& h : holders)
        names.append(HolderText(h));
    return QStringLiteral("%1 is in use by %2. Close it and try again.")
        .arg(device, names.join(QStringLiteral(", ")));
}

QString MissingDeviceHint(const QString& device, int comNumber, const ComPortMap* map) {
    QStringList lines;
    if (comNumber > 0 && device.isEmpty())
        lines.append(QStringLiteral("COM%1 stands for no serial device.").arg(comNumber));
    else if (comNumber > 0)
        lines.append(QStringLiteral("COM%1 stands for %2, which does not exist.")
                         .arg(comNumber)
                         .arg(device));
    else
        lines.append(QStringLiteral("%1 does not exist.").arg(device));
    const QStringList now = map ? map->assignments() : QStringList();
    if (now.isEmpty())
        lines.append(QStringLiteral("No serial device is present now. Plug in the adapter and "
                                    "try again."));
    else
        lines.append(QStringLiteral("Serial devices now: %1. Choose one of these COM numbers.")
                         .arg(now.join(QStringLiteral(", "))));
    return lines.join(u'\n');
}

QString SetupFailureMessage(int error, const QString& device) {
    return QStringLiteral("Cannot set up serial port: Error %1 %2\n%3 did not take the "
                          "settings of the controller's line (2400 baud, 8 data bits, no "
                          "parity, 1 stop bit, no flow control). Check that it is a serial "
                          "port, or try another adapter.")
        .arg(error)
        .arg(SystemErrorText(error), device);
}

} // namespace qn520
