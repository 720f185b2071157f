// The simulator as a real process on a real pseudo-terminal: the handshake, a load of the
// sample site, a send that replaces the configuration, refused blocks, a serial device given
// on the command line, and the 2400-baud pace.
#include "SimGolden.h"
#include "SimHarness.h"

#include "SimConfiguration.h"
#include "link/DeviceRecord.h"
#include "link/Protocol.h"
#include "model/CodePage.h"

#include <QElapsedTimer>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>

using namespace qn520;
using namespace qn520::simtest;

class TestSimTransfers : public QObject {
    Q_OBJECT
private slots:
    void handshake_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("station");
        QTest::addColumn<QByteArray>("number");
        QTest::newRow("default station 1, byte 0x7B") << QStringList() << 1 << QByteArray("01");
        QTest::newRow("station 4, byte 0x7E")
            << QStringList{"--station", "4"} << 4 << QByteArray("04");
        QTest::newRow("station 5, byte 0x5B")
            << QStringList{"--station", "5"} << 5 << QByteArray("05");
        QTest::newRow("station 15, byte 0x65")
            << QStringList{"--station", "15"} << 15 << QByteArray("15");
    }
    void handshake() {
        QFETCH(QStringList, arguments);
        QFETCH(int, station);
        QFETCH(QByteArray, number);
        SimProcess sim(arguments);
        QVERIFY(!sim.path().isEmpty());
        ToolLine tool(sim.path());
        QVERIFY(tool.isOpen());
        const QByteArray reply = tool.handshake(station);
        QCOMPARE(reply.size(), 4);
        QCOMPARE(reply.first(2), number);
        QCOMPARE(reply[3], CR);
        QVERIFY(tool.quietFor(100));
        // The tool's second attempt is answered in the same way.
        QCOMPARE(tool.handshake(station), reply);
    }

    void onlyItsOwnStationByteIsAnswered() {
        SimProcess sim({"--station", "5", "--reply-timeout", "300"});
        ToolLine tool(sim.path());
        // Station bytes of other stations, noise, a command word without a handshake.
        tool.write(Bytes("\x7B\x7C\x65hello\r\x06QNS\r\0\xFF"));
        QVERIFY(tool.quietFor(300));
        QCOMPARE(tool.handshake(5).first(2), QByteArray("05"));
        // A handshake followed by something else than a command word is dropped; the
        // controller listens for its station byte again.
        tool.write("XYZ\r");
        QVERIFY(tool.quietFor(300));
        QCOMPARE(tool.handshake(5).first(2), QByteArray("05"));
    }

    void theToolOpensTheLineAfreshForEachTransfer() {
        SimProcess sim({"--reply-timeout", "300"});
        {
            // A tool that gives up after the general block and closes its side.
            ToolLine tool(sim.path());
            QVERIFY(tool.begin(kLoadCommand));
            QCOMPARE(tool.read(kGeneralBlockSize), kSampleGeneral);
        }
        QVERIFY2(sim.waitForLog("no ACK after the zone names (nothing within 300 ms)"),
                 qPrintable(sim.log()));
        for (int run = 0; run < 2; ++run) {
            ToolLine tool(sim.path()); // opening purges what the last run left unread
            QCOMPARE(tool.startLoad(), kSampleGeneral + kSampleNames);
            QCOMPARE(tool.receiveRecords().size(), 44);
        }
    }

    void loadSendsTheSampleSite() {
        SimProcess sim({});
        ToolLine tool(sim.path());
        QVERIFY(tool.begin(kLoadCommand));
        QCOMPARE(tool.read(kGeneralBlockSize), kSampleGeneral);
        QCOMPARE(tool.read(kZoneLampCount * kZoneNameSize + 1), kSampleNames);
        // No record before the names are acknowledged.
        QVERIFY(tool.quietFor(100));
        tool.write(kAck);
        const QList<QByteArray> records = tool.receiveRecords();

        const sim::SimConfiguration sample = sim::SampleSite();
        QList<int> expectedSlots;
        for (int i = 0; i < kSlotCount; ++i)
            if (sample.devices[i].deviceId != 0)
                expectedSlots << i;
        QCOMPARE(expectedSlots.size(), 43);
        QCOMPARE(records.size(), expectedSlots.size() + 1);
        for (int n = 0; n < expectedSlots.size(); ++n) {
            const DeviceRecord decoded = DecodeDeviceRecord(records[n]);
            QCOMPARE(decoded.index, expectedSlots[n]);
            QCOMPARE(decoded.slot, sample.devices[decoded.index]);
        }
        QCOMPARE(records.constFirst(), kSampleSlot1);
        QCOMPARE(records[expectedSlots.indexOf(36)], kSampleSlot36);
        QCOMPARE(records[expectedSlots.indexOf(44)], kSampleSlot44);
        QCOMPARE(records[records.size() - 2], kSampleSlot300);
        QCOMPARE(records.constLast(), kEndOfTable);
        QVERIFY(tool.quietFor(100));
        QVERIFY2(
            sim.waitForLog(
                "load: general data (version 1.2) and zone names sent; 43 device records sent and "
                "acknowledged; end of table sent\n"),
            qPrintable(sim.log()));
    }

    void versionOption_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("1.2") << "1.2" << QByteArray("0102");
        QTest::newRow("1.10") << "1.10" << QByteArray("0110");
        QTest::newRow("12.0") << "12.0" << QByteArray("1200");
    }
    void versionOption() {
        QFETCH(QString, version);
        QFETCH(QByteArray, bytes);
        SimProcess sim({"--version", version});
        ToolLine tool(sim.path());
        QVERIFY(tool.begin(kLoadCommand));
        QCOMPARE(tool.read(kGeneralBlockSize), bytes + kSampleGeneral.mid(4));
    }

    void sendReplacesTheConfiguration() {
        SimProcess sim({});
        ToolLine tool(sim.path());
        QVERIFY(tool.begin(kSendCommand));
        tool.write(kSentGeneral);
        QCOMPARE(tool.read(1), kAck);
        for (const QByteArray& record : kSentRecords) {
            tool.write(record);
            QCOMPARE(tool.read(1), kAck);
        }
        tool.write(kEndOfTable);
        QVERIFY(tool.quietFor(100)); // the end of the table is not acknowledged

        // A load now reports what was sent, and only the three slots of the send.
        QCOMPARE(tool.startLoad(), kStoredGeneral + kStoredNames);
        const QList<QByteArray> records = tool.receiveRecords();
        QCOMPARE(records.size(), 4);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(records[i], kSentRecords[i]);
        QCOMPARE(records[3], kEndOfTable);
        QVERIFY2(sim.waitForLog("send: general data stored (clock set to 2026-12-15 14:05:09); 3 "
                                "device records stored; end of table received; configuration "
                                "replaced\n"),
                 qPrintable(sim.log()));
    }

    void malformedGeneralBlockIsRefused_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<char>("byte");
        QTest::addColumn<QString>("reason");
        QTest::newRow("does not start with 100") << 2 << '1' << "does not start with 100";
        QTest::newRow("letter in a capcode") << 20 << 'A' << "byte 20 is 0x41, not a digit";
        QTest::newRow("LF for the first CR") << 65 << '\n' << "no CR at offset 65";
        QTest::newRow("blank for the last CR") << 194 << ' ' << "no CR at offset 194";
    }
    void malformedGeneralBlockIsRefused() {
        QFETCH(int, offset);
        QFETCH(char, byte);
        QFETCH(QString, reason);
        SimProcess sim({"--reply-timeout", "500"});
        ToolLine tool(sim.path());
        QVERIFY(tool.begin(kSendCommand));
        QByteArray block = kSentGeneral;
        block[offset] = byte;
        tool.write(block);
        QCOMPARE(tool.read(1), QByteArray(1, '\x15'));
        // Nothing changed: a load still gives the sample site.
        QTest::qWait(250);
        QVERIFY(tool.begin(kLoadCommand));
        QCOMPARE(tool.read(kGeneralBlockSize), kSampleGeneral);
        QVERIFY2(sim.waitForLog(reason + "; nothing changed"), qPrintable(sim.log()));
    }

    void servesASerialDevice() {
        // A pseudo-terminal of the test's own stands in for a serial device: the simulator
        // opens its slave with --device, the test talks on the master.
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(master >= 0);
        QCOMPARE(grantpt(master), 0);
        QCOMPARE(unlockpt(master), 0);
        const QString slave = QString::fromLocal8Bit(ptsname(master));
        const auto tool = ToolLine::Adopt(master);
        SimProcess sim({"--device", slave});
        QCOMPARE(sim.path(), slave);
        QVERIFY(tool->begin(kLoadCommand));
        QCOMPARE(tool->read(kGeneralBlockSize), kSampleGeneral);
    }

    void pace_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        // ACK, general block and names: 185 bytes, 771 ms at 240 bytes a second.
        QTest::newRow("paced") << QStringList{"--paced"} << 760 << 2500;
        QTest::newRow("unpaced") << QStringList() << 0 << 600;
    }
    void pace() {
        QFETCH(QStringList, arguments);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        SimProcess sim(arguments);
        ToolLine tool(sim.path());
        QCOMPARE(tool.handshake(1).size(), 4);
        QElapsedTimer timer;
        timer.start();
        tool.write(kLoadCommand);
        const QByteArray bytes = tool.read(1 + kGeneralBlockSize + kZoneLampCount * 16 + 1, 3000);
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(bytes, kAck + kSampleGeneral + kSampleNames);
        qInfo("185 bytes in %lld ms", elapsed);
        QVERIFY2(elapsed >= minMs && elapsed <= maxMs, qPrintable(QString::number(elapsed)));
    }

    // Paced, the controller takes the tool's bytes in at the line's pace too: the 195-byte
    // general block of a send is acknowledged no sooner than 812 ms after it was written.
    void pacedInput_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        QTest::newRow("paced") << QStringList{"--paced"} << 805 << 2500;
        QTest::newRow("unpaced") << QStringList() << 0 << 600;
    }
    void pacedInput() {
        QFETCH(QStringList, arguments);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        SimProcess sim(arguments);
        ToolLine tool(sim.path());
        QVERIFY(tool.begin(kSendCommand));
        QElapsedTimer timer;
        timer.start();
        tool.write(kSentGeneral);
        QCOMPARE(tool.read(1, 3000), kAck);
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed >= minMs && elapsed <= maxMs, qPrintable(QString::number(elapsed)));
    }
};

QTEST_GUILESS_MAIN(TestSimTransfers)
#include "test_sim_transfers.moc"
