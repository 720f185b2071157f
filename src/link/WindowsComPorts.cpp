/*
 * Joins two Windows sources by COM number: the registry's SERIALCOMM map decides which ports are
 * listed, and SetupAPI's present devices only lend them names. Both sides turn port names into
 * numbers with ComPortNumber, so a name it does not accept drops out of either. Nothing is kept
 * between calls; SystemComPorts reads the system afresh each time.
 */
#include "WindowsComPorts.h"

#include <QMap>
#include <QRegularExpression>

// GUID_DEVINTERFACE_COMPORT (winioctl.h) and GUID_DEVCLASS_PORTS come from libuuid.
#include <windows.h>

#include <devguid.h>
#include <setupapi.h>

namespace qn520 {

namespace {

// A negative length means null-terminated text. Otherwise length counts characters, and nulls at
// the end are cut because registry sizes usually include them: "COM4" stored in 10 bytes arrives
// as 5 characters and leaves as 4.
QString FromWide(const wchar_t* text, qsizetype length = -1) {
    if (length < 0)
        return QString::fromWCharArray(text);
    while (length > 0 && text[length - 1] == L'\0')
        --length;
    return QString::fromWCharArray(text, length);
}

// The port names in HARDWARE\DEVICEMAP\SERIALCOMM: each value is a driver's device
// ("\Device\Serial0") and its data the port's name ("COM1").
QList<int> RegisteredPorts() {
    QList<int> numbers;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ,
                        &key) != ERROR_SUCCESS)
        return numbers;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        // The call overwrites both sizes, so they are set anew for each value; this one counts
        // characters, dataBytes counts bytes.
        DWORD nameLength = DWORD(std::size(name));
        wchar_t data[64];
        DWORD dataBytes = sizeof(data);
        DWORD type = 0;
        const LONG status = ::RegEnumValueW(key, index, name, &nameLength, nullptr, &type,
                                            reinterpret_cast<BYTE*>(data), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        // A value that is no string or does not fit the buffers is passed over, and the listing
        // goes on.
        if (status != ERROR_SUCCESS || type != REG_SZ)
            continue;
        if (const std::optional<int> n =
                ComPortNumber(FromWide(data, qsizetype(dataBytes / sizeof(wchar_t)))))
            numbers.append(*n);
    }
    ::RegCloseKey(key);
    return numbers;
}

// Empty when the property is absent, is not a string or is too long for the buffer, so the caller
// can try another property.
QString DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t text[256];
    DWORD type = 0;
    DWORD bytes = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                             reinterpret_cast<BYTE*>(text), sizeof(text) - 2,
                                             &bytes) ||
        type != REG_SZ)
        return {};
    return FromWide(text, qsizetype(bytes / sizeof(wchar_t)));
}

// The port name a device of the set was given, from its device key ("PortName").
std::optional<int> DevicePortNumber(HDEVINFO set, SP_DEVINFO_DATA& device) {
    const HKEY key =
        ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
    // SetupAPI reports failure here with INVALID_HANDLE_VALUE, not with null.
    if (key == INVALID_HANDLE_VALUE)
        return std::nullopt;
    wchar_t data[64];
    DWORD bytes = sizeof(data) - 2;
    DWORD type = 0;
    std::optional<int> number;
    if (::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(data),
                           &bytes) == ERROR_SUCCESS &&
        type == REG_SZ)
        number = ComPortNumber(FromWide(data, qsizetype(bytes / sizeof(wchar_t))));
    ::RegCloseKey(key);
    return number;
}

// The friendly names of the present devices of one set, by COM number.
void AddFriendlyNames(const GUID& guid, DWORD flags, QMap<int, QString>& names) {
    const HDEVINFO set = ::SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA device{};
    // SetupDiEnumDeviceInfo fails unless the size is filled in first.
    device.cbSize = sizeof(device);
    for (DWORD index = 0; ::SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        const std::optional<int> number = DevicePortNumber(set, device);
        // Devices without a COM number, such as a printer port named LPT1, are left out; a number
        // that already has a name keeps it.
        if (!number || names.contains(*number))
            continue;
        QString name = DeviceProperty(set, device, SPDRP_FRIENDLYNAME);
        if (name.isEmpty())
            name = DeviceProperty(set, device, SPDRP_DEVICEDESC);
        // An empty name is not stored, so that a later set can still supply one.
        if (!name.isEmpty())
            names.insert(*number, name);
    }
    ::SetupDiDestroyDeviceInfoList(set);
}

} // namespace

QList<ComPortEntry> SystemComPorts() {
    QMap<int, QString> names;
    // Serial ports of any class (USB CDC modems are not in the Ports class), then the Ports
    // class for drivers that register no interface.
    AddFriendlyNames(GUID_DEVINTERFACE_COMPORT, DIGCF_DEVICEINTERFACE, names);
    // Fills only the gaps the first call left, since names already found are not replaced.
    AddFriendlyNames(GUID_DEVCLASS_PORTS, 0, names);
    QMap<int, ComPortEntry> ports;
    // A named device missing from the registry map is not listed; a listed port without a name
    // gets an empty one. The map sorts by number and merges duplicates.
    for (const int n : RegisteredPorts())
        ports.insert(n, ComPortEntry{n, names.value(n)});
    return ports.values();
}

std::optional<int> ComPortNumber(const QString& name) {
    // One to three digits without a leading zero, so toInt() cannot overflow: "COM0" and "COM04"
    // fail here, while "COM300" matches and is turned away by the kLastComPort check.
    static const QRegularExpression com(
        QStringLiteral("^(?:\\\\\\\\\\.\\\\)?[Cc][Oo][Mm]([1-9]\\d{0,2})$"));
    const auto match = com.match(name.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const int n = match.captured(1).toInt();
    if (n > kLastComPort)
        return std::nullopt;
    return n;
}

QString ComPortPath(int comNumber) {
    return QStringLiteral("\\\\.\\COM%1").arg(comNumber);
}

} // namespace qn520
