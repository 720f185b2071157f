// The adapter pulled out while the controller's device records arrive: the records received
// before the hang-up stay reported and applied, none after it, the general data and zone
// lamps that came first stay, the load ends promptly with its error and lets go of the port,
// and the next load completes.
#include "LinkTestSupport.h"
#include "link/LoadFromDevice.h"

#include <QTest>

using namespace qn520;
using namespace qn520::test;

using Script = QList<ScriptedPeer::Step>;
Q_DECLARE_METATYPE(Script)

namespace {

// Version 02.05, zone IDs 101 to 108.
const QByteArray kGeneral("0205"
                          "03"
                          "10"
                          "21"
                          "15"
                          "07"
                          "45"
                          "1111111"
                          "2222222"
                          "101102103104105106107108"
                          "\0",
                          55);
const QByteArray kNames(128, 'N');

QByteArray Record(int index, int id) {
    return QByteArray::number(index).rightJustified(3, '0') + "000000" +
           QByteArray::number(id).rightJustified(3, '0') + "001002003004" + "7654321" +
           QByteArray("Device ").append(QByteArray::number(index)).leftJustified(25, ' ') + "\r";
}

const QByteArray kEnd("301000000000000000000000                                \r");

Script UpToRecords() {
    return HandshakeSteps() + Script{ScriptedPeer::expect("QNS\r"), ScriptedPeer::send(Ack()),
                                     ScriptedPeer::send(kGeneral),  ScriptedPeer::send(kNames),
                                     ScriptedPeer::send("\x17"),    ScriptedPeer::expect(Ack())};
}

// Records for the slots, each acknowledged.
Script Records(const QList<int>& indexes) {
    Script s;
    for (int n : indexes)
        s << ScriptedPeer::send(Record(n, n + 1)) << ScriptedPeer::expect(Ack());
    return s;
}

} // namespace

class TestLoadHangup : public QObject {
    Q_OBJECT
private slots:
    void hangupAmongRecords_data() {
        QTest::addColumn<QList<int>>("received"); // slots whose records arrived whole
        QTest::addColumn<QByteArray>("cut");      // the part of the next record that arrived
        QTest::newRow("after one record") << QList<int>{5} << QByteArray();
        QTest::newRow("inside the second record") << QList<int>{5} << Record(17, 18).left(30);
        QTest::newRow("after slots 0, 150 and 300") << QList<int>{0, 150, 300} << QByteArray();
        QTest::newRow("one byte short of the fourth record")
            << QList<int>{1, 2, 3} << Record(4, 5).left(56);
    }
    void hangupAmongRecords() {
        QFETCH(QList<int>, received);
        QFETCH(QByteArray, cut);
        ScriptedPeer peer;
        Script script = UpToRecords() + Records(received);
        if (!cut.isEmpty())
            script << ScriptedPeer::send(cut);
        script << ScriptedPeer::pause(50) << ScriptedPeer::hangup();
        peer.start(script);

        RecordingObserver observer;
        DeviceTable expected = observer.table;
        QStringList expectedEvents;
        for (int n : received) {
            expected[n].deviceId = n + 1;
            expectedEvents << QStringLiteral("device %1").arg(n);
        }
        // The time-outs are seconds: only the hang-up can end the load early.
        QElapsedTimer clock;
        clock.start();
        const TransferOutcome outcome =
            LoadFromDevice(SetupFor(peer, "1", ReadTimeouts{1000, 5000}), observer);
        const qint64 elapsed = clock.elapsed();
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());

        QVERIFY(!outcome.completed);
        QVERIFY(outcome.appliedData);
        QCOMPARE(outcome.messageKind, OutcomeMessage::None);
        QCOMPARE(observer.statuses.last(), "Version 2.5 Error Receiving Device Data");
        QStringList devices;
        for (const QString& e : observer.events)
            if (e.startsWith("device"))
                devices << e;
        QCOMPARE(devices, expectedEvents);
        for (int n : received) {
            QCOMPARE(FieldValue(observer.table[n].text),
                     QByteArray("Device ").append(QByteArray::number(n)).leftJustified(25));
            QCOMPARE(observer.table[n].zoneMask, 4);
            expected[n] = observer.table[n];
        }
        QVERIFY(observer.table == expected); // no other slot changed
        QCOMPARE(observer.general.level1Capcode, "1111111");
        QCOMPARE(observer.zones.value(7), "108");
        // One acknowledgement for the names, one per record received whole.
        QCOMPARE(peer.received(),
                 QByteArray("\x7BQNS\r") + Ack().repeated(1 + qsizetype(received.size())));
        const QString release = ReleaseProblem(peer, true, elapsed);
        QVERIFY2(release.isEmpty(), qPrintable(release));

        // The adapter plugged in again: a new load on the same COM number completes.
        ScriptedPeer again;
        again.start(UpToRecords() + Records({9}) + Script{ScriptedPeer::send(kEnd)});
        RecordingObserver second;
        const TransferOutcome done = LoadFromDevice(SetupFor(again), second);
        QVERIFY(again.finish());
        QCOMPARE(again.failure(), QString());
        QVERIFY(done.completed);
        QCOMPARE(second.statuses.last(), "Version 2.5 Done Receiving Data");
        QCOMPARE(second.table[9].deviceId, 10);
        QVERIFY(PortIsFree(again));
    }
};

QTEST_GUILESS_MAIN(TestLoadHangup)
#include "test_load_hangup.moc"
