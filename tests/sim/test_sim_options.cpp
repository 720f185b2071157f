// The simulator's command line: what each option sets, and the messages for mistakes.
#include "SimLine.h"
#include "SimOptions.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace qn520::sim;

// Calls ParseSimOptions directly, without starting a simulator, and checks what it makes of an
// argument list whose first entry is the program name. The result holds one of three alternatives:
// SimOptions, OptionError or ShowHelp. Each test asks for the one it expects and verifies the
// pointer before using it. Choices about the line sit in SimOptions itself, while station,
// version, time-out and misbehaviour sit in its controller part. The help text is also held
// against the manual page and against the kind of line the platform can serve.
class TestSimOptions : public QObject {
    Q_OBJECT
private slots:
    void defaults() {
        const auto parsed = ParseSimOptions({"qn520-sim"});
        // get_if gives null when the parser returned another alternative, so the QVERIFY below
        // must come before any use of o. The pointer points into parsed, which has to outlive it.
        const SimOptions* o = std::get_if<SimOptions>(&parsed);
        QVERIFY(o);
        QCOMPARE(o->device, QString());
        QCOMPARE(o->link, QString());
        QCOMPARE(o->listenHost, QString());
        QVERIFY(!o->paced);
        QVERIFY(!o->once);
        QCOMPARE(o->controller.station, 1);
        QCOMPARE(o->controller.version, (ControllerVersion{1, 2}));
        QCOMPARE(o->controller.replyTimeoutMs, 15000);
        const Misbehaviour& m = o->controller.misbehaviour;
        QVERIFY(!m.silent && !m.nakCommand);
        // These two are optionals because 0 is a real value for them: station 0, or stopping
        // before the first record. The record numbers below count from 1, so there a plain 0 can
        // mean "off".
        QVERIFY(!m.answerAsStation && !m.stopAfter);
        QCOMPARE(m.nakRecord, 0);
        QCOMPARE(m.pauseInRecord, 0);
        QCOMPARE(m.strayByte, 0);
        QCOMPARE(m.corruptRecord, 0);
    }

    // Gives all options that can stand together in one call. --pty and --listen are left out
    // because they exclude --device.
    void everyOption() {
        const auto parsed = ParseSimOptions({"qn520-sim",
                                             "--device",
                                             "/dev/ttyUSB0",
                                             "--link",
                                             "/tmp/qn520",
                                             "--station",
                                             "12",
                                             "--version",
                                             "3.45",
                                             "--paced",
                                             "--once",
                                             "--reply-timeout",
                                             "250",
                                             "--silent",
                                             "--answer-as-station",
                                             "0",
                                             "--nak-command",
                                             "--nak-record",
                                             "4",
                                             "--stop-after",
                                             "0",
                                             "--pause-in-record",
                                             "301",
                                             "--stray-byte",
                                             "3",
                                             "--corrupt-record",
                                             "2"});
        const SimOptions* o = std::get_if<SimOptions>(&parsed);
        QVERIFY(o);
        QCOMPARE(o->device, "/dev/ttyUSB0");
        QCOMPARE(o->link, "/tmp/qn520");
        QVERIFY(o->paced && o->once);
        QCOMPARE(o->controller.station, 12);
        // The minor part is a whole number and not a decimal fraction: 3.45 is major 3, minor 45.
        QCOMPARE(o->controller.version, (ControllerVersion{3, 45}));
        QCOMPARE(o->controller.replyTimeoutMs, 250);
        const Misbehaviour& m = o->controller.misbehaviour;
        QVERIFY(m.silent && m.nakCommand);
        // Compared as an optional, so that a given 0 is told apart from an option that was not
        // given.
        QCOMPARE(m.answerAsStation, std::optional<int>(0));
        QCOMPARE(m.nakRecord, 4);
        QCOMPARE(m.stopAfter, std::optional<int>(0));
        // 301 is the highest record number accepted; the mistakes below include 302 as the first
        // one refused.
        QCOMPARE(m.pauseInRecord, 301);
        QCOMPARE(m.strayByte, 3);
        QCOMPARE(m.corruptRecord, 2);
    }

