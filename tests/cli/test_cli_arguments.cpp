// The command line of qn520-cli: what each line asks for, as a table of cases.
#include "cli/CliArguments.h"
#include "model/SiteSettings.h"

#include <QDir>
#include <QTest>

using namespace qn520::cli;

// Feeds command lines to ParseArguments and checks what comes back: a command to run with its
// fields, a help or version text, or a usage error. lines_data builds the table of cases and Qt
// Test then calls lines once per row, so a new case is normally just a new row. Two more tests
// read the help texts themselves, and partly depend on the system the test is built for. The
// declarations here let QTest store these types in table columns, and must stand at global scope
// before the first addColumn or QFETCH that uses them.
Q_DECLARE_METATYPE(qn520::cli::Invocation)
Q_DECLARE_METATYPE(qn520::cli::ParsedLine::Kind)

namespace {

using Kind = ParsedLine::Kind;

// Used for the failure message only; lines() compares with operator==, so the wording here can
// change without affecting a result.
QString Describe(const Invocation& i) {
    QStringList ports;
    // A port is shown as typed, followed by what it was resolved to, for example
    // 4=ttyACM0{4,/dev/ttyACM0}.
    for (const PortChoice& p : i.ports)
        ports.append(QStringLiteral("%1{%2,%3}").arg(p.given).arg(p.comNumber).arg(p.device));
    // The five strings go in with one arg() call, which fills %1 to %5 in a single pass. The
    // single calls after it each take the lowest marker left, so their order must follow %6 to
    // %10. An unset station prints as "-", which tells it apart from a number.
    return QStringLiteral("%1 files[%2] ports[%3] station %4 output %5 force %6 verify %7 json "
                          "%8 quiet %9 timeout %10")
               .arg(i.command, i.files.join(u','), ports.join(u','),
                    i.station ? QString::number(*i.station) : QStringLiteral("-"), i.output)
               .arg(i.force)
               .arg(i.verify)
               .arg(i.json)
               .arg(i.quiet)
               .arg(i.replyTimeoutMs) +
           QStringLiteral(" scan %1 wait %2").arg(i.scan).arg(i.stationWaitMs) +
           QStringLiteral(" book %1 names[%2] list %3").arg(i.book, i.names.join(u','), i.list);
}

// Sets only what nearly each row needs and leaves the other fields at their defaults. As whole
// invocations are compared, a row thereby also checks that options not typed keep their default
// values.
Invocation Run(const QString& command, const QList<PortChoice>& ports,
               const QStringList& files = {}) {
    Invocation i;
    i.command = command;
    i.ports = ports;
    i.files = files;
    return i;
}

} // namespace

class TestCliArguments : public QObject {
    Q_OBJECT
private slots:
    // The name ties this function to lines(): Qt Test looks for the _data suffix. The values
    // streamed into a row must follow the order and the exact types of the columns, or the test
    // aborts at run time.
    void lines_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Kind>("kind");
        // Help, version and error rows put an empty Invocation here as a filler; lines() does not
        // compare it for those kinds.
        QTest::addColumn<Invocation>("invocation"); // Run
        QTest::addColumn<QString>("text");          // the start of a help text, or a usage error

        // The text is matched as a prefix, so a row holds the usage line and need not repeat the
        // option list below it.
        auto help = [](const char* name, const QStringList& args, const QString& start) {
            QTest::newRow(name) << args << Kind::Help << Invocation{} << start;
        };
        // The line break at the end pins the whole usage line. The next row leaves it out and
        // therefore accepts anything after COMMAND.
        help("tool's help", {"--help"}, "Usage: qn520-cli COMMAND [options] [arguments]\n");
        help("help as a command", {"help"}, "Usage: qn520-cli COMMAND");
        help("a command's help", {"help", "send"}, "Usage: qn520-cli send [options] FILE\n");
        help("help after a command", {"verify", "-h"}, "Usage: qn520-cli verify [options] FILE\n");
        // Help has to win over the checks for required options: load without --output or --port is
        // otherwise a usage error, as rows further down expect.
        help("help before what is missing", {"load", "--help"},
             "Usage: qn520-cli load [options]\n");
        help("diff's arguments", {"diff", "--help"},
             "Usage: qn520-cli diff [options] FILE1 FILE2\n");
        // QN520_VERSION must be a string literal, since it is joined to its neighbours at compile
        // time.
        QTest::newRow("version") << QStringList{"--version"} << Kind::Version << Invocation{}
                                 << "qn520-cli " QN520_VERSION "\n";

