#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

namespace qn520 {

// Hears Windows announce that a serial port came or went: the WM_DEVICECHANGE broadcast that
// every top-level window gets, DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE for a device of
// type DBT_DEVTYP_PORT (or a COM port interface, for a notification registered by interface).
// Installed on the application while it lives.
class PortChangeFilter : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit PortChangeFilter(QObject* parent = nullptr);
    ~PortChangeFilter() override;

    // Looks at one Windows message; never consumes it.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void portsChanged();
};

} // namespace qn520