    void listen_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("IPv4") << "127.0.0.1:5520"
                              << "127.0.0.1" << 5520;
        // The brackets mark where an IPv6 address ends and the port begins; they are not part of
        // the host. Port 0 is accepted and kept as 0.
        QTest::newRow("IPv6, any port") << "[::1]:0"
                                        << "::1" << 0;
        QTest::newRow("a name") << "localhost:65535"
                                << "localhost" << 65535;
    }
    void listen() {
        QFETCH(QString, address);
        QFETCH(QString, host);
        QFETCH(int, port);
        const auto parsed = ParseSimOptions({"qn520-sim", "--listen", address, "--paced"});
        const SimOptions* o = std::get_if<SimOptions>(&parsed);
        QVERIFY(o);
        QCOMPARE(o->listenHost, host);
        // QCOMPARE wants both sides of the same type, hence the cast.
        QCOMPARE(int(o->listenPort), port);
        QCOMPARE(o->device, QString());
        QVERIFY(o->paced);
    }

    void mistakes_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // Option, refused value and the range its message must name. Most values lie just outside
        // a limit, such as 16 for 1 to 15; "-1" must be taken as the value of --stop-after and not
        // as an option of its own.
        const QList<std::tuple<const char*, const char*, const char*>> ranges = {
            {"--station", "16", "1 to 15"},
            {"--station", "x", "1 to 15"},
            {"--answer-as-station", "100", "0 to 99"},
            {"--nak-record", "0", "1 to 301"},
            {"--stop-after", "-1", "0 to 301"},
            {"--pause-in-record", "302", "1 to 301"},
            {"--stray-byte", "0", "1 to 301"},
            {"--corrupt-record", "0", "1 to 301"},
            {"--reply-timeout", "0", "1 to 3600000"},
        };
        // The first entry gives the row "--station 16" and the message: --station takes a whole
        // number from 1 to 15, not "16".
        for (const auto& [option, value, range] : ranges)
            QTest::addRow("%s %s", option, value)
                << QStringList{"qn520-sim", option, value}
                << QStringLiteral("%1 takes a whole number from %2, not \"%3\"")
                       .arg(option, range, value);
        QTest::newRow("version 1") << QStringList{"qn520-sim", "--version", "1"}
                                   << "--version takes major.minor, each 0 to 99, such as 1.2, "
                                      "not \"1\"";
        // An empty path would look the same as the default, where no device is set, so it has to
        // be refused here.
        QTest::newRow("empty device") << QStringList{"qn520-sim", "--device", ""}
                                      << "--device takes the path of a serial device";
        const QString listen = "--listen takes HOST:PORT, such as 127.0.0.1:5520 (port 0 to "
                               "65535), not \"%1\"";
        // In order: no host, an empty port, an empty host, a port one above 65535, and an IPv6
        // address without the brackets that would set its port apart.
        for (const char* address : {"5520", "127.0.0.1:", ":5520", "127.0.0.1:65536", "::1:5520"})
            QTest::addRow("--listen %s", address)
                << QStringList{"qn520-sim", "--listen", address} << listen.arg(address);
        QTest::newRow("--listen and --link")
            << QStringList{"qn520-sim", "--listen", "127.0.0.1:0", "--link", "/tmp/x"}
            << "--listen serves a TCP port; it excludes --pty, --device and --link";
        QTest::newRow("missing value")
            << QStringList{"qn520-sim", "--station"} << "Missing value after '--station'.";
    }
    void mistakes() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const auto parsed = ParseSimOptions(arguments);
        const OptionError* error = std::get_if<OptionError>(&parsed);
        QVERIFY(error);
        // The whole message is compared. It carries neither the program name nor the pointer to
        // --help, which appear only in the log of the running program.
        QCOMPARE(error->message, message);
    }

    // The help fits a terminal of 80 columns, and the manual page describes every option.
    void help() {
        const auto parsed = ParseSimOptions({"qn520-sim", "--help"});
        // Help comes back as text for the caller to print; parsing itself neither prints nor
        // exits.
        const ShowHelp* help = std::get_if<ShowHelp>(&parsed);
        QVERIFY(help);
        // The program by its plain name, however it was started.
        QVERIFY2(help->text.startsWith("Usage: qn520-sim [options]\n"), qPrintable(help->text));
        for (const QString& line : help->text.split(u'\n'))
            QVERIFY2(line.size() <= 80, qPrintable(line));
        QFile manual(QString::fromUtf8(QN520_SIM_MANUAL));
        QVERIFY(manual.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(manual.readAll());
        static const QRegularExpression option(QStringLiteral("--([a-z-]+)"));
        int options = 0;
        for (const QRegularExpressionMatch& m : option.globalMatch(help->text)) {
            QString roff = m.captured(0);
            // The manual's source writes each hyphen of an option as \-, so --nak-command has to
            // be looked up as \-\-nak\-command.
            roff.replace(u'-', QStringLiteral("\\-"));
            QVERIFY2(page.contains(roff), qPrintable(m.captured(0)));
            ++options;
        }
        // Counts mentions, repeated ones included. The lower limit keeps the loop from passing
        // unnoticed when the pattern finds little or nothing in the help.
        QVERIFY(options >= 18);
    }

    // The help offers the line the system can serve: a pseudo-terminal by default on POSIX
    // systems; on Windows, which has none, the TCP port.
    void helpOffersTheSystemsLine() {
#ifdef Q_OS_WIN
        // The expectation comes from the platform macro, independently of ServesLocalLines(),
        // which is itself under test.
        const bool ptys = false;
#else
        const bool ptys = true;
#endif
        QCOMPARE(ServesLocalLines(), ptys);
        const auto parsed = ParseSimOptions({"qn520-sim", "--help"});
        const ShowHelp* help = std::get_if<ShowHelp>(&parsed);
        QVERIFY(help);
        // Joins the wrapped and indented lines with single blanks, so a sentence is found wherever
        // the help breaks it.
        const QString text = QString(help->text).simplified();
        // Comparing with ptys checks both directions: the sentence must be there on one kind of
        // system and absent on the other.
        QCOMPARE(text.contains("Serve a new pseudo-terminal and print its path (the default)."),
                 ptys);
        QCOMPARE(text.contains("Not on this system, which has no pseudo-terminals: use --listen."),
                 !ptys);
        QCOMPARE(text.contains("Serve a TCP port, the line on this system"), !ptys);
    }
};

QTEST_GUILESS_MAIN(TestSimOptions)
#include "test_sim_options.moc"
