#include "LinkTestSupport.h"

#include <QTest>

using namespace qn520;
using namespace qn520::test;

// The one test at the real figures: against a silent controller a read gives up after
// 15000 ms, not earlier and not much later.
class TestSerialPortRealTime : public QObject {
    Q_OBJECT
private slots:
    void silentPeerAtRealTimeouts() {
        ScriptedPeer peer;
        auto opened = PosixSerialPort::Open(peer.slavePath());
        QVERIFY(opened);
        QCOMPARE((*opened)->timeouts().interByteMs, 100);
        QCOMPARE((*opened)->timeouts().totalMs, 15000);
        QElapsedTimer clock;
        clock.start();
        const ReadResult got = (*opened)->read(kHandshakeReplySize);
        const qint64 elapsed = clock.elapsed();
        QVERIFY(got.data.isEmpty());
        QVERIFY(!got.failed);
        qInfo("silent read returned after %lld ms", elapsed);
        QVERIFY2(elapsed >= 15000 && elapsed < 15500, qPrintable(QString::number(elapsed)));
    }
};

QTEST_GUILESS_MAIN(TestSerialPortRealTime)
#include "test_serialport_realtime.moc"
