// Each misbehaviour option of the simulator, seen from the tool's side of a real
// pseudo-terminal: what arrives (or does not), and that the controller listens again after.
#include "SimGolden.h"
#include "SimHarness.h"

#include "Controller.h"

#include "link/DeviceRecord.h"
#include "link/Protocol.h"

#include <QElapsedTimer>
#include <QTest>

using namespace qn520;
using namespace qn520::simtest;

namespace {

const QByteArray kNak(1, '\x15');
// Short enough that a test does not wait long for the controller to give a transfer up.
const QStringList kQuick = {"--reply-timeout", "400"};

// A send of the known general block and records, up to the point where the controller stops
// acknowledging; the answers to each record in order.
QList<QByteArray> SendRecords(ToolLine& tool) {
    QList<QByteArray> answers;
    tool.write(kSentGeneral);
    if (tool.read(1) != kAck)
        return answers;
    for (const QByteArray& record : kSentRecords) {
        tool.write(record);
        answers << tool.read(1, 600);
        if (answers.constLast() != kAck)
            return answers;
    }
    tool.write(kEndOfTable);
    return answers;
}

// The slot indexes of the records of a load, once its names were acknowledged.
QList<int> LoadedSlots(ToolLine& tool) {
    QList<int> indexes;
    for (const QByteArray& record : tool.receiveRecords())
        indexes << (record.size() == kRecordSize ? DecodeDeviceRecord(record).index : -1);
    return indexes;
}

} // namespace

class TestSimMisbehaviour : public QObject {
    Q_OBJECT
private slots:
    void silent() {
        SimProcess sim({"--silent"});
        ToolLine tool(sim.path());
        QVERIFY(tool.handshake(1, 300).isEmpty());
        tool.write(kLoadCommand);
        QVERIFY(tool.quietFor(300));
        QVERIFY(tool.handshake(1, 300).isEmpty());
        QVERIFY2(sim.waitForLog("handshake: station byte 0x7b not answered (--silent)"),
                 qPrintable(sim.log()));
    }

