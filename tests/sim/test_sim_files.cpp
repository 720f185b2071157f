// The simulator with configuration files as the tool saves them: it starts with the devices
// of a file given with --config, and writes what a send brought into the file given with
// --save, so a test or a technician can look at what the controller now holds.
#include "SimGolden.h"
#include "SimHarness.h"

#include "SimConfiguration.h"
#include "config/ConfigFile.h"
#include "config/TimeNotation.h"
#include "link/DeviceRecord.h"
#include "link/Protocol.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qn520;
using namespace qn520::simtest;
using qn520::sim::SimConfiguration;

class TestSimFiles : public QObject {
    Q_OBJECT
private slots:
    void startsWithTheFileAndSavesWhatASendBrings() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString start = dir.filePath("start.ini");
        const QString saved = dir.filePath("saved.ini");
        const TimeNotation notation = TimeNotation::FromSystem();

        SimConfiguration site = SimConfiguration::Blank();
        site.devices[12].deviceId = 4242;
        StoreField(site.devices[12].text, "Kitchen");
        site.devices[250].deviceId = 99;
        QVERIFY(SaveConfiguration(start, site.settings, site.zones, site.devices, notation));

        SimProcess sim({"--config", start, "--save", saved});
        ToolLine tool(sim.path());
        tool.startLoad();
        const QList<QByteArray> records = tool.receiveRecords();
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[0], EncodeDeviceRecord(12, site.devices[12]));
        QCOMPARE(records[1], EncodeDeviceRecord(250, site.devices[250]));
        QCOMPARE(records[2], kEndOfTable);
        QVERIFY(!QFile::exists(saved)); // a load changes nothing

        QVERIFY(tool.begin(kSendCommand));
        tool.write(kSentGeneral);
        QCOMPARE(tool.read(1), kAck);
        for (const QByteArray& record : kSentRecords) {
            tool.write(record);
            QCOMPARE(tool.read(1), kAck);
        }
        tool.write(kEndOfTable);
        QVERIFY2(sim.waitForLog("configuration written to " + saved), qPrintable(sim.log()));

        SimConfiguration stored = SimConfiguration::Blank();
        QVERIFY(LoadConfiguration(saved, stored.settings, stored.zones, stored.devices, notation));
        int used = 0;
        for (int i = 0; i < DeviceTable::size(); ++i)
            used += stored.devices[i].deviceId != 0;
        QCOMPARE(used, int(std::size(kSentRecords)));
        for (const QByteArray& record : kSentRecords) {
            const DeviceRecord sent = DecodeDeviceRecord(record);
            const DeviceSlot& slot = stored.devices[sent.index];
            QCOMPARE(slot.deviceId, sent.slot.deviceId);
            QCOMPARE(slot.deviceFlags, sent.slot.deviceFlags);
            // A file value loses its surrounding blanks when it is read back.
            QCOMPARE(FieldValue(slot.text), FieldValue(sent.slot.text).trimmed());
        }
    }

    void aFileThatCannotBeReadStopsTheSimulator() {
        QProcess sim;
        sim.start(QStringLiteral(QN520_SIM_BINARY), {"--config", "/nonexistent/site.ini"});
        QVERIFY(sim.waitForFinished(5000));
        QCOMPARE(sim.exitCode(), 1);
        QVERIFY(sim.readAllStandardError().contains("Cannot read /nonexistent/site.ini"));
    }
};

QTEST_GUILESS_MAIN(TestSimFiles)
#include "test_sim_files.moc"
