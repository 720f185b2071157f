#pragma once

#include "ComPortMap.h"
#include "PortAccess.h"

#include <QList>
#include <QString>

namespace qn520 {

// One COM number as the port list shows it: the device it stands for, the adapter's stable
// name, whether this user may open it and who holds it now.
struct PortListing {
    int comNumber = 0;
    QString device;
    QString byIdName;     // the adapter's name under /dev/serial/by-id; empty when it has none
    bool mayOpen = false; // this user may read and write the device
    QString accessHint;   // when not: why, and what to do about it
    QList<DeviceHolder> holders;
};

// The adapter's stable name: the entry of byIdDir whose link leads to device (such as
// "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"); empty when none does.
QString ByIdName(const QString& device,
                 const QString& byIdDir = QStringLiteral("/dev/serial/by-id"));

// Every COM number that stands for a device, in number order. Nothing is opened (a network
// address is listed as openable, with nothing to check before connecting): whether the
// user may open a device is asked of the system, and the holders are found in procRoot.
QList<PortListing> ListPorts(const ComPortMap& ports,
                             const QString& byIdDir = QStringLiteral("/dev/serial/by-id"),
                             const QString& procRoot = QStringLiteral("/proc"));

// What the list tells of each port on this system, as the help of the programs says it:
// "numbered as in the window (...), with the adapter's name under /dev/serial/by-id, ...".
QString PortListingHelp();

// Fills in what the platform tells about a serial device before it is opened: the adapter's
// name, whether this user may open it and who holds it now (ListPorts, for each device).
void ExamineLocalPort(PortListing& port, const ComPortMap& ports, const QString& byIdDir,
                      const QString& procRoot);

} // namespace qn520