        auto run = [](const char* name, const QStringList& args, const Invocation& invocation) {
            QTest::newRow(name) << args << Kind::Run << invocation << QString();
        };
        // A PortChoice holds the text as typed, the COM number and the device. A plain number
        // leaves the device empty, a plain path leaves the number 0, and a mapping N=DEVICE fills
        // both.
        Invocation load = Run("load", {{"3", 3, ""}});
        load.station = 7, load.output = "site.ini", load.force = true, load.quiet = true;
        load.replyTimeoutMs = 2000;
        run("load, every option",
            {"load", "-p", "3", "--station", "7", "-o", "site.ini", "--force", "-q",
             "--reply-timeout", "2000"},
            load);
        // One port of each form, in the order typed; the comparison covers that order too.
        Invocation send = Run(
            "send",
            {{"1", 1, ""}, {"/dev/ttyUSB1", 0, "/dev/ttyUSB1"}, {"4=ttyACM0", 4, "/dev/ttyACM0"}},
            {"site.ini"});
        send.verify = true, send.json = true;
        run("send to several ports, options after the file",
            {"send", "site.ini", "--port", "1", "--port", "/dev/ttyUSB1", "--port", "4=ttyACM0",
             "--verify", "--json"},
            send);
        // The typed text stays "ttyUSB0" while the device becomes "/dev/ttyUSB0".
        run("a bare device name is under /dev", {"verify", "a.ini", "--port", "ttyUSB0"},
            Run("verify", {{"ttyUSB0", 0, "/dev/ttyUSB0"}}, {"a.ini"}));
        // With the C++ escapes undone, the argument is \\.\COM12. It counts as a path, so the COM
        // number stays 0 although the name ends in one.
        run("a Windows port's path is taken as it is",
            {"verify", "a.ini", "--port", "\\\\.\\COM12"},
            Run("verify", {{"\\\\.\\COM12", 0, "\\\\.\\COM12"}}, {"a.ini"}));
        // The expected device is worked out from the working directory when the table is built, so
        // the row holds wherever the test is started. The "./" disappears from the device but
        // stays in the typed text.
        run("a relative path", {"verify", "a.ini", "--port", "./line"},
            Run("verify", {{"./line", 0, QDir::current().absoluteFilePath("line")}}, {"a.ini"}));
        run("--port=value", {"verify", "a.ini", "--port=32"},
            Run("verify", {{"32", 32, ""}}, {"a.ini"}));
        Invocation ports = Run("ports", {{"5=/dev/pts/3", 5, "/dev/pts/3"}});
        ports.json = true;
        run("ports with a mapping", {"ports", "--port", "5=/dev/pts/3", "--json"}, ports);
        run("diff", {"diff", "a.ini", "b.ini"}, Run("diff", {}, {"a.ini", "b.ini"}));
        // A scan takes its ports as a transfer does: COM numbers, mappings and paths.
        Invocation scan = Run(
            "ports", {{"5", 5, ""}, {"6=/dev/pts/3", 6, "/dev/pts/3"}, {"ttyS0", 0, "/dev/ttyS0"}});
        // The wait is given with --scan, as --station-wait alone is a usage error.
        scan.scan = true, scan.stationWaitMs = 100;
        // --scan stands between the ports on purpose: options may come in any order, and the ports
        // still keep theirs.
        run("a scan of the ports given",
            {"ports", "--port", "5", "--port", "6=/dev/pts/3", "--scan", "--port", "ttyS0",
             "--station-wait", "100"},
            scan);
        // Names and ports are mixed on the command line but gathered into two separate lists, each
        // in the order typed: north, south and 1, ./line.
        Invocation backup =
            Run("backup", {{"1", 1, ""}, {"./line", 0, QDir::current().absoluteFilePath("line")}});
        backup.book = "site-book", backup.names = QStringList{"north", "south"};
        run("backup of two controllers",
            {"backup", "--book", "site-book", "--name", "north", "--port", "1", "--name", "south",
             "--port", "./line"},
            backup);
        // With --list the controllers come from the file, so neither --port nor --name is needed
        // and both lists stay empty.
        Invocation listed = Run("backup", {});
        listed.book = "b", listed.list = "estate.txt";
        run("backup of a list", {"backup", "--book", "b", "--list", "estate.txt"}, listed);
        Invocation sync = Run("sync", {});
        // The address is expected back exactly as typed, with its user, port and path unsplit.
        sync.book = "b", sync.remote = "ssh://tech@host:2222/srv/b.git", sync.json = true;
        // --accept-host may be repeated; the values collect in order instead of the last one
        // winning.
        sync.acceptHosts = QStringList{"SHA256:abc", "SHA256:def"};
        run("sync with an address and two host keys",
            {"sync", "--book", "b", "--remote", "ssh://tech@host:2222/srv/b.git", "--accept-host",
             "SHA256:abc", "--accept-host", "SHA256:def", "--json"},
            sync);
        // Copied after the fields of listed are set, so this row differs from the one before only
        // by --sync and --remote.
        Invocation shared = listed;
        shared.sync = true, shared.remote = "/srv/b.git";
        run("backup, then sync",
            {"backup", "--book", "b", "--list", "estate.txt", "--sync", "--remote", "/srv/b.git"},
            shared);
        // COMn as a technician used to Windows types it, and device servers on the network.
        run("COMn is a COM number", {"verify", "a.ini", "--port", "com2"},
            Run("verify", {{"com2", 2, ""}}, {"a.ini"}));
        // The device name of DOS and Windows, with its colon: the port Windows calls COM5.
        run("COMn: is a COM number", {"verify", "a.ini", "--port", "COM5:"},
            Run("verify", {{"COM5:", 5, ""}}, {"a.ini"}));
        // The colon is dropped from the device, and the target stays a COM name. The number is 1,
        // from the left of the equals sign, not 5 from the device.
        run("N=COMn: maps to COMn", {"ports", "--port", "1=COM5:"},
            Run("ports", {{"1=COM5:", 1, "COM5"}}));
        run("network ports",
            {"send", "a.ini", "--port", "rfc2217://[::1]:4001", "--port", "TCP://10.0.0.7:4002"},
            Run("send",
                {{"rfc2217://[::1]:4001", 0, "rfc2217://[::1]:4001"},
                 {"TCP://10.0.0.7:4002", 0, "tcp://10.0.0.7:4002"}},
                {"a.ini"}));
        // The left side of a mapping may also be written COMn, so COM5= gives the number 5 just as
        // 5= does.
        Invocation scanNet = Run("ports", {{"COM5=rfc2217://ds1:4001", 5, "rfc2217://ds1:4001"}});
        scanNet.scan = true;
        run("a scan of a network port mapped by COMn",
            {"ports", "--scan", "--port", "COM5=rfc2217://ds1:4001"}, scanNet);
        // An empty port list is valid here, whereas load and verify without a port are usage
        // errors.
        Invocation scanUsb = Run("ports", {});
        scanUsb.scan = true;
        run("a scan of the USB adapters", {"ports", "--scan"}, scanUsb);
        // Taken from ComMax() so that the row tests the upper edge on whichever system it runs;
        // the rows for one past it follow below.
        const QString lastCom = QString::number(qn520::SiteSettings::ComMax());
        run("the last COM number", {"send", "a.ini", "--port", lastCom},
            Run("send", {{lastCom, qn520::SiteSettings::ComMax(), ""}}, {"a.ini"}));
        run("the last COM number by name", {"send", "a.ini", "--port", "com" + lastCom},
            Run("send", {{"com" + lastCom, qn520::SiteSettings::ComMax(), ""}}, {"a.ini"}));

