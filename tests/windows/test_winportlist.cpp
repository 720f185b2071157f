#include "link/ComPortMap.h"
#include "link/PortList.h"
#include "link/StationScan.h"
#include "link/WindowsComPorts.h"
#include "link/WindowsSerialPort.h"

#include <QTest>

#include <windows.h>

#include <devguid.h>
#include <setupapi.h>

using namespace qn520;

namespace {

// A device of the Ports class as a driver's installation makes one: its friendly name, and the
// port name in its device key. Removed again when the test is done.
class PortDevice {
public:
    PortDevice(const wchar_t* friendlyName, const wchar_t* portName) {
        set_ = ::SetupDiCreateDeviceInfoList(&GUID_DEVCLASS_PORTS, nullptr);
        device_.cbSize = sizeof(device_);
        if (set_ == INVALID_HANDLE_VALUE ||
            !::SetupDiCreateDeviceInfoW(set_, L"Ports", &GUID_DEVCLASS_PORTS, nullptr, nullptr,
                                        DICD_GENERATE_ID, &device_) ||
            !::SetupDiSetDeviceRegistryPropertyW(
                set_, &device_, SPDRP_FRIENDLYNAME, reinterpret_cast<const BYTE*>(friendlyName),
                DWORD((wcslen(friendlyName) + 1) * sizeof(wchar_t))) ||
            !::SetupDiRegisterDeviceInfo(set_, &device_, 0, nullptr, nullptr, nullptr))
            return;
        registered_ = true;
        const HKEY key = ::SetupDiCreateDevRegKeyW(set_, &device_, DICS_FLAG_GLOBAL, 0, DIREG_DEV,
                                                   nullptr, nullptr);
        if (key == INVALID_HANDLE_VALUE)
            return;
        made_ =
            ::RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(portName),
                             DWORD((wcslen(portName) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        ::RegCloseKey(key);
    }
    ~PortDevice() {
        if (registered_)
            ::SetupDiRemoveDevice(set_, &device_);
        if (set_ != INVALID_HANDLE_VALUE)
            ::SetupDiDestroyDeviceInfoList(set_);
    }
    bool made() const { return made_; }

private:
    HDEVINFO set_ = INVALID_HANDLE_VALUE;
    SP_DEVINFO_DATA device_{};
    bool registered_ = false;
    bool made_ = false;
};

// The scan's entry for COM n; an empty one when the scan takes no such port.
ScanPort ScanPortOf(const ComPortMap& map, int comNumber) {
    for (const ScanPort& port : ScanPorts(map))
        if (port.comNumber == comNumber)
            return port;
    return {};
}

} // namespace

// The scripted peer's pseudo-terminal is COM5 in Wine's list of serial ports (the wrapper
// script enters it); COM2 stands for nothing there.
class TestWinPortList : public QObject {
    Q_OBJECT
private slots:
    void comPortNumber_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number"); // 0: not a COM port's name
        QTest::newRow("COM4") << "COM4" << 4;
        QTest::newRow("lower case") << "com12" << 12;
        QTest::newRow("path") << "\\\\.\\COM256" << 256;
        QTest::newRow("blanks") << " COM3 " << 3;
        QTest::newRow("past COM256") << "COM257" << 0;
        QTest::newRow("COM0") << "COM0" << 0;
        QTest::newRow("leading zero") << "COM05" << 0;
        QTest::newRow("no number") << "COMX" << 0;
        QTest::newRow("Linux device") << "/dev/ttyS0" << 0;
    }
    void comPortNumber() {
        QFETCH(QString, name);
        QFETCH(int, number);
        QCOMPARE(ComPortNumber(name).value_or(0), number);
        if (number > 0)
            QCOMPARE(ComPortPath(number), QStringLiteral("\\\\.\\COM%1").arg(number));
    }

    // The system's list, in number order, with the peer's port in it.
    void systemList() {
        const QList<ComPortEntry> ports = SystemComPorts();
        QList<int> numbers;
        for (const ComPortEntry& port : ports)
            numbers.append(port.comNumber);
        QVERIFY2(numbers.contains(5), qPrintable(QString::number(numbers.size())));
        QVERIFY(!numbers.contains(2));
        QVERIFY(std::is_sorted(numbers.cbegin(), numbers.cend()));
    }

