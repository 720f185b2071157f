/*
 * Turns the error number of a failed open or setup into a message a technician can act on.
 * OpenFailureMessage picks a hint by the kind of error, and the hint's facts are looked up at that
 * moment: group membership for a refusal, /proc for a busy device, the COM number map for a
 * missing one. The lookups return plain structures and the hint functions just word them, so the
 * two can be used apart. A lookup that finds nothing leads to a more general text.
 */
#include "PortAccess.h"

#include "ComPortMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qn520 {

QString SystemErrorText(int error) {
    QString text = QString::fromLocal8Bit(std::strerror(error));
    // Removes blanks and full stops in whatever order they end the text, so it can be placed
    // inside a longer sentence.
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == u'.'))
        text.chop(1);
    return text;
}

QList<DeviceHolder> FindDeviceHolders(const QString& device, const QString& procRoot) {
    // The links under fd name the real device node, so a device given through a symbolic link has
    // to be resolved before comparing. The result is empty when the device does not exist, and
    // then there is nothing to search for.
    const QString target = QFileInfo(device).canonicalFilePath();
    QList<DeviceHolder> holders;
    if (target.isEmpty())
        return holders;
    const QDir proc(procRoot);
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        // Directories in /proc whose names are not numbers do not stand for processes.
        if (!isPid)
            continue;
        const QDir fds(proc.filePath(entry + QStringLiteral("/fd")));
        // The System filter is needed because QDir otherwise leaves out entries that lead to
        // device files, the very ones looked for. A directory this user may not read gives an
        // empty list.
        for (const QString& fd :
             fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            if (QFileInfo(fds.filePath(fd)).symLinkTarget() != target)
                continue;
            QFile comm(proc.filePath(entry + QStringLiteral("/comm")));
            QString name;
            if (comm.open(QIODevice::ReadOnly))
                name = QString::fromLocal8Bit(comm.readAll()).trimmed();
            holders.append({pid, name});
            // One match is enough: a process with several descriptors on the device is listed
            // once.
            break;
        }
    }
    return holders;
}

// Compares two views of membership: what the group database says, and which groups this process
// really runs with. They differ after the user was added to a group, until the next login.
GroupAccess DeviceGroupAccess(const QString& device) {
    GroupAccess access;
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0)
        return access;
    const struct group* gr = ::getgrgid(st.st_gid);
    if (!gr)
        return access;
    access.group = QString::fromLocal8Bit(gr->gr_name);
    const gid_t gid = gr->gr_gid;

    // The primary group is compared by number, as the member list of a group need not name users
    // who have it as their primary group.
    if (const struct passwd* pw = ::getpwuid(::getuid())) {
        access.listed = pw->pw_gid == gid;
        for (char** member = gr->gr_mem; member && *member && !access.listed; ++member)
            access.listed = std::strcmp(*member, pw->pw_name) == 0;
    }
    access.effective = ::getegid() == gid;
    // The first call, with size 0, just asks for the number of supplementary groups; the second
    // fetches them.
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(std::size_t(count), 0);
        const int got = ::getgroups(count, groups.data());
        for (int i = 0; i < got && !access.effective; ++i)
            access.effective = groups[std::size_t(i)] == gid;
    }
    return access;
}

QString AccessHint(const QString& device, const GroupAccess& access) {
    if (access.group.isEmpty())
        return QStringLiteral("You have no permission to use %1.").arg(device);
    // Listed but not effective means the membership exists and this session does not have it yet,
    // so a new login helps. The effective case below means that group membership is not what is
    // missing.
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

namespace {

// A comNumber of 0 means the device was given by its path, so the text then speaks of the path
// alone. An empty device with a COM number means that number is not assigned.
QString MissingHint(const QString& device, int comNumber, const ComPortMap* map) {
    QStringList lines;
    if (comNumber > 0 && device.isEmpty())
        lines.append(QStringLiteral("COM%1 stands for no serial device.").arg(comNumber));
    else if (comNumber > 0)
        lines.append(QStringLiteral("COM%1 stands for %2, which does not exist.")
                         .arg(comNumber)
                         .arg(device));
    else
        lines.append(QStringLiteral("%1 does not exist.").arg(device));
    // Without a map the list is empty, and the text is the same as for a map with no assignments.
    const QStringList now = map ? map->assignments() : QStringList();
    if (now.isEmpty())
        lines.append(QStringLiteral("No serial device is present now. Plug in the adapter and "
                                    "try again."));
    else
        lines.append(QStringLiteral("Serial devices now: %1. Choose one of these COM numbers.")
                         .arg(now.join(QStringLiteral(", "))));
    return lines.join(u'\n');
}

} // namespace

QString OpenFailureMessage(int error, const QString& device, int comNumber, const ComPortMap* map) {
    QString message = QStringLiteral("Cannot open serial port: Error %1 %2")
                          .arg(error)
                          .arg(SystemErrorText(error));
    QString hint;
    if (error == EACCES || error == EPERM)
        hint = AccessHint(device, DeviceGroupAccess(device));
    else if (error == EBUSY || error == EWOULDBLOCK)
        hint = BusyHint(device, FindDeviceHolders(device));
    else if (IsMissingDevice(error))
        hint = MissingHint(device, comNumber, map);
    else if (error == ENOTTY)
        hint = QStringLiteral("%1 is not a serial device.").arg(device);
    if (!hint.isEmpty())
        message += u'\n' + hint;
    return message;
}

// ENOENT means the device node is gone; ENODEV and ENXIO mean that a node may exist with no device
// behind it.
bool IsMissingDevice(int error) {
    return error == ENOENT || error == ENODEV || error == ENXIO;
}

QString SetupFailureMessage(int error, const QString& device) {
    // The system text and the device name are filled in by one arg call, so a percent sign in the
    // first is not taken as a place for the second.
    return QStringLiteral("Cannot set up serial port: Error %1 %2\n%3 did not take the "
                          "settings of the controller's line (2400 baud, 8 data bits, no "
                          "parity, 1 stop bit, no flow control). Check that it is a serial "
                          "port, or try another adapter.")
        .arg(error)
        .arg(SystemErrorText(error), device);
}

} // namespace qn520