        // The message is searched for anywhere in the error, so most rows give only the telling
        // part. Rows that spell out the "qn520-cli: " start and the "(see ...)" end check the
        // frame around it as well.
        auto usage = [](const char* name, const QStringList& args, const QString& message) {
            QTest::newRow(name) << args << Kind::UsageError << Invocation{} << message;
        };
        usage("nothing", {}, "qn520-cli: no command given (see qn520-cli --help)");
        usage("unknown command", {"restore"},
              "qn520-cli: no command \"restore\" (see qn520-cli --help)");
        usage("help for an unknown command", {"help", "restore"}, "no command \"restore\"");
        usage("backup without a book", {"backup", "--name", "a", "--port", "1"},
              "backup needs --book DIR");
        // This row and the next cover both directions of the mismatch, and also the singular and
        // plural: "1 name, 2 ports" against "2 names, 1 port".
        usage("a name for each port",
              {"backup", "--book", "b", "--name", "a", "--port", "1", "--port", "2"},
              "give one --name for each --port (1 name, 2 ports)");
        usage("a port for each name",
              {"send", "a.ini", "--book", "b", "--name", "a", "--name", "c", "--port", "1"},
              "give one --name for each --port (2 names, 1 port)");
        usage("a list or names", {"backup", "--book", "b", "--list", "l", "--name", "a"},
              "give the controllers with --list or with --name and --port, not both");
        usage("a book needs a name", {"send", "a.ini", "--port", "1", "--book", "b"},
              "send --book needs --name NAME");
        usage("a name needs a book", {"verify", "a.ini", "--port", "1", "--name", "n"},
              "--name is for --book");
        // The option is named in the error, though load follows later; the command is not searched
        // for further along the line.
        usage("option before the command", {"--port", "1", "load"},
              "qn520-cli: give a command before the option \"--port\" (see qn520-cli --help)");
        usage("load without output", {"load", "--port", "1"},
              "qn520-cli: load needs --output FILE (see qn520-cli load --help)");
        usage("load from two ports", {"load", "-p", "1", "-p", "2", "-o", "x"},
              "load takes one --port");
        usage("load without port", {"load", "-o", "x"}, "load needs --port");
        usage("send without file", {"send", "--port", "1"}, "send needs FILE");
        usage("verify without port", {"verify", "a.ini"}, "verify needs --port");
        usage("diff with one file", {"diff", "a"}, "diff needs FILE2");
        usage("diff with three files", {"diff", "a", "b", "c"}, "unexpected argument \"c\"");
        usage("an option the command lacks", {"diff", "a", "b", "--port", "1"},
              "Unknown option 'port'");
        usage("verify has no --verify", {"verify", "a", "-p", "1", "--verify"},
              "Unknown option 'verify'");
        usage("a value missing", {"load", "-o", "x", "-p"}, "Missing value after '-p'");
        // What the user typed is shown, but a line break in it cannot break the one line.
        usage("a line break in an option", {"load", "-p", "3", "--out\nput", "x"},
              "qn520-cli: Unknown option 'out\\x0Aput'. (see qn520-cli load --help)");
        // 16 is the first value above the range, so this row guards the upper bound itself.
        usage("station 16", {"send", "a", "-p", "1", "--station", "16"},
              "--station takes a number from 1 to 15, not \"16\"");
        usage("station not a number", {"send", "a", "-p", "1", "-s", "x"},
              "--station takes a number from 1 to 15, not \"x\"");
        // The COM numbers are the system's: 1 to 32 on Linux, 1 to 256 on Windows.
        const int last = qn520::SiteSettings::ComMax();
        // One above the limit: with a ComMax() of 32 this is "33", and the errors below must say
        // "COM numbers are 1 to 32".
        const QString past = QString::number(last + 1);
        const QString range = QStringLiteral("COM numbers are 1 to %1").arg(last);
        usage("COM 0", {"send", "a", "--port", "0"}, "--port \"0\": " + range);
        usage("past the last COM number", {"send", "a", "--port", past},
              QStringLiteral("--port \"%1\": ").arg(past) + range);
        usage("empty port", {"send", "a", "--port", ""},
              "give a COM number, N=DEVICE, a device path or a network address");
        usage("past the last COM number by name", {"send", "a", "--port", "COM" + past}, range);
        // The number left of the equals sign is checked even though the device given is a path.
        usage("past the last COM number in a mapping",
              {"send", "a", "--port", past + "=/dev/ttyS0"},
              QStringLiteral("COM%1 is out of range").arg(past));
        usage("a network port without its port number",
              {"load", "-p", "rfc2217://10.0.0.7", "-o", "x"},
              "Invalid network port \"rfc2217://10.0.0.7\": no port");
        usage("a mapping to an unknown kind of network port", {"ports", "--port", "5=udp://h:1"},
              "Invalid network port \"udp://h:1\": unknown kind \"udp\"");
        // Without --scan a bare number is refused; the scan row above accepts the same "--port 5".
        usage("ports takes mappings only", {"ports", "--port", "5"}, "Expected N=DEVICE");
        usage("sync without a book", {"sync", "--remote", "/srv/b.git"}, "sync needs --book DIR");
        usage("a host key that is no fingerprint", {"sync", "--book", "b", "--accept-host", "ab"},
              "--accept-host takes a key's fingerprint as SSH shows it, SHA256:..., not \"ab\"");
        usage("an address without --sync",
              {"backup", "--book", "b", "--list", "l", "--remote", "r"},
              "--remote and --accept-host are for --sync");
        usage("station wait without a scan", {"ports", "--station-wait", "100"},
              "--station-wait is for --scan");
        // --scan is present so that the error can only be about the value, not about the option
        // being out of place.
        usage("station wait too short", {"ports", "--scan", "--station-wait", "5"},
              "--station-wait takes milliseconds from 20 to 15000, not \"5\"");
        usage("scan is for ports", {"load", "-p", "1", "-o", "x", "--scan"},
              "Unknown option 'scan'");
        usage("reply time-out too short", {"verify", "a", "-p", "1", "--reply-timeout", "50"},
              "--reply-timeout takes milliseconds from 100 to 600000, not \"50\"");
        // An empty value differs from a missing one: the option has its argument, and only its
        // content is refused.
        usage("empty output", {"load", "-p", "1", "-o", ""}, "--output needs a file name");
    }
    // Runs once for each row of lines_data. A failed check returns at once, so the later ones can
    // rely on those before them.
    void lines() {
        QFETCH(QStringList, arguments);
        QFETCH(Kind, kind);
        QFETCH(Invocation, invocation);
        QFETCH(QString, text);
        // The program name goes first, as in a real argument list, and the row supplies what
        // follows it.
        const ParsedLine parsed = ParseArguments(QStringList{"qn520-cli"} + arguments);
        // The kind is checked before anything else. If a line meant to run is refused, the failure
        // shows the parser's own message, which tells why.
        QVERIFY2(parsed.kind == kind, qPrintable(parsed.text));
        switch (kind) {
        case Kind::Run:
            // Both sides are printed through Describe, one above the other, so a differing field
            // can be found by eye.
            QVERIFY2(
                parsed.invocation == invocation,
                qPrintable(Describe(parsed.invocation) + "\n  wanted " + Describe(invocation)));
            break;
        case Kind::Help:
        case Kind::Version:
            QVERIFY2(parsed.text.startsWith(text), qPrintable(parsed.text));
            break;
        case Kind::UsageError:
            QVERIFY2(parsed.text.contains(text), qPrintable(parsed.text));
            // An error must stay on one line even when it quotes what was typed; the row with
            // "--out\nput" relies on this check.
            QVERIFY2(!parsed.text.contains(u'\n'), qPrintable(parsed.text));
            break;
        }
    }

    // The tool's help lists every command and says what an interruption exits with; no help
    // line is wider than a terminal. Each command that takes --port says that a device
    // server's address is one.
    void helpOfEveryCommand() {
        // Scripts may depend on the exit code, so its number and wording are held fixed, along
        // with the column it starts in.
        QVERIFY(ToolHelp().contains("  3  a transfer failed or was interrupted (Ctrl-C)"));
        for (const Command& command : Commands()) {
            // Only --help is passed, with no file, port or output, so this also shows for each
            // command that help comes before the checks for what is missing.
            const ParsedLine parsed = ParseArguments({"qn520-cli", command.name, "--help"});
            QCOMPARE(parsed.kind, Kind::Help);
            // The indent and the space after the name make this match an entry in the command list
            // rather than the name inside a longer word.
            QVERIFY(ToolHelp().contains("  " + command.name + " "));
            // simplified() turns each run of spaces and line breaks into one space, so a phrase is
            // found even where the help wraps in the middle of it.
            const QString portHelp = parsed.text.simplified();
            if (command.options.contains(Option::Port))
                QVERIFY2(portHelp.contains("tcp://HOST:PORT or rfc2217://HOST:PORT"),
                         qPrintable(command.name + ": " + parsed.text));
            // The width is measured on the text as printed, not on the simplified copy, which has
            // no line breaks left. A line of exactly 80 characters passes.
            for (const QString& line : parsed.text.split(u'\n'))
                QVERIFY2(line.size() <= 80, qPrintable(line));
        }
        for (const QString& line : ToolHelp().split(u'\n'))
            QVERIFY2(line.size() <= 80, qPrintable(line));
    }

    // The help tells a COM number as this system numbers its ports, with this system's
    // devices as examples, and nothing of the other system's.
    void helpTellsThisSystemsPorts() {
#ifdef Q_OS_WIN
        // Written as it reads after simplified(), with single spaces. The backslashes are doubled
        // for C++ only: the help shows 3=\\.\COM12.
        const QStringList told = {
            "COM4 or 4, 1 to 256; COM n is the system's COMn, as in the window",
            "such as 3=\\\\.\\COM12", "a device path such as \\\\.\\COM12",
            "the name the device manager shows"};
        const QString mappingExample = "for example 3=\\\\.\\COM12 or";
        const QString otherSystems = "/dev/";
#else
        // The first two literals have no comma between them and form one entry, so the sentence
        // has to appear in the help as a whole.
        const QStringList told = {
            "3 or COM3, 1 to 32; COM n is the n-th serial device of the machine, USB adapters "
            "first",
            "a device path such as /dev/ttyUSB0", "/dev/serial/by-id"};
        const QString mappingExample = "for example 3=/dev/ttyUSB0 or";
        const QString otherSystems = "\\\\.\\";
#endif
        // The tool's help and that of ports are joined before the search, so a phrase may stand in
        // either of them.
        const QString help =
            (ToolHelp() + ParseArguments({"qn520-cli", "ports", "--help"}).text).simplified();
        for (const QString& text : told)
            QVERIFY2(help.contains(text), qPrintable(text + " in: " + help));
        QVERIFY2(!help.contains(otherSystems), qPrintable(help));
        // 400 lies above the range of both systems, 32 and 256, so the same line is an error on
        // each.
        const ParsedLine mistake = ParseArguments({"qn520-cli", "ports", "--port", "400=line"});
        QCOMPARE(mistake.kind, Kind::UsageError);
        // The error for a wrong mapping has to show an example, and one with this system's kind of
        // device.
        QVERIFY2(mistake.text.contains(mappingExample), qPrintable(mistake.text));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included after the class, because Q_OBJECT is used in a .cpp file and its generated code needs
// the full definition.
QTEST_GUILESS_MAIN(TestCliArguments)
#include "test_cli_arguments.moc"