    // COM n is the system's COMn, not the n-th port found.
    void comNumbersAreWindowsNumbers() {
        const ComPortMap map = ComPortMap::FromSystem();
        QCOMPARE(map.device(5), QStringLiteral("COM5"));
        QCOMPARE(map.device(2), QString());
        QCOMPARE(map.comNumberOf(QStringLiteral("COM5")), 5);
        QCOMPARE(map.describe(5), QStringLiteral("COM5"));
        QCOMPARE(map.describe(2), QStringLiteral("COM2: no serial device"));
        QVERIFY(map.assignments().contains(QStringLiteral("COM5")));
        // The scan's lines name such a port by its number alone.
        const ScanPort port = ScanPortOf(map, 5);
        QCOMPARE(port.device, QStringLiteral("COM5"));
        QCOMPARE(PortTitle(port), QStringLiteral("COM5"));
        QCOMPARE(AnswerText({port, 3}), QStringLiteral("COM5: station 3"));
        for (int n = 1; n <= 32; ++n)
            QVERIFY(map.device(n).isEmpty() || map.device(n) == QStringLiteral("COM%1").arg(n));
    }

    // The name the device manager shows, beside the COM number (the port list's adapter).
    void friendlyName() {
        const PortDevice device(L"USB Serial Port (COM5)", L"COM5");
        QVERIFY(device.made());
        const QList<ComPortEntry> ports = SystemComPorts();
        const auto it = std::find_if(ports.cbegin(), ports.cend(),
                                     [](const ComPortEntry& p) { return p.comNumber == 5; });
        QVERIFY(it != ports.cend());
        QCOMPARE(it->friendlyName, QStringLiteral("USB Serial Port (COM5)"));
        const ComPortMap map = ComPortMap::FromSystem();
        QCOMPARE(map.name(5), QStringLiteral("USB Serial Port (COM5)"));
        QCOMPARE(map.describe(5), QStringLiteral("COM5 (USB Serial Port (COM5))"));
        QCOMPARE(PortTitle(ScanPortOf(map, 5)), QStringLiteral("COM5 (USB Serial Port (COM5))"));
        const QList<PortListing> list = ListPorts(map);
        const auto listed = std::find_if(list.cbegin(), list.cend(),
                                         [](const PortListing& p) { return p.comNumber == 5; });
        QVERIFY(listed != list.cend());
        QCOMPARE(listed->byIdName, QStringLiteral("USB Serial Port (COM5)"));
    }

    // A Windows port's name on the command line is taken as it is.
    void portOverride_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("comNumber");
        QTest::addColumn<QString>("device");
        QTest::newRow("COM name") << "3=COM5" << 3 << "COM5";
        QTest::newRow("COM path") << "COM3=\\\\.\\COM12" << 3 << "\\\\.\\COM12";
        QTest::newRow("network") << "4=tcp://127.0.0.1:4001" << 4 << "tcp://127.0.0.1:4001";
    }
    void portOverride() {
        QFETCH(QString, argument);
        QFETCH(int, comNumber);
        QFETCH(QString, device);
        const Result<PortOverride> parsed = ParsePortOverride(argument);
        QVERIFY2(parsed.ok(), qPrintable(parsed.message()));
        QCOMPARE(parsed->comNumber, comNumber);
        QCOMPARE(parsed->device, device);
        ComPortMap map = ComPortMap::FromSystem();
        map.addOverride(*parsed);
        QCOMPARE(map.device(comNumber), device);
    }

    // The listing of the ports: the peer's port is there and free.
    void listing() {
        const QList<PortListing> list = ListPorts(ComPortMap::FromSystem());
        const auto it = std::find_if(list.cbegin(), list.cend(),
                                     [](const PortListing& p) { return p.comNumber == 5; });
        QVERIFY(it != list.cend());
        QCOMPARE(it->device, QStringLiteral("COM5"));
        QVERIFY2(it->mayOpen, qPrintable(it->accessHint));
        QVERIFY(it->accessHint.isEmpty());
    }

    // A missing port's message says which COM ports there are.
    void missingPortNamesThePorts() {
        auto opened = WindowsSerialPort::Open(QStringLiteral("COM2"));
        QVERIFY(!opened);
        const QStringList lines = opened.message().split(u'\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(1), QStringLiteral("COM2 does not exist."));
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("Serial devices now: ")) &&
                     lines.at(2).contains(QStringLiteral("COM5")),
                 qPrintable(lines.at(2)));
    }
};

QTEST_GUILESS_MAIN(TestWinPortList)
#include "test_winportlist.moc"
