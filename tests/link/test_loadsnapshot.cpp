#include "LinkTestSupport.h"
#include "link/LoadSnapshot.h"

#include <QTest>

using namespace qn520;
using namespace qn520::test;

namespace {

// What a controller holding slots 5, 17 and 300 reports during a load.
void FeedLoad(TransferObserver& observer) {
    observer.status("Connected to Station 1");
    ReceivedGeneral general;
    general.versionMajor = 1, general.versionMinor = 2;
    general.faultHours = 6, general.momentarySeconds = 20;
    general.armHour24 = 18, general.armMinute = 15;
    general.disarmHour24 = 7, general.disarmMinute = 0;
    general.level1Capcode = "0012345";
    for (int i = 0; i < kZoneLampCount; ++i)
        general.zoneIds[std::size_t(i)] = QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0'));
    observer.generalReceived(general);
    std::array<QString, kZoneLampCount> names;
    for (int i = 0; i < kZoneLampCount; ++i)
        names[std::size_t(i)] = QStringLiteral("Wing %1").arg(i);
    observer.zoneNamesReceived(names);
    for (int index : {5, 17, 300}) {
        DeviceRecord record;
        record.index = index;
        record.slot.deviceId = index;
        StoreField(record.slot.text, QByteArray("Slot ") + QByteArray::number(index));
        observer.deviceReceived(record);
        observer.progress(index + 1, kSlotCount);
    }
}

} // namespace

class TestLoadSnapshot : public QObject {
    Q_OBJECT
private slots:
    // The controller's configuration holds exactly what it sent; statuses and progress pass
    // on to the observer given.
    void controllerConfiguration() {
        RecordingObserver shown;
        LoadSnapshot snapshot(&shown);
        FeedLoad(snapshot);
        QCOMPARE(shown.statuses, QStringList{"Connected to Station 1"});
        QCOMPARE(shown.progressCalls.size(), 3);
        QVERIFY(shown.events.filter("device").isEmpty()); // the data stays in the snapshot
        QCOMPARE(snapshot.version(), QStringLiteral("1.2"));
        QCOMPARE(snapshot.recordCount(), 3);

        const Configuration c = snapshot.ControllerConfiguration();
        QCOMPARE(c.devices.UsedCount(), 3);
        QCOMPARE(c.devices[17].deviceId, 17);
        QCOMPARE(c.settings.armHour, 6);
        QCOMPARE(c.settings.armItem, kItemPM);
        QCOMPARE(c.settings.level1Capcode, QStringLiteral("0012345"));
        QCOMPARE(c.zones.count(), kZoneLampCount);
        QCOMPARE(c.zones.at(7), QStringLiteral("Wing 7=008"));
    }

    // Applied to the tool's configuration it does what a load does: other slots keep their
    // values, a short zone list grows to eight, the station and the clock are untouched.
    void appliedAsALoad() {
        LoadSnapshot snapshot;
        FeedLoad(snapshot);
        Configuration tool = Configuration::Blank();
        tool.zones = ZoneLampList(QStringList{"A=1", "B=2", "C=3", "D=4", "E=5", "F=6"});
        tool.devices[7].deviceId = 77;
        tool.settings.station = 9;
        tool.settings.currentHour = "10";
        snapshot.ApplyTo(tool);

        RecordingObserver load; // the same reports through a real load's path
        load.table = Configuration::Blank().devices;
        load.table[7].deviceId = 77;
        load.zones = ZoneLampList(QStringList{"A=1", "B=2", "C=3", "D=4", "E=5", "F=6"});
        FeedLoad(load);
        QCOMPARE(tool.devices, load.table);
        QCOMPARE(tool.zones, load.zones);
        QCOMPARE(tool.devices[7].deviceId, 77);
        QCOMPARE(tool.zones.count(), kZoneLampCount);
        QCOMPARE(tool.settings.station, 9);
        QCOMPARE(tool.settings.currentHour, QStringLiteral("10"));
        QCOMPARE(tool.settings.faultHours, 6);
    }
};

QTEST_GUILESS_MAIN(TestLoadSnapshot)
#include "test_loadsnapshot.moc"
