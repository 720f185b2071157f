/*
 * Checks how COM numbers are matched to Linux serial devices, how port arguments and network
 * addresses are read, and what text the user gets when a port cannot be opened. The functions
 * under test take the paths of /sys, /dev, /proc and the by-id directory as arguments, so a slot
 * can build a small imitation in its own temporary directory and expect exact results. Two slots
 * look at the real machine instead, networkInMap and accessDeniedNamesTheGroup, and check only
 * what holds on whatever machine runs them. A slot ending in _data supplies rows to the slot of
 * the same name, which runs once per row.
 */
#include "link/AdapterName.h"
#include "link/ComPortMap.h"
#include "link/PortAccess.h"
#include "link/PortList.h"
#include "link/PortName.h"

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
    // Serves both as the directory name under sys/class/tty and as the file name under dev, so the
    // two halves of the tree agree.
    QString name;
    bool hasDevice = false;
    QString type; // empty: no type file
    // True by default, so a row needs a fourth value only when sysfs knows a port that has no
    // node.
    bool hasNode = true;
};

// Adds to whatever the root already holds, so a second call with new names acts like plugging in
// an adapter. It returns void because QVERIFY leaves the function with a bare return when it
// fails.
void MakeTree(const QTemporaryDir& root, const QList<FakeTty>& ttys) {
    QDir dir(root.path());
    dir.mkpath("sys/class/tty");
    dir.mkpath("dev");
    // One shared directory is the target of the device links made below, so none of them dangles.
    dir.mkpath("sys/devices/port");
    for (const FakeTty& t : ttys) {
        const QString ttyDir = root.path() + "/sys/class/tty/" + t.name;
        QDir().mkpath(ttyDir);
        if (t.hasDevice)
            QFile::link(root.path() + "/sys/devices/port", ttyDir + "/device");
        // An empty type writes no file, which is a different case from a file holding 0: in
        // scanOrder ttyS10 has no file and is kept, while ttyS2 has 0 and is dropped. The newline
        // imitates the way sysfs ends its values.
        if (!t.type.isEmpty()) {
            QFile type(ttyDir + "/type");
            QVERIFY(type.open(QIODevice::WriteOnly));
            type.write(t.type.toLatin1() + "\n");
        }
        if (t.hasNode) {
            // An empty regular file stands in for the character device; the scan is expected to
            // accept it.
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
        // The rows are deliberately not in the expected order, so the order of the result must
        // come from the scan itself.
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
        // Six of the eleven entries remain: USB converters first, then modems, then built-in
        // ports. Within a kind the order is by number, not by text, so ttyUSB2 comes before
        // ttyUSB10. ttyUSBx has both a device link and a node and is left out for its name alone,
        // which has no number.
        QCOMPARE(ScanSerialDevices(root.path() + "/sys", root.path() + "/dev"),
                 (QStringList{dev + "ttyUSB2", dev + "ttyUSB10", dev + "ttyACM0", dev + "ttyS0",
                              dev + "ttyS1", dev + "ttyS10"}));
    }

    void emptyMachine() {
        QTemporaryDir root;
        // Neither sys nor dev exists under this root. Missing directories must give an empty list,
        // as a machine without serial ports would.
        QCOMPARE(ScanSerialDevices(root.path() + "/sys", root.path() + "/dev"), QStringList());
    }

    // A rescan sees an adapter plugged in or pulled out since the map was made, and keeps the
    // command line's mappings; a map made from a fixed list keeps its list.
    void rescanFollowsPlugging() {
        QTemporaryDir root;
        MakeTree(root, {{"ttyS0", true, "4"}});
        const QString dev = root.path() + "/dev/";
        ComPortMap map = ComPortMap::FromSystem(root.path() + "/sys", root.path() + "/dev");
        // Number 5 lies beyond the single scanned device, so the mapping stays visible beside the
        // scanned ones while those shift.
        map.setOverride(5, "/tmp/line");
        QCOMPARE(map.describe(1), "COM1 = " + dev + "ttyS0");
        // Only the tree changes here; the map still answers from its earlier scan until Rescan is
        // called.
        MakeTree(root, {{"ttyUSB0", true, ""}});
        QCOMPARE(map.describe(1), "COM1 = " + dev + "ttyS0"); // not before the rescan
        // ttyUSB0 sorts ahead of ttyS0, so it takes COM1 and pushes ttyS0 to COM2. A scanned
        // device can therefore change its number on a rescan, while the override on COM5 stays
        // where it was put.
        map.Rescan();
        QCOMPARE(map.assignments(), (QStringList{"COM1 = " + dev + "ttyUSB0",
                                                 "COM2 = " + dev + "ttyS0", "COM5 = /tmp/line"}));
        // Only the node goes; the entry under sys/class/tty stays. That is enough for the scan to
        // drop the adapter, and ttyS0 moves back to COM1.
        QVERIFY(QFile::remove(dev + "ttyUSB0"));
        map.Rescan();
        QCOMPARE(map.assignments(), (QStringList{"COM1 = " + dev + "ttyS0", "COM5 = /tmp/line"}));

        // This device need not exist on the machine: a map built from a list must not consult the
        // system, even on a rescan.
        ComPortMap fixed(QStringList{"/dev/ttyUSB7"});
        fixed.Rescan();
        QCOMPARE(fixed.device(1), QString("/dev/ttyUSB7"));
    }

    void overridesWinAndDescribe() {
        ComPortMap map(QStringList{"/dev/ttyUSB0", "/dev/ttyS0"});
        // COM2 already has a device from the list, and the override hides it. COM9 lies past the
        // end of the two-entry list, which shows that overrides may leave gaps.
        map.setOverride(2, "/dev/pts/7");
        map.setOverride(9, "/dev/ttyACM3");
        QCOMPARE(map.device(1), QString("/dev/ttyUSB0"));
        QCOMPARE(map.device(2), QString("/dev/pts/7"));
        // A number with no device gives an empty string, which describe turns into a sentence of
        // its own below.
        QCOMPARE(map.device(3), QString());
        QCOMPARE(map.device(9), QString("/dev/ttyACM3"));
        QCOMPARE(map.describe(1), QString("COM1 = /dev/ttyUSB0"));
        QCOMPARE(map.describe(3), QString("COM3: no serial device"));
        // Unused numbers are skipped and the rest come in ascending order. The hidden /dev/ttyS0
        // is not moved to another number.
        QCOMPARE(map.assignments(),
                 (QStringList{"COM1 = /dev/ttyUSB0", "COM2 = /dev/pts/7", "COM9 = /dev/ttyACM3"}));
    }

    void portArguments_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("com"); // 0: refused
        QTest::addColumn<QString>("device");
        QTest::newRow("full path") << "3=/dev/ttyUSB0" << 3 << "/dev/ttyUSB0";
        // A bare name gets /dev/ put in front, so the rest of the program sees a full path.
        QTest::newRow("bare name") << "12=ttyS1" << 12 << "/dev/ttyS1";
        // Blanks are removed around the number as well as around the device.
        QTest::newRow("blanks") << " 1 = /dev/pts/4 " << 1 << "/dev/pts/4";
        QTest::newRow("no equals") << "3" << 0 << "";
        QTest::newRow("no device") << "3=" << 0 << "";
        QTest::newRow("COMn") << "COM3=/dev/ttyS0" << 3 << "/dev/ttyS0";
        QTest::newRow("comn") << "com12=ttyS1" << 12 << "/dev/ttyS1";
        QTest::newRow("not a number") << "PORT3=/dev/ttyS0" << 0 << "";
        // The range applies with the COM prefix too: 33 is refused here and again in its bare form
        // in the last row, where 0 is refused as well.
        QTest::newRow("COM out of range") << "COM33=/dev/ttyS0" << 0 << "";
        QTest::newRow("network") << "5=rfc2217://10.0.0.7:4001" << 5 << "rfc2217://10.0.0.7:4001";
        // The address is stored in one normal form: the scheme in small letters and no closing
        // slash. The brackets stay, since they separate the IPv6 address from the port.
        QTest::newRow("network, written otherwise")
            << "COM6=TCP://[::1]:4002/" << 6 << "tcp://[::1]:4002";
        QTest::newRow("zero") << "0=/dev/ttyS0" << 0 << "";
        QTest::newRow("33") << "33=/dev/ttyS0" << 0 << "";
    }
    void portArguments() {
        QFETCH(QString, argument);
        QFETCH(int, com);
        QFETCH(QString, device);
        const auto parsed = ParsePortOverride(argument);
        // A refusal must show both the expected form, N=DEVICE, and the argument exactly as typed,
        // including its blanks if it has them.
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
        // The message has three parts: the system error, what the COM number stands for, and the
        // numbers that could be chosen instead. The override appears in that last list although
        // its device is missing, because the list comes from the map and not from a check of the
        // files.
        QCOMPARE(OpenFailureMessage(ENOENT, "/dev/nonexistent-qn520", 4, &map),
                 QString("Cannot open serial port: Error 2 No such file or directory\n"
                         "COM4 stands for /dev/nonexistent-qn520, which does not exist.\n"
                         "Serial devices now: COM1 = /dev/ttyUSB0, COM4 = "
                         "/dev/nonexistent-qn520. Choose one of these COM numbers."));
        // With nothing mapped there is no number to offer, so the last line advises plugging in
        // the adapter. The empty device name likewise changes the second line to "no serial
        // device".
        const ComPortMap none;
        QCOMPARE(OpenFailureMessage(ENOENT, "", 2, &none),
                 QString("Cannot open serial port: Error 2 No such file or directory\n"
                         "COM2 stands for no serial device.\n"
                         "No serial device is present now. Plug in the adapter and try again."));
    }

    // What the technician is told to do, by how the user stands towards the device's group.
    void networkAddresses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url"); // empty: refused
        QTest::addColumn<QString>("why");
        QTest::newRow("raw") << "tcp://10.0.0.7:4001"
                             << "tcp://10.0.0.7:4001"
                             << "";
        // The scheme is changed to small letters and the closing slash is cut, while the host and
        // port are kept.
        QTest::newRow("name, scheme in capitals, slash") << "RFC2217://plant-room.local:4001/"
                                                         << "rfc2217://plant-room.local:4001"
                                                         << "";
        QTest::newRow("IPv6") << "rfc2217://[::1]:4001"
                              << "rfc2217://[::1]:4001"
                              << "";
        QTest::newRow("unknown kind") << "udp://h:1"
                                      << ""
                                      << "unknown kind \"udp\"";
        QTest::newRow("no port") << "tcp://h"
                                 << ""
                                 << "no port";
        QTest::newRow("no host") << "tcp://:4001"
                                 << ""
                                 << "no host";
        // Both ends of the port range are tried, 0 and 70000, and the message quotes the number as
        // it was typed.
        QTest::newRow("port 0") << "tcp://h:0"
                                << ""
                                << "port \"0\" is not a number from 1 to 65535";
        QTest::newRow("port 70000") << "tcp://h:70000"
                                    << ""
                                    << "port \"70000\" is not a number from 1 to 65535";
        // Without brackets the colons inside the address cannot be told from the one before the
        // port, so the text is refused rather than split by guesswork.
        QTest::newRow("IPv6 without brackets") << "tcp://::1:4001"
                                               << ""
                                               << "an IPv6 address goes in brackets";
        QTest::newRow("bracket not closed") << "tcp://[::1:4001"
                                            << ""
                                            << "\"[\" without \"]\"";
        QTest::newRow("not IPv6 in brackets") << "tcp://[nope]:1"
                                              << ""
                                              << "\"nope\" is not an IPv6 address";
        QTest::newRow("blank in the name") << "tcp://a b:1"
                                           << ""
                                           << "\"a b\" is not a host name or address";
    }
    void networkAddresses() {
        QFETCH(QString, text);
        QFETCH(QString, url);
        QFETCH(QString, why);
        const auto parsed = ParseNetworkAddress(text);
        if (url.isEmpty()) {
            QVERIFY(!parsed);
            // Only the beginning is compared, so the message may go on after the reason, for
            // instance with a hint about the accepted forms.
            QVERIFY2(parsed.message().startsWith(
                         QStringLiteral("Invalid network port \"%1\": %2").arg(text, why)),
                     qPrintable(parsed.message()));
            return;
        }
        QVERIFY2(parsed, qPrintable(parsed.message()));
        // The url is compared with the normal form and not with the input, which matters for the
        // row with capitals and a slash.
        QCOMPARE(parsed->url(), url);
    }

    void comNames_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("com"); // 0: not a COM name
        QTest::newRow("COM1") << "COM1" << 1;
        QTest::newRow("com12") << "com12" << 12;
        QTest::newRow("blanks, mixed case") << " Com3 " << 3;
        QTest::newRow("no number") << "COM" << 0;
        QTest::newRow("more after") << "COM1x" << 0;
        // The whole text must be a COM name; a path that merely ends in one is a device path and
        // does not count.
        QTest::newRow("a path") << "/dev/COM1" << 0;
        // One closing colon is accepted, as DOS wrote its device names; the next row shows that a
        // second one is not.
        QTest::newRow("DOS device name") << "COM5:" << 5;
        QTest::newRow("two colons") << "COM5::" << 0;
    }
    void comNames() {
        QFETCH(QString, text);
        QFETCH(int, com);
        // The result is optional, and value_or turns "not a COM name" into the 0 used in the rows.
        // That is unambiguous because no row expects 0 as a real number.
        QCOMPARE(ComNumberName(text).value_or(0), com);
    }

    // A network address in the map is described as it is and has no adapter name.
    void networkInMap() {
        // This scans the real machine, so the devices found vary. The checks touch only COM5,
        // where the override wins over anything the scan may have put there.
        ComPortMap map = ComPortMap::FromSystem(QStringLiteral("/sys"), QStringLiteral("/dev"));
        map.setOverride(5, QStringLiteral("rfc2217://10.0.0.7:4001"));
        QCOMPARE(map.describe(5), QStringLiteral("COM5 = rfc2217://10.0.0.7:4001"));
        QCOMPARE(map.comNumberOf(QStringLiteral("rfc2217://10.0.0.7:4001")), 5);
        QCOMPARE(map.name(5), QString());
    }

    // The column listed means the group's member list has the user, and effective means the
    // running session has the group's rights. They differ after a user is added to a group and
    // before the next login, and that case needs different advice.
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
        // Without a group name there is nobody to ask for membership, so the hint names only the
        // device.
        QTest::newRow("group unknown")
            << "" << false << false << "You have no permission to use /dev/ttyUSB0.";
    }
    void accessHints() {
        QFETCH(QString, group);
        QFETCH(bool, listed);
        QFETCH(bool, effective);
        QFETCH(QString, hint);
        // The membership is passed in as plain values, so the result does not depend on the groups
        // of whoever runs the tests.
        QCOMPARE(AccessHint("/dev/ttyUSB0", GroupAccess{group, listed, effective}), hint);
    }

    void busyHints() {
        QCOMPARE(BusyHint("/dev/ttyS0", {}),
                 QString("/dev/ttyS0 is in use by another program. Close that program and try "
                         "again."));
        // A holder whose name could not be read is shown as "unknown" but keeps its process
        // number, so it can still be found. Holders are listed in the order given.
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
        // Imitates one entry of /proc: a comm file with the program's name and a newline, and
        // descriptor 3 as a link to the file it has open.
        auto process = [&](const QString& pid, const QString& comm, const QString& fdTarget) {
            QVERIFY(dir.mkpath(pid + "/fd"));
            QFile f(root.path() + "/" + pid + "/comm");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(comm.toLatin1() + "\n");
            QVERIFY(QFile::link(fdTarget, root.path() + "/" + pid + "/fd/3"));
        };
        process("411", "minicom", device);
        // This process has a descriptor open on something else, so it must not be reported.
        process("412", "bash", root.path() + "/other");
        // In a real /proc, self leads to the process that is looking. Counting it would list that
        // process a second time, so only numeric names may be considered.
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
        // The link is relative, as udev makes them, so it has to be resolved from the by-id
        // directory before it can be compared with the adapter's path.
        QVERIFY(QFile::link("../ttyUSB0", root.path() + "/by-id/usb-Acme_Serial_42-if00-port0"));
        QVERIFY(QFile::link(builtIn, root.path() + "/proc/977/fd/4"));
        QFile comm(root.path() + "/proc/977/comm");
        QVERIFY(comm.open(QIODevice::WriteOnly));
        comm.write("picocom\n");
        comm.close();

        // A fixed list gives the adapter COM1 and the built-in port COM2, whatever is plugged into
        // the machine. COM7 below is mapped to a file that is never created.
        ComPortMap map(QStringList{adapter, builtIn});
        map.setOverride(7, root.path() + "/ttyACM9");
        map.setOverride(8, "rfc2217://10.0.0.7:4001");
        const QList<PortListing> list =
            ListPorts(map, root.path() + "/by-id", root.path() + "/proc");
        QCOMPARE(list.size(), 4);
        QCOMPARE(list[0].comNumber, 1);
        QCOMPARE(list[0].device, adapter);
        // This is the link's file name unchanged; turning it into readable text is the work of
        // NameFromById.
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
        // A missing device stays in the list with the reason, so a wrong mapping can be seen
        // instead of vanishing.
        QCOMPARE(list[2].accessHint, root.path() + "/ttyACM9 does not exist.");
        // A device server is not a file: nothing to check before connecting.
        QCOMPARE(list[3].comNumber, 8);
        QCOMPARE(list[3].device, QString("rfc2217://10.0.0.7:4001"));
        QVERIFY(list[3].mayOpen);
        QCOMPARE(list[3].accessHint, QString());
    }

    // The names udev gives adapters under /dev/serial/by-id, as the technician reads them.
    void namesFromById_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("name");
        // The usb- prefix and the interface and port endings are cut, underscores become blanks,
        // and the last piece becomes the serial number: A10K4XYZ here.
        QTest::newRow("FTDI") << "usb-FTDI_FT232R_USB_UART_A10K4XYZ-if00-port0"
                              << "FTDI FT232R USB UART, serial A10K4XYZ";
        QTest::newRow("CP210x, digits only")
            << "usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0"
            << "Silicon Labs CP2102 USB to UART Bridge Controller, serial 0001";
        // The last piece here is the word Serial, which must stay part of the name and not be
        // taken for a serial number.
        QTest::newRow("no serial number") << "usb-1a86_USB_Serial-if00-port0"
                                          << "1a86 USB Serial";
        // Double underscores give a single blank. Only the last piece is taken as the serial
        // number, so 0043 stays in the name although it is all digits. The ending here has an
        // interface but no port.
        QTest::newRow("modem, brackets made underscores")
            << "usb-Arduino__www.arduino.cc__0043_5573932313635190C1A1-if00"
            << "Arduino www.arduino.cc 0043, serial 5573932313635190C1A1";
        // The doubled backslash is C++ spelling; the link itself holds the four characters \x20,
        // which must be turned back into a blank.
        QTest::newRow("escaped blank") << "usb-Acme\\x20Ltd_Line_Driver-port0"
                                       << "Acme Ltd Line Driver";
        QTest::newRow("not USB") << "pci-0000:00:16.3"
                                 << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void namesFromById() {
        QFETCH(QString, link);
        QFETCH(QString, name);
        QCOMPARE(NameFromById(link), name);
    }

    // The name from sysfs, where the USB device sits above the tty: one level for a modem
    // (ttyACM), two for a converter (ttyUSB). sysfs wins over the by-id link, which is the
    // fallback; a built-in port and a pseudo-terminal have no name.
    void adapterNamesFromSysfs() {
        QTemporaryDir root;
        QDir dir(root.path());
        const QString usb = "sys/devices/pci0/usb1/1-2";
        // The USB device is the directory 1-2. ttyUSB0 lies two levels below it and the interface
        // 1-2:1.1 one level below, so the search upwards has to cope with both depths.
        QVERIFY(dir.mkpath(usb + "/1-2:1.0/ttyUSB0") && dir.mkpath(usb + "/1-2:1.1") &&
                dir.mkpath("sys/devices/platform/serial8250/tty/ttyS0") &&
                dir.mkpath("dev/serial/by-id"));
        auto write = [&](const QString& file, const QByteArray& text) {
            QFile f(root.path() + "/" + file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        };
        // These three files sit in the directory above both ports, which is why ttyUSB0 and
        // ttyACM0 are expected to have the same name.
        write(usb + "/manufacturer", "FTDI\n");
        write(usb + "/product", "FT232R USB UART\n");
        write(usb + "/serial", "A10K4XYZ\n");
        const QList<std::pair<QString, QString>> ttys{
            {"ttyUSB0", usb + "/1-2:1.0/ttyUSB0"},
            {"ttyACM0", usb + "/1-2:1.1"},
            {"ttyS0", "sys/devices/platform/serial8250/tty/ttyS0"},
            {"ttyUSB1", ""}}; // no sysfs device: only its by-id link names it
        for (const auto& [tty, device] : ttys) {
            QVERIFY(dir.mkpath("sys/class/tty/" + tty));
            if (!device.isEmpty())
                QVERIFY(QFile::link(root.path() + "/" + device,
                                    root.path() + "/sys/class/tty/" + tty + "/device"));
            write("dev/" + tty, "");
        }
        // Both converters get a link with a different name from the one in sysfs. The last digit
        // of the tty goes into the serial number: ttyUSB0 gives 09999 and ttyUSB1 gives 19999. If
        // the link won over sysfs, ttyUSB0 would be called "Other Name, serial 09999" and the next
        // check would fail.
        for (const QString& tty : {QString("ttyUSB0"), QString("ttyUSB1")})
            QVERIFY(QFile::link("../../" + tty, root.path() + "/dev/serial/by-id/usb-Other_Name_" +
                                                    tty.right(1) + "9999-if00-port0"));
        const QString sys = root.path() + "/sys", byId = root.path() + "/dev/serial/by-id";
        const QString dev = root.path() + "/dev/";
        QCOMPARE(AdapterName(dev + "ttyUSB0", sys, byId),
                 QString("FTDI FT232R USB UART, serial A10K4XYZ"));
        QCOMPARE(AdapterName(dev + "ttyACM0", sys, byId),
                 QString("FTDI FT232R USB UART, serial A10K4XYZ"));
        QCOMPARE(AdapterName(dev + "ttyUSB1", sys, byId), QString("Other Name, serial 19999"));
        // The by-id link may itself be given as the device, and must lead to the same name as the
        // node it points to.
        QCOMPARE(AdapterName(byId + "/usb-Other_Name_19999-if00-port0", sys, byId),
                 QString("Other Name, serial 19999"));
        // ttyS0 does have a device directory, but no USB device above it, so the search must end
        // with an empty name.
        QCOMPARE(AdapterName(dev + "ttyS0", sys, byId), QString());
        QCOMPARE(AdapterName("/dev/pts/0", sys, byId), QString());

        // The label beside the Com Port field; a fixed list names nothing.
        const ComPortMap map = ComPortMap::FromSystem(sys, root.path() + "/dev");
        QCOMPARE(map.describe(1),
                 "COM1 = " + dev + "ttyUSB0 (FTDI FT232R USB UART, serial A10K4XYZ)");
        // The numbers follow the scan order: ttyUSB0, ttyUSB1, ttyACM0, then ttyS0 as COM4.
        // ttyUSB1 is counted although it has no device link, whereas ttyS3 in scanOrder was
        // dropped without one.
        QCOMPARE(map.describe(4), "COM4 = " + dev + "ttyS0");
        // The map holds the path of the node, so the link has to be resolved before the number can
        // be found. A device that is not in the map gives 0.
        QCOMPARE(map.comNumberOf(byId + "/usb-Other_Name_19999-if00-port0"), 2);
        QCOMPARE(map.comNumberOf("/dev/pts/0"), 0);
        QCOMPARE(ComPortMap(QStringList{dev + "ttyUSB0"}).describe(1), "COM1 = " + dev + "ttyUSB0");
    }

    void adapterNameParts_data() {
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("name");
        QTest::newRow("all") << "Prolific"
                             << "USB-Serial Controller"
                             << "X1"
                             << "Prolific USB-Serial Controller, serial X1";
        // The product already begins with the maker's name, compared without regard to case, so
        // the maker is not repeated and the product's own spelling is kept.
        QTest::newRow("product names the maker") << "Silicon Labs"
                                                 << "silicon labs CP2102"
                                                 << ""
                                                 << "silicon labs CP2102";
        QTest::newRow("maker only") << "Acme"
                                    << ""
                                    << ""
                                    << "Acme";
        // With nothing before it, the serial number stands without the comma that otherwise joins
        // it to the name.
        QTest::newRow("serial only") << ""
                                     << ""
                                     << "77"
                                     << "serial 77";
    }
    void adapterNameParts() {
        QFETCH(QString, manufacturer);
        QFETCH(QString, product);
        QFETCH(QString, serial);
        QFETCH(QString, name);
        QCOMPARE(AdapterNameFrom(manufacturer, product, serial), name);
    }

    void accessDeniedNamesTheGroup() {
        // /dev/null's group is that of the system; the hint names it and says what to do.
        const GroupAccess access = DeviceGroupAccess("/dev/null");
        // With an empty group the check for the quoted name below would look for a bare pair of
        // quotation marks, so this is settled first.
        QVERIFY(!access.group.isEmpty());
        // The error code is passed in and nothing is opened, so the test does not need a device
        // that really refuses access.
        const QString message = OpenFailureMessage(EACCES, "/dev/null");
        QVERIFY(message.startsWith("Cannot open serial port: Error 13 Permission denied\n"));
        // The three hints that know the group all quote its name, so this holds whether or not the
        // user running the test belongs to it.
        QVERIFY2(message.contains("\"" + access.group + "\""), qPrintable(message));
        QVERIFY(message.contains("/dev/null"));
    }
};

// No application object is created, since none of these slots needs an event loop.
QTEST_APPLESS_MAIN(TestComPorts)
#include "test_comports.moc"
