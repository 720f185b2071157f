/*
 * Watches the device folder and its by-id folder and emits changed once things are quiet. Each
 * folder change restarts the settle timer, so a burst of changes as an adapter is plugged in gives
 * one signal, kSettleMs after the last of them.
 */
#include "DeviceWatcher.h"

#include <QFileInfo>

namespace qn520 {

DeviceWatcher::DeviceWatcher(QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        WatchById();
        settle_.start();
    });
    connect(&settle_, &QTimer::timeout, this, &DeviceWatcher::changed);
}

void DeviceWatcher::Watch(const QString& devRoot) {
    if (devRoot == devRoot_)
        return;
    // A change still settling belongs to the old folder and must not be reported for the new one.
    settle_.stop();
    if (const QStringList watched = watcher_.directories(); !watched.isEmpty())
        watcher_.removePaths(watched);
    devRoot_ = devRoot;
    if (devRoot_.isEmpty())
        return;
    watcher_.addPath(devRoot_);
    WatchById();
}

void DeviceWatcher::WatchById() {
    const QString byId = devRoot_ + QStringLiteral("/serial/by-id");
    // The by-id folder may appear only later, so this is tried again on each change; the contains
    // test avoids adding it twice.
    if (QFileInfo(byId).isDir() && !watcher_.directories().contains(byId))
        watcher_.addPath(byId);
}

} // namespace qn520
