// The window program's command line: read before any display is needed, help and version on
// standard output with exit status 0, a fault in one line on standard error with exit status 2.
#include "app/CommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

using namespace qn520;

// The test tables store each column's value in a QVariant, so the enum has to be known to Qt's
// meta-type system. The declaration stands at global scope, outside the test class, because the
// macro specializes a Qt template.
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // An empty text in a row is a check of its own: parse() then demands that the parser returned
    // no text at all. The other texts are prefixes, so a message may go on after them, as it may
    // for "-x", where the row stops at "Unknown option 'x'.".
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<QString>("text"); // what the text begins with
        using A = CommandLine::Action;
        QTest::newRow("none") << QStringList{} << A::Run << "";
        QTest::newRow("--help") << QStringList{"--help"} << A::Print
                                << "Usage: qn520 [options] [FILE]\n";
        QTest::newRow("-h") << QStringList{"-h"} << A::Print << "Usage: qn520 [options] [FILE]\n";
        QTest::newRow("--help-all") << QStringList{"--help-all"} << A::Print << "Usage: qn520";
        // QN520_VERSION is a string literal that the compiler joins to its neighbours, so the row
        // follows the version being built and needs no edit for a new one.
        QTest::newRow("--version")
            << QStringList{"--version"} << A::Print << "qn520 " QN520_VERSION "\n";
        // Qt's own options have to pass together with their values. If "offscreen" and "fusion"
        // were left over as plain arguments, the first would be taken for the file to open and the
        // second refused, as in the row "two files".
        QTest::newRow("display options pass")
            << QStringList{"-platform", "offscreen", "-style", "fusion", "-reverse"} << A::Run
            << "";
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << A::Fail << "Unknown option 'bogus'. See qn520 --help.";
        QTest::newRow("unknown short option")
            << QStringList{"-x"} << A::Fail << "Unknown option 'x'.";
        QTest::newRow("port without value")
            << QStringList{"--port"} << A::Fail << "Missing value after '--port'.";
        // The message quotes the whole value as typed, number and device, so that the user can
        // find it on the command line.
        QTest::newRow("bad port") << QStringList{"--port", "40=/dev/ttyS0"} << A::Fail
                                  << "Invalid --port value \"40=/dev/ttyS0\"";
        QTest::newRow("bad network port")
            << QStringList{"--port", "5=rfc2217://10.0.0.7"} << A::Fail
            << "Invalid network port \"rfc2217://10.0.0.7\": no port";
        QTest::newRow("file") << QStringList{"site.ini"} << A::Run << "";
        // One file is the limit. The first is accepted, and the message names the second, which is
        // the one too many.
        QTest::newRow("two files") << QStringList{"site.ini", "other.ini"} << A::Fail
                                   << "Unexpected argument \"other.ini\".";
    }
    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(QString, text);
        // The parser takes the whole argument list with the program's name in front, as main()
        // receives it. Without that first entry a row's own first argument would stand in its
        // place.
        const CommandLine command = ParseCommandLine(QStringList{"qn520"} + arguments);
        QCOMPARE(command.action, action);
        // The empty case needs its own branch because startsWith("") is true for every string, and
        // stray text from a plain run would go unnoticed.
        if (text.isEmpty())
            QVERIFY2(command.text.isEmpty(), qPrintable(command.text));
        else
            QVERIFY2(command.text.startsWith(text), qPrintable(command.text));
        // The exit code follows from the action alone: 2 for Fail, 0 for both Print and Run.
        QCOMPARE(command.exitCode(), action == CommandLine::Action::Fail ? 2 : 0);
        // The text of a fault carries no line break, not even at its end. Help and version texts
        // do contain them, so the check is limited to Fail.
        if (action == CommandLine::Action::Fail)
            QVERIFY2(!command.text.contains(u'\n'), qPrintable(command.text));
    }

    // The file to open, with the options around it.
    void fileToOpen_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("file");
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("alone") << QStringList{"site.ini"} << "site.ini";
        // The value after --port must not be mistaken for the file. The space in the path is
        // harmless, since the arguments come as a list and are not split again.
        QTest::newRow("after an option")
            << QStringList{"--port", "2=/dev/ttyUSB1", "/tmp/North Wing.ini"}
            << "/tmp/North Wing.ini";
    }
    void fileToOpen() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, file);
        const CommandLine command = ParseCommandLine(QStringList{"qn520"} + arguments);
        QCOMPARE(command.action, CommandLine::Action::Run);
        QCOMPARE(command.file, file);
    }

    // The plain help shows the program's own options with their value placeholders, and leaves
    // Qt's display options to --help-all.
    void helpListsOptions() {
        const QString help = ParseCommandLine({"qn520", "--help"}).text;
        for (const char* option : {"--port <N=DEVICE>", "--version", "--help-all"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
        QVERIFY(!help.contains("-platform"));
        QVERIFY(ParseCommandLine({"qn520", "--help-all"}).text.contains("-platform <NAME>"));
    }

    // The ports keep the order of the command line and are not sorted by number: 2 comes before 1
    // here. A bare device name gets "/dev/" in front, so ttyACM0 becomes /dev/ttyACM0, while a
    // full path stays as it is.
    void portsInOrder() {
        const CommandLine command =
            ParseCommandLine({"qn520", "--port", "2=/dev/ttyUSB1", "--port", "1=ttyACM0"});
        QCOMPARE(command.action, CommandLine::Action::Run);
        // A failed QCOMPARE leaves the function, so the size check also keeps the indexing below
        // within the list.
        QCOMPARE(int(command.ports.size()), 2);
        QCOMPARE(command.ports[0].comNumber, 2);
        QCOMPARE(command.ports[0].device, QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(command.ports[1].comNumber, 1);
        QCOMPARE(command.ports[1].device, QStringLiteral("/dev/ttyACM0"));
    }

    // COMn as a technician used to Windows types it, and a device server on the network.
    void portsByComNameAndNetwork() {
        // The COM prefix is accepted in either case and only its number is kept: com3 gives 3. The
        // network address is stored unchanged, without the "/dev/" that the bare ttyUSB0 receives.
        const CommandLine command = ParseCommandLine(
            {"qn520", "--port", "com3=ttyUSB0", "--port", "COM5=rfc2217://10.0.0.7:4001"});
        QCOMPARE(command.action, CommandLine::Action::Run);
        QCOMPARE(int(command.ports.size()), 2);
        QCOMPARE(command.ports[0].comNumber, 3);
        QCOMPARE(command.ports[0].device, QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(command.ports[1].comNumber, 5);
        QCOMPARE(command.ports[1].device, QStringLiteral("rfc2217://10.0.0.7:4001"));
    }

    // The program itself with no display at all: no X, no Wayland, no platform chosen.
    void programWithoutDisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: qn520 [options]"
                                << "";
        QTest::newRow("--help-all") << QStringList{"--help-all"} << 0 << "Usage: qn520"
                                    << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "qn520 " QN520_VERSION << "";
        QTest::newRow("unknown") << QStringList{"--bogus"} << 2 << ""
                                 << "qn520: Unknown option 'bogus'.";
    }
    void programWithoutDisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // The child gets the full environment less three variables, so it still finds whatever
        // else it needs to start. They are removed and not set to empty, and the test's own
        // environment is untouched.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(QN520_BINARY), arguments);
        // This also fails when the program could not be started. The limit of 30 seconds keeps a
        // program that hangs, for example one that opened a window, from blocking the run.
        QVERIFY(program.waitForFinished(30000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QString stdOut = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString stdErr = QString::fromLocal8Bit(program.readAllStandardError());
        // An empty expectation means silence: a fault must leave standard output empty, just as
        // help and version must leave standard error empty.
        QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
        if (err.isEmpty()) {
            QCOMPARE(stdErr, QString());
        } else {
            QVERIFY2(stdErr.startsWith(err), qPrintable(stdErr));
            // One line break in all, and that at the very end, means exactly one complete line.
            // The parser's text has none, so the program adds it when printing.
            QCOMPARE(stdErr.count(u'\n'), 1);
            QVERIFY(stdErr.endsWith(u'\n'));
        }
    }
};

// The guiless main creates only a QCoreApplication, so the test itself also runs on a machine
// without a display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
