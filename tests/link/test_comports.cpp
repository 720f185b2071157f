#include "link/ComPortMap.h"
#include "link/PortAccess.h"
#include "link/PortList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace qn520;

namespace {

// A fake machine: /sys/class/tty entries with an optional device link and port type, and
// the device nodes under /dev.
struct FakeTty {
    QString name;
    bool hasDevice = false;
    QString type; // empty: no type file
    bool hasNode = true;
};

void MakeTree(const QTemporaryDir& root, const QList<FakeTty>& ttys) {
    QDir dir(root.path());
    dir.mkpath("sys/class/tty");
    dir.mkpath("dev");
    dir.mkpath("sys/devices/port");
    for (const FakeTty& t : ttys) {
        const QString ttyDir = root.path() + "/sys/class/tty/" + t.name;
        QDir().mkpath(ttyDir);
        if (t.hasDevice)
            QFile::link(root.path() + "/sys/devices/port", ttyDir + "/device");
        if (!t.type.isEmpty()) {
            QFile type(ttyDir + "/type");
            QVERIFY(type.open(QIODevice::WriteOnly));
            type.write(t.type.toLatin1() + "\n");
        }
        if (t.hasNode) {
            QFile node(root.path() + "/dev/" + t.name);
            QVERIFY(node.open(QIODevice::WriteOnly));
        }
    }
}

} // namespace

class TestComPorts : public QObject {
    Q_OBJECT
private slots:
    void scanOrder() {
        QTemporaryDir root;
        MakeTree(root, {
                           {"ttyS1", true, "4"},
                           {"ttyUSB10", true, ""},
                           {"ttyS0", true, "4"},
                           {"ttyACM0", true, ""},
                           {"ttyUSB2", true, ""},
                           {"ttyS2", true, "0"},         // port type unknown: no hardware
                           {"ttyS3", false, "4"},        // no device link
                           {"ttyS10", true, ""},         // no type file: trusted
                           {"ttyUSB3", true, "", false}, // no node in /dev
                           {"tty1", false, ""},
                           {"ttyUSBx", true, ""},
                       });
        const QString dev = root.path() + "/dev/";
        QCOMPARE(ScanSerialDevices(root.path() + "/sys", root.path() + "/dev"),
                 (QStringList{dev + "ttyUSB2", dev + "ttyUSB10", dev + "ttyACM0", dev + "ttyS0",
                              dev + "ttyS1", dev + "ttyS10"}));
    }

    void emptyMachine() {
        QTemporaryDir root;
        QCOMPARE(ScanSerialDevices(root.path() + "/sys", root.path() + "/dev"), QStringList());
    }

    // A rescan sees an adapter plugged in or pulled out since the map was made, and keeps the
    // command line's mappings; a map made from a fixed list keeps its list.
    void rescanFollowsPlugging() {
        QTemporaryDir root;
        MakeTree(root, {{"ttyS0", true, "4"}});
        const QString dev = root.path() + "/dev/";
        ComPortMap map = ComPortMap::FromSystem(root.path() + "/sys", root.path() + "/dev");
        map.setOverride(5, "/tmp/line");
        QCOMPARE(map.describe(1), "COM1 = " + dev + "ttyS0");
        MakeTree(root, {{"ttyUSB0", true, ""}});
        QCOMPARE(map.describe(1), "COM1 = " + dev + "ttyS0"); // not before the rescan
        map.Rescan();
        QCOMPARE(map.assignments(), (QStringList{"COM1 = " + dev + "ttyUSB0",
                                                 "COM2 = " + dev + "ttyS0", "COM5 = /tmp/line"}));
        QVERIFY(QFile::remove(dev + "ttyUSB0"));
        map.Rescan();
        QCOMPARE(map.assignments(), (QStringList{"COM1 = " + dev + "ttyS0", "COM5 = /tmp/line"}));

        ComPortMap fixed(QStringList{"/dev/ttyUSB7"});
        fixed.Rescan();
        QCOMPARE(fixed.device(1), QString("/dev/ttyUSB7"));
    }

