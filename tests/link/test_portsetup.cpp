// A driver that refuses the line settings, in whole or in part. This program puts its own
// tcsetattr() in front of the C library's, so the port code meets the refusal as it would on
// such a device.
#include "LinkTestSupport.h"
#include "link/LoadFromDevice.h"
#include "link/PortAccess.h"

#include <QTest>

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <termios.h>

using namespace qn520;
using namespace qn520::test;

namespace {

std::atomic<int> refuseWith{0};           // errno of a refused tcsetattr(), 0: take it
std::atomic<bool> keepFlowControl{false}; // take it, but leave RTS/CTS flow control on

} // namespace

extern "C" int tcsetattr(int fd, int action, const termios* settings) {
    using Real = int (*)(int, int, const termios*);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "tcsetattr"));
    if (const int error = refuseWith.load()) {
        errno = error;
        return -1;
    }
    if (keepFlowControl) {
        termios partly = *settings;
        partly.c_cflag |= CRTSCTS;
        return real(fd, action, &partly);
    }
    return real(fd, action, settings);
}

class TestPortSetup : public QObject {
    Q_OBJECT
private slots:
    void cleanup() {
        refuseWith = 0;
        keepFlowControl = false;
    }

    // The open fails with its own message and leaves the device free, instead of a transfer
    // that waits for a controller it can never reach.
    void refusedSettingsFailTheOpen_data() {
        QTest::addColumn<int>("refuse");
        QTest::addColumn<bool>("partly");
        QTest::addColumn<int>("code");
        QTest::newRow("refused") << EIO << false << EIO;
        QTest::newRow("taken in part") << 0 << true << EINVAL;
    }
    void refusedSettingsFailTheOpen() {
        QFETCH(int, refuse);
        QFETCH(bool, partly);
        QFETCH(int, code);
        ScriptedPeer peer;
        refuseWith = refuse;
        keepFlowControl = partly;
        const auto opened = PosixSerialPort::Open(peer.slavePath());
        QVERIFY(!opened);
        QCOMPARE(opened.code(), code);
        const QString expected =
            QStringLiteral("Cannot set up serial port: Error %1 %2\n%3 did not "
                           "take the settings of the controller's line")
                .arg(code)
                .arg(SystemErrorText(code), peer.slavePath());
        QVERIFY2(opened.message().startsWith(expected), qPrintable(opened.message()));
        QVERIFY(!peer.toolHoldsSlave());
        cleanup();
        QVERIFY(PosixSerialPort::Open(peer.slavePath()));
    }

    // A load over such a port ends with that message before anything is sent.
    void loadShowsTheSetupFailure() {
        ScriptedPeer peer;
        peer.start({ScriptedPeer::silence(300)});
        refuseWith = EIO;
        RecordingObserver observer;
        const TransferOutcome outcome = LoadFromDevice(SetupFor(peer), observer);
        QVERIFY(!outcome.completed);
        QCOMPARE(outcome.messageKind, OutcomeMessage::Notice);
        QVERIFY2(outcome.message.startsWith("Cannot set up serial port: Error 5 "),
                 qPrintable(outcome.message));
        QVERIFY(observer.statuses.isEmpty());
        QVERIFY(peer.finish());
        QCOMPARE(peer.failure(), QString());
    }
};

QTEST_GUILESS_MAIN(TestPortSetup)
#include "test_portsetup.moc"
