#include "LinkTestSupport.h"
#include "link/PortAccess.h"

#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

using namespace qn520;
using namespace qn520::test;

namespace {

std::unique_ptr<PosixSerialPort> OpenPeer(const ScriptedPeer& peer,
                                          ReadTimeouts timeouts = kTestTimeouts) {
    auto opened = PosixSerialPort::Open(peer.slavePath(), timeouts);
    if (!opened) {
        qWarning("%s", qPrintable(opened.message()));
        return nullptr;
    }
    return std::move(opened).value();
}

QByteArray AllBytes() {
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

QString OwnName() {
    QFile comm("/proc/self/comm");
    comm.open(QIODevice::ReadOnly);
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

} // namespace

class TestSerialPort : public QObject {
    Q_OBJECT
private slots:
    // The pseudo-terminal starts in cooked mode; the port must make it a raw 2400 8N1 line
    // and leave hardware flow control as it was.
    void lineSettings() {
        ScriptedPeer peer;
        const int probe =
            ::open(QFile::encodeName(peer.slavePath()).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(probe >= 0);
        termios before{};
        QVERIFY(::tcgetattr(probe, &before) == 0);
        QVERIFY(before.c_lflag & ICANON); // cooked to begin with
        // As a terminal program may leave it: hardware and software flow control on.
        before.c_cflag |= CRTSCTS;
        before.c_iflag |= IXON | IXOFF | IXANY;
        ::tcsetattr(probe, TCSANOW, &before);

        auto port = OpenPeer(peer);
        QVERIFY(port);
        termios t{};
        QVERIFY(::tcgetattr(probe, &t) == 0);
        QCOMPARE(::cfgetospeed(&t), speed_t(B2400));
        QCOMPARE(::cfgetispeed(&t), speed_t(B2400));
        QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(t.c_cflag & (PARENB | CSTOPB), tcflag_t(0));
        QCOMPARE(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        // No flow control of either kind: a three-wire cable never raises CTS.
        QCOMPARE(t.c_cflag & CRTSCTS, tcflag_t(0));
        QCOMPARE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), tcflag_t(0));
        QCOMPARE(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | IXANY | ISTRIP), tcflag_t(0));
        QCOMPARE(t.c_oflag & OPOST, tcflag_t(0));
        int exclusive = 0;
        QVERIFY(::ioctl(probe, TIOCGEXCL, &exclusive) == 0);
        QCOMPARE(exclusive, 1);
        port->close();
        QVERIFY(::ioctl(probe, TIOCGEXCL, &exclusive) == 0);
        QCOMPARE(exclusive, 0);
        ::close(probe);
    }

    // Every byte value passes untouched both ways: no CR/NL translation, no XON/XOFF, no
    // signals, no echo.
    void binaryBothWays() {
        ScriptedPeer peer;
        auto port = OpenPeer(peer);
        QVERIFY(port);
        peer.start({ScriptedPeer::expect(AllBytes()), ScriptedPeer::send(AllBytes())});
        QCOMPARE(port->write(AllBytes()), 256);
        const ReadResult got = port->read(256);
        QVERIFY(!got.failed);
        QCOMPARE(got.data, AllBytes());
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
    }

    // A read ends once more than the gap passes between two bytes; a shorter pause is bridged.
    void gapBetweenBytes_data() {
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("firstRead");
        QTest::newRow("pause 40 ms bridged") << 40 << 57;
        QTest::newRow("pause 150 ms cuts") << 150 << 20;
    }
    void gapBetweenBytes() {
        QFETCH(int, pauseMs);
        QFETCH(int, firstRead);
        ScriptedPeer peer;
        auto port = OpenPeer(peer, {100, 2000});
        QVERIFY(port);
        peer.start({ScriptedPeer::send(QByteArray(20, 'a')), ScriptedPeer::pause(pauseMs),
                    ScriptedPeer::send(QByteArray(37, 'b'))});
        QElapsedTimer clock;
        clock.start();
        const ReadResult first = port->read(57);
        const qint64 elapsed = clock.elapsed();
        QVERIFY(!first.failed);
        QCOMPARE(first.data.size(), firstRead);
        QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
        if (firstRead < 57) {
            QVERIFY2(elapsed >= 100, qPrintable(QString::number(elapsed)));
            QCOMPARE(port->read(37).data, QByteArray(37, 'b'));
        }
        QVERIFY(peer.finish());
    }

    // A reader that was not scheduled until after its deadline still takes the bytes that are
    // waiting: a time-out is a silence on the line, not a delay of this thread. The deadline is
    // over before the read begins, as a starved reader finds it when it runs again.
    void bytesWaitingAtDeadline_data() {
        QTest::addColumn<int>("interByteMs");
        QTest::addColumn<int>("totalMs");
        QTest::newRow("total time-out over") << 100 << 0;
        QTest::newRow("both time-outs over") << 0 << 0;
    }
    void bytesWaitingAtDeadline() {
        QFETCH(int, interByteMs);
        QFETCH(int, totalMs);
        ScriptedPeer peer;
        auto port = OpenPeer(peer, {interByteMs, totalMs});
        QVERIFY(port);
        peer.start({ScriptedPeer::send("01x\r")});
        QVERIFY(peer.finish());
        QTest::qWait(50);
        const ReadResult got = port->read(4);
        QVERIFY(!got.failed);
        QCOMPARE(got.data, QByteArray("01x\r"));
    }

    // Closing gives the device back the settings it had before the open: a scan must not
    // change another program's port.
    void settingsBackOnClose_data() {
        QTest::addColumn<int>("speed");
        QTest::addColumn<bool>("cooked");
        QTest::addColumn<bool>("hardwareFlow");
        QTest::newRow("cooked 9600") << int(B9600) << true << false;
        QTest::newRow("raw 115200 with RTS/CTS") << int(B115200) << false << true;
    }
    void settingsBackOnClose() {
        QFETCH(int, speed);
        QFETCH(bool, cooked);
        QFETCH(bool, hardwareFlow);
        ScriptedPeer peer;
        const int probe =
            ::open(QFile::encodeName(peer.slavePath()).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(probe >= 0);
        termios before{};
        QVERIFY(::tcgetattr(probe, &before) == 0);
        if (!cooked)
            ::cfmakeraw(&before);
        if (hardwareFlow)
            before.c_cflag |= CRTSCTS;
        ::cfsetspeed(&before, speed_t(speed));
        QVERIFY(::tcsetattr(probe, TCSANOW, &before) == 0);
        QVERIFY(::tcgetattr(probe, &before) == 0);

        auto port = OpenPeer(peer);
        QVERIFY(port);
        termios during{};
        QVERIFY(::tcgetattr(probe, &during) == 0);
        QCOMPARE(::cfgetospeed(&during), speed_t(B2400));
        port->close();

        termios after{};
        QVERIFY(::tcgetattr(probe, &after) == 0);
        ::close(probe);
        QCOMPARE(::cfgetospeed(&after), speed_t(speed));
        QCOMPARE(after.c_iflag, before.c_iflag);
        QCOMPARE(after.c_oflag, before.c_oflag);
        QCOMPARE(after.c_cflag, before.c_cflag);
        QCOMPARE(after.c_lflag, before.c_lflag);
    }

    // Silence ends the read at the total time-out with nothing, not as a failure.
    void silenceEndsAtTotal() {
        ScriptedPeer peer;
        auto port = OpenPeer(peer, {100, 300});
        QVERIFY(port);
        QElapsedTimer clock;
        clock.start();
        const ReadResult got = port->read(4);
        const qint64 elapsed = clock.elapsed();
        QVERIFY(got.data.isEmpty());
        QVERIFY(!got.failed);
        QVERIFY2(elapsed >= 300 && elapsed < 800, qPrintable(QString::number(elapsed)));
    }

    // A hang-up ends the read at once with what arrived, and the read reports the failure.
    void hangupEndsRead() {
        ScriptedPeer peer;
        auto port = OpenPeer(peer, {5000, 10000});
        QVERIFY(port);
        peer.start({ScriptedPeer::send("abcde"), ScriptedPeer::pause(50), ScriptedPeer::hangup()});
        QElapsedTimer clock;
        clock.start();
        const ReadResult got = port->read(57);
        QVERIFY(got.failed);
        QCOMPARE(got.data, QByteArray("abcde"));
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(port->write("x") <= 0);
        QVERIFY(peer.finish());
    }

    void purgeDropsPendingInput() {
        ScriptedPeer peer;
        auto port = OpenPeer(peer);
        QVERIFY(port);
        peer.start({ScriptedPeer::send("stale")});
        QVERIFY(peer.finish());
        QTest::qWait(50);
        QVERIFY(port->purge());
        QCOMPARE(port->read(5).data, QByteArray());
    }

    // A second opener is refused while the first holds the port, and told who holds it; once
    // the first closes, the port opens again.
    void secondOpenRefused() {
        ScriptedPeer peer;
        QVERIFY(!peer.toolHoldsSlave());
        auto first = OpenPeer(peer);
        QVERIFY(first);
        QVERIFY(peer.toolHoldsSlave());
        const auto second = PosixSerialPort::Open(peer.slavePath());
        QVERIFY(!second);
        QVERIFY2(second.code() == EBUSY || second.code() == EWOULDBLOCK,
                 qPrintable(second.message()));
        QVERIFY2(
            second.message().startsWith(QStringLiteral("Cannot open serial port: Error %1 %2\n")
                                            .arg(second.code())
                                            .arg(SystemErrorText(second.code()))),
            qPrintable(second.message()));
        QVERIFY2(second.message().contains(
                     QStringLiteral("%1 (process %2)").arg(OwnName()).arg(::getpid())),
                 qPrintable(second.message()));
        const QList<DeviceHolder> holders = FindDeviceHolders(peer.slavePath());
        QCOMPARE(holders.size(), 1);
        QCOMPARE(holders[0].pid, ::getpid());
        first->close();
        QVERIFY(!first->isOpen());
        QVERIFY(!peer.toolHoldsSlave());
        QVERIFY(PosixSerialPort::Open(peer.slavePath()));
    }

    void openFailures_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "/dev/qn520-no-such-port"
                                 << "Cannot open serial port: Error 2 No such file or directory\n"
                                    "/dev/qn520-no-such-port does not exist.";
        QTest::newRow("not a serial device")
            << "/dev/null"
            << "Cannot open serial port: Error 25 Inappropriate ioctl for device\n"
               "/dev/null is not a serial device.";
    }
    void openFailures() {
        QFETCH(QString, device);
        QFETCH(QString, message);
        const auto opened = PosixSerialPort::Open(device);
        QVERIFY(!opened);
        QVERIFY2(opened.message().startsWith(message), qPrintable(opened.message()));
    }
};

QTEST_GUILESS_MAIN(TestSerialPort)
#include "test_serialport.moc"
