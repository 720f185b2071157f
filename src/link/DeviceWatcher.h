#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace qn520 {

// Tells when serial adapters are plugged in or pulled out: watches the folder of the device
// nodes and, while there is one, its serial/by-id folder, through the system's file change
// notification (no polling). A burst of changes (the node, then its links) is reported once,
// when the folders have been still for kSettleMs.
class DeviceWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 300;

    explicit DeviceWatcher(QObject* parent = nullptr);

    // Watches devRoot (such as /dev) instead of what was watched before; an empty folder
    // watches nothing.
    void Watch(const QString& devRoot);
    const QString& folder() const { return devRoot_; }

signals:
    // Device nodes came or went.
    void changed();

private:
    // The by-id folder appears with the first USB adapter, and goes with the last.
    void WatchById();

    QString devRoot_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

} // namespace qn520