    void overridesWinAndDescribe() {
        ComPortMap map(QStringList{"/dev/ttyUSB0", "/dev/ttyS0"});
        map.setOverride(2, "/dev/pts/7");
        map.setOverride(9, "/dev/ttyACM3");
        QCOMPARE(map.device(1), QString("/dev/ttyUSB0"));
        QCOMPARE(map.device(2), QString("/dev/pts/7"));
        QCOMPARE(map.device(3), QString());
        QCOMPARE(map.device(9), QString("/dev/ttyACM3"));
        QCOMPARE(map.describe(1), QString("COM1 = /dev/ttyUSB0"));
        QCOMPARE(map.describe(3), QString("COM3: no serial device"));
        QCOMPARE(map.assignments(),
                 (QStringList{"COM1 = /dev/ttyUSB0", "COM2 = /dev/pts/7", "COM9 = /dev/ttyACM3"}));
    }

    void portArguments_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("com"); // 0: refused
        QTest::addColumn<QString>("device");
        QTest::newRow("full path") << "3=/dev/ttyUSB0" << 3 << "/dev/ttyUSB0";
        QTest::newRow("bare name") << "12=ttyS1" << 12 << "/dev/ttyS1";
        QTest::newRow("blanks") << " 1 = /dev/pts/4 " << 1 << "/dev/pts/4";
        QTest::newRow("no equals") << "3" << 0 << "";
        QTest::newRow("no device") << "3=" << 0 << "";
        QTest::newRow("not a number") << "COM3=/dev/ttyS0" << 0 << "";
        QTest::newRow("zero") << "0=/dev/ttyS0" << 0 << "";
        QTest::newRow("33") << "33=/dev/ttyS0" << 0 << "";
    }
    void portArguments() {
        QFETCH(QString, argument);
        QFETCH(int, com);
        QFETCH(QString, device);
        const auto parsed = ParsePortOverride(argument);
        if (com == 0) {
            QVERIFY(!parsed);
            QVERIFY(parsed.message().contains("N=DEVICE"));
            QVERIFY(parsed.message().contains(argument));
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(parsed->comNumber, com);
        QCOMPARE(parsed->device, device);
        QVERIFY(parsed.message().isEmpty());
    }

    void errorTextTrimmed() {
        // The system text loses trailing blanks and full stops but keeps inner ones.
        QCOMPARE(SystemErrorText(ENOENT), QString("No such file or directory"));
        QVERIFY(!SystemErrorText(EACCES).endsWith(u'.'));
    }

    void missingDeviceNamesTheComNumbers() {
        ComPortMap map(QStringList{"/dev/ttyUSB0"});
        map.setOverride(4, "/dev/nonexistent-qn520");
        QCOMPARE(OpenFailureMessage(ENOENT, "/dev/nonexistent-qn520", 4, &map),
                 QString("Cannot open serial port: Error 2 No such file or directory\n"
                         "COM4 stands for /dev/nonexistent-qn520, which does not exist.\n"
                         "Serial devices now: COM1 = /dev/ttyUSB0, COM4 = "
                         "/dev/nonexistent-qn520. Choose one of these COM numbers."));
        const ComPortMap none;
        QCOMPARE(OpenFailureMessage(ENOENT, "", 2, &none),
                 QString("Cannot open serial port: Error 2 No such file or directory\n"
                         "COM2 stands for no serial device.\n"
                         "No serial device is present now. Plug in the adapter and try again."));
    }

    // What the technician is told to do, by how the user stands towards the device's group.
    void accessHints_data() {
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("effective");
        QTest::addColumn<QString>("hint");
        QTest::newRow("not a member")
            << "dialout" << false << false
            << "/dev/ttyUSB0 belongs to the group \"dialout\". Ask your administrator to add you "
               "to it (sudo usermod -aG dialout $USER), then log out and in again.";
        QTest::newRow("member only on paper")
            << "dialout" << true << false
            << "/dev/ttyUSB0 belongs to the group \"dialout\". You are a member of \"dialout\", "
               "but this session started before you joined it: log out and in again, then retry.";
        QTest::newRow("member and still refused")
            << "uucp" << true << true
            << "/dev/ttyUSB0 belongs to the group \"uucp\", which you are in, but it still "
               "refuses access. Check the device's permissions.";
        QTest::newRow("group unknown")
            << "" << false << false << "You have no permission to use /dev/ttyUSB0.";
    }
    void accessHints() {
        QFETCH(QString, group);
        QFETCH(bool, listed);
        QFETCH(bool, effective);
        QFETCH(QString, hint);
        QCOMPARE(AccessHint("/dev/ttyUSB0", GroupAccess{group, listed, effective}), hint);
    }

    void busyHints() {
        QCOMPARE(BusyHint("/dev/ttyS0", {}),
                 QString("/dev/ttyS0 is in use by another program. Close that program and try "
                         "again."));
        QCOMPARE(BusyHint("/dev/ttyS0", {{812, "term"}, {90, ""}}),
                 QString("/dev/ttyS0 is in use by term (process 812), unknown (process 90). "
                         "Close it and try again."));
    }

    // Holders are found through the descriptor links of a process table.
    void holdersFromProcTree() {
        QTemporaryDir root;
        QDir dir(root.path());
        const QString device = root.path() + "/ttyUSB0";
        QFile node(device);
        QVERIFY(node.open(QIODevice::WriteOnly));
        node.close();
        auto process = [&](const QString& pid, const QString& comm, const QString& fdTarget) {
            QVERIFY(dir.mkpath(pid + "/fd"));
            QFile f(root.path() + "/" + pid + "/comm");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(comm.toLatin1() + "\n");
            QVERIFY(QFile::link(fdTarget, root.path() + "/" + pid + "/fd/3"));
        };
        process("411", "minicom", device);
        process("412", "bash", root.path() + "/other");
        process("self", "self", device); // not a process number
        const QList<DeviceHolder> holders = FindDeviceHolders(device, root.path());
        QCOMPARE(holders.size(), 1);
        QCOMPARE(holders[0].pid, pid_t(411));
        QCOMPARE(holders[0].name, QString("minicom"));
    }

    // The port list: each COM number with its device, the adapter's by-id name where a link
    // leads to it, whether it may be opened and who holds it; a mapped device that is missing
    // says so.
    void portList() {
        QTemporaryDir root;
        QDir dir(root.path());
        QVERIFY(dir.mkpath("by-id") && dir.mkpath("proc/977/fd"));
        const QString adapter = root.path() + "/ttyUSB0", builtIn = root.path() + "/ttyS0";
        for (const QString& path : {adapter, builtIn}) {
            QFile node(path);
            QVERIFY(node.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::link("../ttyUSB0", root.path() + "/by-id/usb-Acme_Serial_42-if00-port0"));
        QVERIFY(QFile::link(builtIn, root.path() + "/proc/977/fd/4"));
        QFile comm(root.path() + "/proc/977/comm");
        QVERIFY(comm.open(QIODevice::WriteOnly));
        comm.write("picocom\n");
        comm.close();

        ComPortMap map(QStringList{adapter, builtIn});
        map.setOverride(7, root.path() + "/ttyACM9");
        const QList<PortListing> list =
            ListPorts(map, root.path() + "/by-id", root.path() + "/proc");
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].comNumber, 1);
        QCOMPARE(list[0].device, adapter);
        QCOMPARE(list[0].byIdName, QString("usb-Acme_Serial_42-if00-port0"));
        QVERIFY(list[0].mayOpen);
        QVERIFY(list[0].holders.isEmpty());
        QCOMPARE(list[1].comNumber, 2);
        QCOMPARE(list[1].byIdName, QString());
        QCOMPARE(list[1].holders.size(), 1);
        QCOMPARE(list[1].holders[0].pid, pid_t(977));
        QCOMPARE(list[1].holders[0].name, QString("picocom"));
        QCOMPARE(list[2].comNumber, 7);
        QVERIFY(!list[2].mayOpen);
        QCOMPARE(list[2].accessHint, root.path() + "/ttyACM9 does not exist.");
    }

    void accessDeniedNamesTheGroup() {
        // /dev/null's group is that of the system; the hint names it and says what to do.
        const GroupAccess access = DeviceGroupAccess("/dev/null");
        QVERIFY(!access.group.isEmpty());
        const QString message = OpenFailureMessage(EACCES, "/dev/null");
        QVERIFY(message.startsWith("Cannot open serial port: Error 13 Permission denied\n"));
        QVERIFY2(message.contains("\"" + access.group + "\""), qPrintable(message));
        QVERIFY(message.contains("/dev/null"));
    }
};

QTEST_APPLESS_MAIN(TestComPorts)
#include "test_comports.moc"
