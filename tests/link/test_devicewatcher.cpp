#include "link/DeviceWatcher.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qn520;

namespace {

bool Touch(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

class TestDeviceWatcher : public QObject {
    Q_OBJECT
private slots:
    // A burst of changes in the device folder (a node and its links) is told once, after it.
    void burstToldOnce() {
        QTemporaryDir dev;
        DeviceWatcher watcher;
        watcher.Watch(dev.path());
        QCOMPARE(watcher.folder(), dev.path());
        QSignalSpy changed(&watcher, &DeviceWatcher::changed);
        QVERIFY(Touch(dev.filePath("ttyUSB0")));
        QVERIFY(Touch(dev.filePath("ttyUSB1")));
        QVERIFY(QFile::link("ttyUSB0", dev.filePath("modem")));
        QVERIFY(changed.wait(3000));
        QVERIFY(!changed.wait(DeviceWatcher::kSettleMs * 2));
        QCOMPARE(changed.count(), 1);
        QVERIFY(QFile::remove(dev.filePath("ttyUSB1")));
        QVERIFY(changed.wait(3000));
    }

    // The by-id folder comes with the first adapter; a link made in it later is seen too.
    void byIdFolderWatchedOnceThere() {
        QTemporaryDir dev;
        DeviceWatcher watcher;
        watcher.Watch(dev.path());
        QSignalSpy changed(&watcher, &DeviceWatcher::changed);
        QVERIFY(QDir(dev.path()).mkpath("serial/by-id"));
        QVERIFY(changed.wait(3000));
        changed.clear();
        QVERIFY(QFile::link("../../ttyUSB0", dev.filePath("serial/by-id/usb-Acme_X_1234-if00")));
        QVERIFY(changed.wait(3000));
    }

    // Another folder replaces the first; an empty one watches nothing.
    void rewatch() {
        QTemporaryDir first, second;
        DeviceWatcher watcher;
        watcher.Watch(first.path());
        watcher.Watch(second.path());
        QSignalSpy changed(&watcher, &DeviceWatcher::changed);
        QVERIFY(Touch(first.filePath("ttyUSB0")));
        QVERIFY(!changed.wait(DeviceWatcher::kSettleMs * 3));
        QVERIFY(Touch(second.filePath("ttyUSB0")));
        QVERIFY(changed.wait(3000));
        watcher.Watch(QString());
        changed.clear();
        QVERIFY(Touch(second.filePath("ttyUSB1")));
        QVERIFY(!changed.wait(DeviceWatcher::kSettleMs * 3));
    }
};

QTEST_GUILESS_MAIN(TestDeviceWatcher)
#include "test_devicewatcher.moc"
