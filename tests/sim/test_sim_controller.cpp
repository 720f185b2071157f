// The controller inside the test's own process, on a pseudo-terminal: what a send leaves in
// its configuration, as values, and when it reports a change (where a configuration file is
// written once the simulator saves one).
#include "SimGolden.h"
#include "SimHarness.h"

#include "Controller.h"
#include "link/DeviceRecord.h"

#include <QTest>

#include <thread>

using namespace qn520;
using namespace qn520::sim;
using namespace qn520::simtest;

// Controller::Serve runs on a second thread while the test thread plays the tool through ToolLine.
// The callbacks write to plain locals without a lock, so these and the controller's configuration
// are read after the join.
class TestSimController : public QObject {
    Q_OBJECT
private slots:
    void sendStoresWhatWasAcknowledged_data() {
        QTest::addColumn<int>("recordsSent");
        // Records are counted from 1 in the order sent, not by slot; 0 refuses none.
        QTest::addColumn<int>("nakRecord");
        QTest::addColumn<QList<int>>("storedSlots");
        QTest::newRow("whole send") << 3 << 0 << QList<int>{0, 7, 300};
        QTest::newRow("no device at all") << 0 << 0 << QList<int>{};
        // Slot 0 was acknowledged before the refusal, so it stays stored; the tool stops there and
        // slot 300 is not sent.
        QTest::newRow("second record refused") << 3 << 2 << QList<int>{0};
        QTest::newRow("first record refused") << 3 << 1 << QList<int>{};
    }
    void sendStoresWhatWasAcknowledged() {
        QFETCH(int, recordsSent);
        QFETCH(int, nakRecord);
        QFETCH(QList<int>, storedSlots);
        const auto line = SimLine::OpenPty();
        ControllerOptions options;
        // Short, so that a tool that falls silent does not hold the test up for long.
        options.replyTimeoutMs = 300;
        options.misbehaviour.nakRecord = nakRecord;
        QStringList log;
        Controller controller(*line, options, SampleSite(),
                              [&](const QString& text) { log << text; });
        QList<SimConfiguration> changes;
        controller.configurationChanged = [&](const SimConfiguration& c) {
            changes << c;
        };

        std::thread server([&] { controller.Serve(true); });
        {
            // The tool lives in this inner block, so its end of the line is closed before the
            // join.
            ToolLine tool(line->path());
            QVERIFY(tool.begin(kSendCommand));
            tool.write(kSentGeneral);
            QCOMPARE(tool.read(1), kAck);
            for (int i = 0; i < recordsSent; ++i) {
                tool.write(kSentRecords[i]);
                // A refusal and a missing answer both end the records, but the end-of-table record
                // below is sent in either case.
                if (tool.read(1) != kAck)
                    break;
            }
            tool.write(kEndOfTable);
        }
        server.join();

        // One report for the whole send, not one per record, and it must hold the final state.
        QCOMPARE(changes.size(), 1);
        const SimConfiguration& c = controller.configuration();
        QCOMPARE(changes.constFirst(), c);
        QCOMPARE(c.settings.faultHours, 7);
        QCOMPARE(c.settings.momentarySeconds, 15);
        // The block's hours 00 and 13 are stored as 12 AM and 1 PM.
        QCOMPARE((Hour12{c.settings.armHour, c.settings.armItem}), (Hour12{12, kItemAM}));
        QCOMPARE(c.settings.armMinute, 45);
        QCOMPARE((Hour12{c.settings.disarmHour, c.settings.disarmItem}), (Hour12{1, kItemPM}));
        QCOMPARE(c.settings.disarmMinute, 5);
        QCOMPARE(c.settings.level1Capcode, "0000042");
        QCOMPARE(c.settings.level2Capcode, QString());
        QCOMPARE(c.zones.entries(),
                 (QStringList{"Hall=001", "Ward 2=007", "Café=010", "Stairs B=100", "Zone Four=200",
                              "=300", "Kitchen=999", "Exit Doors West=000"}));
        const SimConfiguration blank = SimConfiguration::Blank();
        for (int i = 0; i < DeviceTable::size(); ++i) {
            if (!storedSlots.contains(i)) {
                // The controller started with the sample site, so a blank slot here proves that a
                // send clears devices it does not mention.
                QCOMPARE(c.devices[i], blank.devices[i]);
                continue;
            }
            // The stored slots are listed in the order of kSentRecords, so a slot's position in
            // the list is also its record's: slot 7 is at 1. The index check below guards that
            // pairing.
            const DeviceRecord sent = DecodeDeviceRecord(kSentRecords[storedSlots.indexOf(i)]);
            QCOMPARE(sent.index, i);
            QCOMPARE(c.devices[i], sent.slot);
        }
        QCOMPARE(log.size(), 1);
        QVERIFY(log.constFirst().startsWith("send: general data stored"));
    }

    void nothingChangesWithoutTheGeneralData() {
        const auto line = SimLine::OpenPty();
        ControllerOptions options;
        options.replyTimeoutMs = 300;
        Controller controller(*line, options, SampleSite(), [](const QString&) {});
        int changes = 0;
        controller.configurationChanged = [&](const SimConfiguration&) {
            ++changes;
        };
        std::thread server([&] { controller.Serve(true); });
        {
            ToolLine tool(line->path());
            QVERIFY(tool.begin(kSendCommand));
            // 100 of 195 bytes end inside the third zone name (66 + 2 * 16 = 98). The values and
            // IDs have all arrived by then, yet none may be stored, because the block counts as a
            // whole.
            tool.write(kSentGeneral.first(100)); // the tool gives up half-way
        }
        server.join();
        QCOMPARE(changes, 0);
        // Comparing with a fresh sample site works because SampleSite gives equal values on every
        // call.
        QCOMPARE(controller.configuration(), SampleSite());
    }
};

QTEST_GUILESS_MAIN(TestSimController)
#include "test_sim_controller.moc"
