#include "WindowsDeviceWatcher.h"
#include "DeviceWatcher.h"

#include <QCoreApplication>

#include <windows.h>

#include <dbt.h>

namespace qn520 {

namespace {

bool IsPortBroadcast(const DEV_BROADCAST_HDR* header) {
    if (!header)
        return false;
    if (header->dbch_devicetype == DBT_DEVTYP_PORT)
        return true;
    if (header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return false;
    const auto* device = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    return IsEqualGUID(device->dbcc_classguid, GUID_DEVINTERFACE_COMPORT);
}

} // namespace

PortChangeFilter::PortChangeFilter(QObject* parent) : QObject(parent) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

PortChangeFilter::~PortChangeFilter() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool PortChangeFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "windows_generic_MSG" || !message)
        return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_DEVICECHANGE)
        return false;
    if ((msg->wParam == DBT_DEVICEARRIVAL || msg->wParam == DBT_DEVICEREMOVECOMPLETE) &&
        IsPortBroadcast(reinterpret_cast<const DEV_BROADCAST_HDR*>(msg->lParam)))
        emit portsChanged();
    return false;
}

// Windows announces ports, so there is no folder to watch: any folder given turns the
// announcements on, an empty one off. A burst (several ports of one adapter) is reported once,
// when it has been still for kSettleMs.
DeviceWatcher::DeviceWatcher(QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &DeviceWatcher::changed);
    auto* filter = new PortChangeFilter(this);
    connect(filter, &PortChangeFilter::portsChanged, this, [this] {
        if (!devRoot_.isEmpty())
            settle_.start();
    });
}

void DeviceWatcher::Watch(const QString& devRoot) {
    if (devRoot == devRoot_)
        return;
    settle_.stop();
    devRoot_ = devRoot;
}

} // namespace qn520
