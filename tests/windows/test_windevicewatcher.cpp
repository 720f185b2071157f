#include "link/DeviceWatcher.h"
#include "link/WindowsDeviceWatcher.h"

#include <QAbstractEventDispatcher>
#include <QSignalSpy>
#include <QTest>

#include <windows.h>

#include <dbt.h>

using namespace qn520;

namespace {

// A broadcast as Windows sends it to every top-level window: the header, and for a port its
// name after it.
struct PortBroadcast {
    DEV_BROADCAST_PORT_W port{};
    wchar_t name[8] = L"COM4";
};

struct InterfaceBroadcast {
    DEV_BROADCAST_DEVICEINTERFACE_W device{};
    wchar_t name[8] = L"x";
};

MSG DeviceChange(WPARAM event, void* broadcast) {
    MSG msg{};
    msg.message = WM_DEVICECHANGE;
    msg.wParam = event;
    msg.lParam = reinterpret_cast<LPARAM>(broadcast);
    return msg;
}

} // namespace

class TestWinDeviceWatcher : public QObject {
    Q_OBJECT
private slots:
    // Only a port that came or went counts: other devices and other device events do not.
    void handler_data() {
        QTest::addColumn<int>("event");
        QTest::addColumn<int>("deviceType"); // 0: no broadcast
        QTest::addColumn<bool>("portInterface");
        QTest::addColumn<bool>("reported");
        QTest::newRow("port arrived")
            << int(DBT_DEVICEARRIVAL) << int(DBT_DEVTYP_PORT) << false << true;
        QTest::newRow("port removed")
            << int(DBT_DEVICEREMOVECOMPLETE) << int(DBT_DEVTYP_PORT) << false << true;
        QTest::newRow("port interface arrived")
            << int(DBT_DEVICEARRIVAL) << int(DBT_DEVTYP_DEVICEINTERFACE) << true << true;
        QTest::newRow("other interface arrived")
            << int(DBT_DEVICEARRIVAL) << int(DBT_DEVTYP_DEVICEINTERFACE) << false << false;
        QTest::newRow("volume arrived")
            << int(DBT_DEVICEARRIVAL) << int(DBT_DEVTYP_VOLUME) << false << false;
        QTest::newRow("port asked to go")
            << int(DBT_DEVICEQUERYREMOVE) << int(DBT_DEVTYP_PORT) << false << false;
        QTest::newRow("device tree changed") << int(DBT_DEVNODES_CHANGED) << 0 << false << false;
    }
    void handler() {
        QFETCH(int, event);
        QFETCH(int, deviceType);
        QFETCH(bool, portInterface);
        QFETCH(bool, reported);
        PortBroadcast port;
        InterfaceBroadcast device;
        void* broadcast = nullptr;
        if (deviceType == DBT_DEVTYP_DEVICEINTERFACE) {
            device.device.dbcc_size = sizeof(device);
            device.device.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            device.device.dbcc_classguid =
                portInterface ? GUID_DEVINTERFACE_COMPORT : GUID_DEVINTERFACE_DISK;
            broadcast = &device;
        } else if (deviceType != 0) {
            port.port.dbcp_size = sizeof(port);
            port.port.dbcp_devicetype = DWORD(deviceType);
            broadcast = &port;
        }
        PortChangeFilter filter;
        QSignalSpy spy(&filter, &PortChangeFilter::portsChanged);
        MSG msg = DeviceChange(WPARAM(event), broadcast);
        qintptr result = 0;
        QVERIFY(!filter.nativeEventFilter("windows_generic_MSG", &msg, &result));
        QCOMPARE(spy.count(), reported ? 1 : 0);
        // Other kinds of native events are not Windows messages.
        QVERIFY(!filter.nativeEventFilter("windows_dispatcher_MSG", nullptr, &result));
        QCOMPARE(spy.count(), reported ? 1 : 0);
    }

    // As the windows platform hands a top-level window's message to the application's native
    // event filters: a burst of announcements (an adapter with two ports, each arriving) is
    // reported once, after the burst has settled; a watcher that watches nothing reports
    // nothing, and a watcher gone takes its filter with it.
    void watcherReportsBurstOnce_data() {
        QTest::addColumn<QString>("watched");
        QTest::addColumn<int>("reports");
        QTest::newRow("watching") << QStringLiteral("/dev") << 1;
        QTest::newRow("watching nothing") << QString() << 0;
    }
    void watcherReportsBurstOnce() {
        QFETCH(QString, watched);
        QFETCH(int, reports);
        auto* dispatcher = QAbstractEventDispatcher::instance();
        QVERIFY(dispatcher);
        PortBroadcast port;
        port.port.dbcp_size = sizeof(port);
        port.port.dbcp_devicetype = DBT_DEVTYP_PORT;
        MSG msg = DeviceChange(DBT_DEVICEARRIVAL, &port);
        qintptr result = 0;
        {
            DeviceWatcher watcher;
            watcher.Watch(watched);
            QSignalSpy spy(&watcher, &DeviceWatcher::changed);
            for (int i = 0; i < 2; ++i)
                QVERIFY(!dispatcher->filterNativeEvent("windows_generic_MSG", &msg, &result));
            QTest::qWait(DeviceWatcher::kSettleMs / 2);
            QCOMPARE(spy.count(), 0);
            QTest::qWait(DeviceWatcher::kSettleMs * 2);
            QCOMPARE(spy.count(), reports);
        }
        QVERIFY(!dispatcher->filterNativeEvent("windows_generic_MSG", &msg, &result));
    }
};

QTEST_GUILESS_MAIN(TestWinDeviceWatcher)
#include "test_windevicewatcher.moc"
