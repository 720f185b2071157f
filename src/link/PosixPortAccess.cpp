// Why a serial device cannot be opened, as a POSIX system tells it: errno, the device's group
// and the processes that hold it (from /proc).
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

// Compares the target of each descriptor link with the device's real path. The links name the real
// node, so a by-id name must be resolved first or it would match nothing.
QList<DeviceHolder> FindDeviceHolders(const QString& device, const QString& procRoot) {
    const QString target = QFileInfo(device).canonicalFilePath();
    QList<DeviceHolder> holders;
    if (target.isEmpty())
        return holders;
    const QDir proc(procRoot);
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Besides the processes, /proc has folders such as "sys"; only names that are numbers are
        // process ids.
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QDir fds(proc.filePath(entry + QStringLiteral("/fd")));
        for (const QString& fd :
             fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            // symLinkTarget() reads the link without opening what it leads to, so looking does not
            // disturb the port.
            if (QFileInfo(fds.filePath(fd)).symLinkTarget() != target)
                continue;
            QFile comm(proc.filePath(entry + QStringLiteral("/comm")));
            QString name;
            // The process may have ended since its descriptors were read; it is then listed with
            // an empty name, which HolderText shows as "unknown".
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

// Compares two views of membership: the group database, which changes as soon as the user is
// added, and this process's own groups, which were fixed at login. AccessHint uses the difference
// to tell whether a new login would help.
GroupAccess DeviceGroupAccess(const QString& device) {
    GroupAccess access;
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0)
        return access;
    const struct group* gr = ::getgrgid(st.st_gid);
    if (!gr)
        return access;
    access.group = QString::fromLocal8Bit(gr->gr_name);
    // Copied out because the group entry lies in storage that the library may reuse.
    const gid_t gid = gr->gr_gid;

    if (const struct passwd* pw = ::getpwuid(::getuid())) {
        // The primary group is tested by number, since a group's member list usually leaves out
        // users who have it as their primary group.
        access.listed = pw->pw_gid == gid;
        for (char** member = gr->gr_mem; member && *member && !access.listed; ++member)
            access.listed = std::strcmp(*member, pw->pw_name) == 0;
    }
    // The effective group is asked for separately because getgroups() need not include it.
    access.effective = ::getegid() == gid;
    // With size 0 the call only returns the count. If either call fails with -1, the loop is not
    // entered and the effective group alone decides.
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> groups(std::size_t(count), 0);
        const int got = ::getgroups(count, groups.data());
        for (int i = 0; i < got && !access.effective; ++i)
            access.effective = groups[std::size_t(i)] == gid;
    }
    return access;
}

QString OpenFailureMessage(int error, const QString& device, int comNumber, const ComPortMap* map) {
    QString message = QStringLiteral("Cannot open serial port: Error %1 %2")
                          .arg(error)
                          .arg(SystemErrorText(error));
    QString hint;
    // Errors outside these cases get the first line only. EWOULDBLOCK stands beside EBUSY because
    // it is what a non-blocking flock() gives when another program has the lock.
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

QString PortErrorText(int error) {
    return SystemErrorText(error);
}

// ENOENT means that the node is gone; with ENODEV and ENXIO the node can still be there but has no
// device behind it.
bool IsMissingDevice(int error) {
    return error == ENOENT || error == ENODEV || error == ENXIO;
}

} // namespace qn520
