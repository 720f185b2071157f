/*
 * Turns error codes and facts about a device into the text a technician reads, and opens nothing
 * itself. OpenFailureMessage picks one of the hint functions by error number and hands it what it
 * has found out: the group membership, the holders or the COM map. The hints only choose wording,
 * so they depend on their arguments alone, except that the missing-device hint asks the map for
 * its present assignments.
 */
#include "PortAccess.h"

#include "ComPortMap.h"

#include <cstring>

namespace qn520 {

QString SystemErrorText(int error) {
    QString text = QString::fromLocal8Bit(std::strerror(error));
    // Only the end is trimmed, so "Access denied. " becomes "Access denied" while full stops
    // inside the text stay; the messages put their own line breaks after it.
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == u'.'))
        text.chop(1);
    return text;
}

// The cases run from least to most known. A user just added with usermod has listed true and
// effective false and is told to log in again; one who already has the group is sent to the
// device's permissions instead, since joining would change nothing.
QString AccessHint(const QString& device, const GroupAccess& access) {
    if (access.group.isEmpty())
        return QStringLiteral("You have no permission to use %1.").arg(device);
    if (access.listed && !access.effective)
        return QStringLiteral("%1 belongs to the group \"%2\". You are a member of \"%2\", but "
                              "this session started before you joined it: log out and in "
                              "again, then retry.")
            .arg(device, access.group);
    if (access.effective)
        return QStringLiteral("%1 belongs to the group \"%2\", which you are in, but it still "
                              "refuses access. Check the device's permissions.")
            .arg(device, access.group);
    return QStringLiteral("%1 belongs to the group \"%2\". Ask your administrator to add you "
                          "to it (sudo usermod -aG %2 $USER), then log out and in again.")
        .arg(device, access.group);
}

QString HolderText(const DeviceHolder& holder) {
    return QStringLiteral("%1 (process %2)")
        .arg(holder.name.isEmpty() ? QStringLiteral("unknown") : holder.name)
        .arg(holder.pid);
}

// An empty list means that no holder could be found, not that the device is free: the caller
// already knows it is busy.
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

QString MissingHint(const QString& device, int comNumber, const ComPortMap* map) {
    QStringList lines;
    // A COM number with an empty device was never assigned; one with a device points to something
    // that has gone. With comNumber 0 the user named the device directly, so no COM number is
    // mentioned.
    if (comNumber > 0 && device.isEmpty())
        lines.append(QStringLiteral("COM%1 stands for no serial device.").arg(comNumber));
    else if (comNumber > 0)
        lines.append(QStringLiteral("COM%1 stands for %2, which does not exist.")
                         .arg(comNumber)
                         .arg(device));
    else
        lines.append(QStringLiteral("%1 does not exist.").arg(device));
    // A null map gives the same text as a map without assignments.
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
    // The error number fills %1 first; the last two texts then go into %2 and %3 in a single call,
    // so a percent sign in the system's text is not taken for a place marker.
    return QStringLiteral("Cannot set up serial port: Error %1 %2\n%3 did not take the "
                          "settings of the controller's line (2400 baud, 8 data bits, no "
                          "parity, 1 stop bit, no flow control). Check that it is a serial "
                          "port, or try another adapter.")
        .arg(error)
        .arg(PortErrorText(error), device);
}

} // namespace qn520