    void answerAsStation() {
        SimProcess sim({"--answer-as-station", "7"});
        ToolLine tool(sim.path());
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QByteArray reply = tool.handshake(1);
            QCOMPARE(reply.size(), 4);
            QCOMPARE(reply.first(2), QByteArray("07"));
            QCOMPARE(reply[3], CR);
        }
        QVERIFY2(sim.waitForLog("answered as station 7 instead of 1"), qPrintable(sim.log()));
    }

    void nakCommand_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("load") << kLoadCommand.toByteArray();
        QTest::newRow("send") << kSendCommand.toByteArray();
    }
    void nakCommand() {
        QFETCH(QByteArray, command);
        SimProcess sim(QStringList{"--nak-command"} + kQuick);
        ToolLine tool(sim.path());
        QCOMPARE(tool.handshake(1).size(), 4);
        tool.write(command);
        QCOMPARE(tool.read(1), kNak);
        QVERIFY(tool.quietFor(200)); // nothing follows the refusal
        // The controller listens for its station byte again.
        QCOMPARE(tool.handshake(1).first(2), QByteArray("01"));
        QVERIFY2(sim.waitForLog("refused \"" + command.chopped(1) + "\" with NAK"),
                 qPrintable(sim.log()));
    }

    void nakRecord() {
        SimProcess sim(QStringList{"--nak-record", "2"} + kQuick);
        ToolLine tool(sim.path());
        QVERIFY(tool.begin(kSendCommand));
        QCOMPARE(SendRecords(tool), (QList<QByteArray>{kAck, kNak}));
        // The controller keeps what it acknowledged: the general data and the first record.
        QTest::qWait(300);
        QCOMPARE(tool.startLoad(), kStoredGeneral + kStoredNames);
        QCOMPARE(LoadedSlots(tool), (QList<int>{0, kEndOfTableIndex}));
        QVERIFY2(sim.waitForLog("refused device record 2 (slot 7) with NAK (--nak-record 2)"),
                 qPrintable(sim.log()));
    }

    // The second record is acknowledged like the others but kept with another dome light ID;
    // everything else of the send is stored as sent.
    void corruptRecord() {
        SimProcess sim(QStringList{"--corrupt-record", "2"} + kQuick);
        ToolLine tool(sim.path());
        QVERIFY(tool.begin(kSendCommand));
        QCOMPARE(SendRecords(tool), (QList<QByteArray>{kAck, kAck, kAck}));
        QVERIFY2(sim.waitForLog("send: "), qPrintable(sim.log()));
        QCOMPARE(tool.startLoad(), kStoredGeneral + kStoredNames);
        const QList<QByteArray> loaded = tool.receiveRecords();
        QCOMPARE(loaded.size(), 4);
        QCOMPARE(loaded[0], kSentRecords[0]);
        QCOMPARE(loaded[2], kSentRecords[2]);
        const DeviceRecord sent = DecodeDeviceRecord(kSentRecords[1]);
        DeviceRecord held = DecodeDeviceRecord(loaded[1]);
        QCOMPARE(held.slot.domeId, sim::CorruptedDomeId(sent.slot.domeId));
        QVERIFY(held.slot.domeId != sent.slot.domeId);
        held.slot.domeId = sent.slot.domeId;
        QCOMPARE(held.index, sent.index);
        QVERIFY(held.slot == sent.slot);
        QVERIFY2(sim.log().contains("stored device record 2 (slot 7) with dome light ID 2 "
                                    "instead of 1 (--corrupt-record 2)"),
                 qPrintable(sim.log()));
    }

    void stopAfterInALoad() {
        SimProcess sim(QStringList{"--stop-after", "3"} + kQuick);
        ToolLine tool(sim.path());
        QCOMPARE(tool.startLoad(), kSampleGeneral + kSampleNames);
        const QList<QByteArray> records = tool.receiveRecords();
        // Three whole records and their ACKs, then silence where the fourth should start.
        QCOMPARE(records.size(), 4);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(DecodeDeviceRecord(records[i]).index, i + 1);
        QVERIFY(records[3].isEmpty());
        QCOMPARE(tool.handshake(1).first(2), QByteArray("01"));
        QVERIFY2(sim.waitForLog("fell silent after 3 of 43 device records"), qPrintable(sim.log()));
    }

    void stopAfterInASend() {
        SimProcess sim(QStringList{"--stop-after", "2"} + kQuick);
        ToolLine tool(sim.path());
        QVERIFY(tool.begin(kSendCommand));
        QCOMPARE(SendRecords(tool), (QList<QByteArray>{kAck, kAck, QByteArray()}));
        QTest::qWait(300);
        QCOMPARE(tool.startLoad(), kStoredGeneral + kStoredNames);
        QCOMPARE(LoadedSlots(tool), (QList<int>{0, 7, kEndOfTableIndex}));
        QVERIFY2(sim.waitForLog("stopped acknowledging after 2 device records"),
                 qPrintable(sim.log()));
    }

    // One byte 0x7F comes before the first record, which follows whole.
    void strayByte() {
        SimProcess sim(QStringList{"--stray-byte", "1"} + kQuick);
        ToolLine tool(sim.path());
        QCOMPARE(tool.startLoad(), kSampleGeneral + kSampleNames);
        QCOMPARE(tool.read(kRecordSize + 1), "\x7F" + kSampleSlot1);
        QVERIFY2(sim.waitForLog("sent a stray byte 0x7f before device record 1"),
                 qPrintable(sim.log()));
    }

    void pauseInRecord() {
        SimProcess sim(QStringList{"--pause-in-record", "2"} + kQuick);
        ToolLine tool(sim.path());
        QCOMPARE(tool.startLoad(), kSampleGeneral + kSampleNames);
        QCOMPARE(tool.read(kRecordSize), kSampleSlot1);
        tool.write(kAck);
        // The second record stops half-way for far longer than the tool's 100 ms gap: a read
        // with that gap rule ends after the first half, and the rest comes 100 ms or more
        // after that read gave up (250 ms of pause in all).
        const QByteArray first = tool.read(kRecordSize, 1000, 100);
        QCOMPARE(first.size(), kRecordSize / 2);
        QElapsedTimer gap;
        gap.start();
        const QByteArray rest = tool.read(kRecordSize - first.size(), 1000);
        QVERIFY2(gap.elapsed() >= 100, qPrintable(QString::number(gap.elapsed())));
        QCOMPARE(DecodeDeviceRecord(first + rest).index, 2);
        QVERIFY2(sim.waitForLog("paused 250 ms inside device record 2"), qPrintable(sim.log()));
    }
};

QTEST_GUILESS_MAIN(TestSimMisbehaviour)
#include "test_sim_misbehaviour.moc"
