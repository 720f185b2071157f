#pragma once

#include <QString>

namespace qn520 {

// The name people know a serial adapter by: its maker and product, then its serial number,
// "FTDI FT232R USB UART, serial A10K4XYZ". Read from the USB device above the tty in sysfs
// (its manufacturer, product and serial files) or, where sysfs does not tell, from the
// adapter's link under byIdDir. Empty for a built-in port, a pseudo-terminal or a device that
// neither knows.
QString AdapterName(const QString& device, const QString& sysRoot = QStringLiteral("/sys"),
                    const QString& byIdDir = QStringLiteral("/dev/serial/by-id"));

// The name in a by-id link name, which udev makes of the vendor, the model and the serial
// number with blanks as underscores: "usb-FTDI_FT232R_USB_UART_A10K4XYZ-if00-port0" gives
// "FTDI FT232R USB UART, serial A10K4XYZ". The last part counts as the serial number only
// when it looks like one (letters and digits, at least one digit); empty for a name that is
// not a USB device's.
QString NameFromById(const QString& byIdName);

// The name from its parts, any of which may be empty: a product that starts with the maker's
// name does not repeat it.
QString AdapterNameFrom(const QString& manufacturer, const QString& product, const QString& serial);

} // namespace qn520
