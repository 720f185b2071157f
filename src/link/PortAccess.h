#pragma once

#include <QString>
#include <QStringList>

namespace qn520 {

class ComPortMap;

// The system's text for an error number, without trailing blanks, line breaks and full stops.
QString SystemErrorText(int error);

// "Cannot open serial port: Error <error> <system text>", followed by lines that tell the
// technician what to do for the usual causes: no access (the device's group, and whether the
// user's membership is only on paper until the next login), a device held by another program
// (which one, when it can be found) or a missing device (what the COM numbers stand for).
// comNumber and map describe the COM numbers; map may be null.
QString OpenFailureMessage(int error, const QString& device, int comNumber = 0,
                           const ComPortMap* map = nullptr);

// The lines for a device that is not there: what the COM number stood for, and what the COM
// numbers stand for now (map may be null).
QString MissingHint(const QString& device, int comNumber, const ComPortMap* map);

// The system's text for the error code that opening or setting up a serial port gives: errno's
// on POSIX systems (SystemErrorText), GetLastError()'s on Windows.
QString PortErrorText(int error);

// Whether an open failed because the device is not there (any more).
bool IsMissingDevice(int error);

// "Cannot set up serial port: Error <error> <system text>" and what it means: the device
// opened but its driver refused the controller's line settings (2400 baud, 8N1, no flow
// control), so no transfer could work over it.
QString SetupFailureMessage(int error, const QString& device);

// A process that has the device open.
struct DeviceHolder {
    qint64 pid = 0;
    QString name; // from /proc/<pid>/comm
};

// The processes whose open files include device, found through the links in <proc>/*/fd.
// Processes this user may not inspect are not found.
QList<DeviceHolder> FindDeviceHolders(const QString& device, const QString& procRoot = "/proc");

// The group that owns the device, and how the current user stands towards it.
struct GroupAccess {
    QString group;          // empty when the device or its group cannot be read
    bool listed = false;    // the user is a member in the group database (or by primary group)
    bool effective = false; // this process has the group now
};
GroupAccess DeviceGroupAccess(const QString& device);

// The line that tells the technician how to get access to the device, given how the user
// stands towards its group.
QString AccessHint(const QString& device, const GroupAccess& access);

// A holder as the messages name it: "minicom (process 812)", "unknown (process 90)".
QString HolderText(const DeviceHolder& holder);

// The line for a device held by others: who holds it, when known.
QString BusyHint(const QString& device, const QList<DeviceHolder>& holders);

} // namespace qn520
