// qn520-cli's spreadsheet and report commands, the real program without a display:
// export-csv, import-csv and report.
#include "CliHarness.h"
#include "TestSlots.h"
#include "config/DeviceCsv.h"
#include "config/IniFile.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qn520;
using namespace qn520::clitest;

namespace {

// Replaces the whole content, since WriteOnly truncates. The file closes as the helper returns, so
// the bytes are on disk before a test starts the program on it. A failed check returns from this
// helper only: the test is marked failed, but its caller runs on.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A site with named zone lamps and three devices, one of them in slot 0 (which no spreadsheet
// row can name).
Configuration Site() {
    // The tests rely on these exact values: slots 3 and 120 are the "2 devices" of the export and
    // report messages, and refusal messages list the zone names in this order.
    Configuration c = Configuration::Blank();
    c.settings.faultHours = 6;
    c.settings.level1Capcode = QStringLiteral("7654321");
    // The order matters: a device's zone mask has bit 0 for the first lamp. So 0b101 in slot 3
    // means Lobby and Café, and 0b010 in slot 120 means Ward A.
    c.zones = ZoneLampList(QStringList{"Lobby=001", "Ward A=002", "Caf\u00e9=003"});
    c.devices[0] = MakeSlot(5, kTypeFollower, 0, 1, 0, QString(), QStringLiteral("slot zero"));
    // The comma and the quotes in the text make the CSV writer quote the field. The report test
    // also looks for this text in the PDF.
    c.devices[3] = MakeSlot(300, kTypeLatching | kFlagActive, kOutputSound, 4, 0b101, "1234567",
                            QStringLiteral("Room 214, \"East\""));
    c.devices[120] = MakeSlot(77000, kTypeMomentary | kFlagEmergency, 0x06, 9, 0b010, QString(),
                              QStringLiteral("K\u00fcche"));
    return c;
}

} // namespace

// Each test prepares files in one temporary directory, runs the program as a separate process,
// then checks exit code, messages and the files left behind. The directory lasts for the whole run
// while init() rewrites only the site file, so a test that needs some other path to be free must
// remove it first.
class TestCliFiles : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Full path of the site file. Tests pass it as an argument and also build the expected
    // messages from it.
    QString ini_;

    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

private slots:
    // Qt Test calls this by its name before each test function, and again for each data row, so
    // changes a test makes to the site file do not reach the next one.
    void init() {
        QVERIFY(dir_.isValid());
        ini_ = path("site.ini");
        // Saving starts without an old file, so lines an earlier test added, such as the Installer
        // section, cannot survive into this one.
        QFile::remove(ini_);
        const Configuration site = Site();
        QVERIFY(SaveConfiguration(ini_, site.settings, site.zones, site.devices,
                                  TimeNotation::FromSystem())
                    .ok());
    }

    // export-csv writes what the tab's export writes; an existing file only with --force.
    void exportCsv() {
        const QString csv = path("devices.csv");
        // Without --force the first export would be refused if a file from elsewhere in the run
        // were still here.
        QFile::remove(csv);
        // The expected bytes come from the configuration as read back from disk, which is what the
        // program itself gets to see.
        const Configuration site = ReadFile(ini_);
        CliResult r = RunCli({"export-csv", ini_, "--output", csv});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(Bytes(csv), ExportDeviceCsv(site.devices, site.zones));
        // The status line goes to standard error and standard output stays empty, which leaves
        // that stream free for the data when the output is "-".
        QCOMPARE(r.err, QStringLiteral("%1: 2 devices written to %2\n").arg(ini_, csv));
        QCOMPARE(r.out, QString());

        // Short marker content shows whether the refused export touched the file: it must still
        // read "kept" afterwards.
        WriteBytes(csv, "kept");
        r = RunCli({"export-csv", ini_, "--output", csv});
        QCOMPARE(r.exitCode, 4);
        QCOMPARE(r.err, QStringLiteral("%1 exists; add --force to replace it\n").arg(csv));
        QCOMPARE(Bytes(csv), QByteArray("kept"));
        // --force permits the replacement and --quiet drops the status line, so standard error
        // must be empty although the file was written.
        r = RunCli({"export-csv", ini_, "--output", csv, "--force", "--quiet"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        QCOMPARE(Bytes(csv), ExportDeviceCsv(site.devices, site.zones));
    }

    // import-csv replaces the device sections and keeps every other line of the file.
    void importCsvKeepsTheRest() {
        // A section of the installer's own and a comment, which the tool never writes.
        IniFile before = IniFile::FromBytes(Bytes(ini_));
        before.WriteString(u"Installer", u"Name", u"Ann");
        // The comment line goes behind the last section, after the devices that the import
        // replaces, so it has to survive the rewriting of what stands before it.
        WriteBytes(ini_, before.ToBytes() + "; checked on site\r\n");
        const QByteArray original = Bytes(ini_);

        // Slots 7 and 300 are unused in Site(), while its slots 3 and 120 are unused here. The
        // import passes only if it removes the old devices as well as adding the new ones.
        DeviceTable devices;
        devices.Initialise();
        // The semicolon also begins the comment line in this site file, so the text must come back
        // from the INI file with it intact.
        devices[7] = MakeSlot(70, kTypeFollower, kOutputSound, 1, 0b100, "42",
                              QStringLiteral("Stairs; west"));
        devices[300] = MakeSlot(3000, kTypeLatching, 0, 0, 0, QString(), QStringLiteral("JRX"));
        const QString csv = path("in.csv");
        // The rows name zone lamps by the site's own names, so the import can find them in the
        // target file: 0b100 is written as Café.
        WriteBytes(csv, ExportDeviceCsv(devices, Site().zones));

        const CliResult r = RunCli({"import-csv", csv, ini_});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QStringLiteral("%1: 2 devices written into %2\n").arg(csv, ini_));
        const Configuration after = ReadFile(ini_);
        // Starts at 1 because slot 0 is checked on its own below. Unused slots are compared as
        // default ones, so leftover field values in a slot that is not in use do not count as a
        // difference.
        for (int i = 1; i <= kLastSlot; ++i)
            QCOMPARE(after.devices[i].used() ? after.devices[i] : DeviceSlot(),
                     devices[i].used() ? devices[i] : DeviceSlot());
        // No row can name slot 0, so replacing the devices must leave the one stored there alone.
        QCOMPARE(after.devices[0], Site().devices[0]);

        const IniFile was = IniFile::FromBytes(original);
        const IniFile now = IniFile::FromBytes(Bytes(ini_));
        for (const char* section : {"General", "Zones", "Installer"})
            QCOMPARE(now.SectionEntries(QString::fromLatin1(section)),
                     was.SectionEntries(QString::fromLatin1(section)));
        // The lines before the first device section are the file's own, byte for byte.
        const qsizetype firstDevice = original.indexOf("[Device ");
        // indexOf gives -1 if there is no device section, and 0 would leave nothing in front of it
        // to compare. Either would make the next check meaningless.
        QVERIFY(firstDevice > 0);
        QCOMPARE(Bytes(ini_).left(firstDevice), original.left(firstDevice));
        QVERIFY(Bytes(ini_).contains("; checked on site\r\n"));
    }

    // A refused file changes nothing and every problem is named with its line and column.
    // export-csv and then import-csv into the same file change nothing in it, also for a
    // device on zone lamps the file does not list; a file whose devices a spreadsheet cannot
    // give back is not exported.
    void exportThenImportChangesNothing() {
        Configuration site = Site();
        // The site lists three lamps, bits 0 to 2, but this mask also sets bits 3 and 4, for which
        // the file has no name.
        site.devices[7] = MakeSlot(70, kTypeFollower, 0, 1, 0b11100, "", QStringLiteral("Far"));
        QVERIFY(SaveConfiguration(ini_, site.settings, site.zones, site.devices,
                                  TimeNotation::FromSystem())
                    .ok());
        const QByteArray before = Bytes(ini_);
        const QString csv = path("round.csv");
        CliResult r = RunCli({"export-csv", ini_, "--output", csv, "--force"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!Bytes(csv).contains("Zone lamp"));
        // The mask 0b11100 is 0x1c. Café accounts for 0x04, and the remaining 0x18 has no names,
        // so it is exported as a number that the import can turn back into the same bits.
        QVERIFY(Bytes(csv).contains(",Zone 0x18\r\n"));
        r = RunCli({"import-csv", csv, ini_});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(Bytes(ini_), before);

        // The configuration file can hold 300, as the save below succeeds. The limit of 255 is
        // applied on export, because an import would not accept the row.
        site.devices[7].domeId = 300;
        QVERIFY(SaveConfiguration(ini_, site.settings, site.zones, site.devices,
                                  TimeNotation::FromSystem())
                    .ok());
        // With the earlier export gone, status 4 cannot come from an existing file, and the last
        // check can show that the refused export created none.
        QFile::remove(csv);
        r = RunCli({"export-csv", ini_, "--output", csv});
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.err.contains("Nothing was exported") &&
                     r.err.contains("Slot 7: the dome ID \"300\" is not a number from 0 to 255"),
                 qPrintable(r.err));
        QVERIFY(!QFile::exists(csv));
    }

    void importCsvRefused() {
        const QByteArray original = Bytes(ini_);
        const QString csv = path("bad.csv");
        WriteBytes(csv, "Slot,Device ID,Type,Active,Egress,Priority,Dome ID,Dome Light,Outputs,"
                        "Zone Lamps,Pager Capcode,Text\n"
                        "1,5,Follower,no,no,Normal,1,no,,Lobby,,fine\n"
                        "1,6,Follower,no,no,Normal,1,no,,Hall,12345678,again\n");
        const CliResult r = RunCli({"import-csv", csv, ini_});
        QCOMPARE(r.exitCode, 4);
        // All three problems are reported in one run instead of only the first. The column is the
        // number of the field, not of the character: Zone Lamps is the tenth heading and Pager
        // Capcode the eleventh.
        QCOMPARE(r.err,
                 QStringLiteral("%1: Line 3, column 1: slot 1 is given twice (first on line 2)\n"
                                "%1: Line 3, column 10: there is no zone lamp \"Hall\"; the zone "
                                "lamps are Lobby, Ward A, Caf\u00e9\n"
                                "%1: Line 3, column 11: the pager capcode \"12345678\" is not up "
                                "to 7 digits\n"
                                "%2 was not changed\n")
                     .arg(csv, ini_));
        QCOMPARE(Bytes(ini_), original);

        // A spreadsheet that cannot be read also ends with status 4 and leaves the site file
        // alone. Only the start of the message is compared.
        const CliResult missing = RunCli({"import-csv", path("none.csv"), ini_});
        QCOMPARE(missing.exitCode, 4);
        QVERIFY2(missing.err.startsWith(QStringLiteral("Cannot read ") + path("none.csv")),
                 qPrintable(missing.err));
        QCOMPARE(Bytes(ini_), original);
    }

    // Every command that reads a configuration file refuses one of another kind before it
    // opens a port or writes anything.
    void notAConfiguration_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("refused"); // the file named in the line
        // The function below replaces $DIR with the temporary directory in both the arguments and
        // the expected name.
        const QString pdf = "$DIR/site.pdf", ini = "$DIR/site.ini", out = "$DIR/out";
        // No such device is expected to exist. A command that opened the port before checking the
        // file would report the port instead, and the exact comparison of the message would fail.
        const QStringList port{"--port", "/dev/qn520-no-line", "--reply-timeout", "300"};
        QTest::newRow("send") << QStringList{"send", pdf} + port << pdf;
        QTest::newRow("send, verify") << QStringList{"send", pdf, "--verify"} + port << pdf;
        QTest::newRow("verify") << QStringList{"verify", pdf} + port << pdf;
        QTest::newRow("diff, first") << QStringList{"diff", pdf, ini} << pdf;
        // The first file is valid here, so the message must name the second one. Both operands of
        // diff are checked.
        QTest::newRow("diff, second") << QStringList{"diff", ini, pdf} << pdf;
        QTest::newRow("diff, empty file")
            << QStringList{"diff", ini, "$DIR/empty.ini"} << "$DIR/empty.ini";
        QTest::newRow("export-csv") << QStringList{"export-csv", pdf, "-o", out} << pdf;
        QTest::newRow("import-csv") << QStringList{"import-csv", "$DIR/rows.csv", pdf} << pdf;
        QTest::newRow("report") << QStringList{"report", pdf, "-o", out, "--force"} << pdf;
    }
    void notAConfiguration() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, refused);
        // The text contains "[General]", but in the middle of a line. A plain search for that word
        // would wrongly take the file for a configuration.
        const QByteArray notes("%PDF-1.4\nNot a site file\nsee [General] in a sentence\n");
        WriteBytes(path("site.pdf"), notes);
        WriteBytes(path("empty.ini"), QByteArray());
        // The rows are valid, so the configuration file is the only thing import-csv can object
        // to.
        WriteBytes(path("rows.csv"), ExportDeviceCsv(Site().devices, Site().zones));
        // The path must be free so that its absence after the run proves that this command wrote
        // nothing.
        QFile::remove(path("out"));
        for (QString& argument : arguments)
            argument.replace("$DIR", dir_.path());
        refused.replace("$DIR", dir_.path());
        const CliResult r = RunCli(arguments);
        QCOMPARE(r.exitCode, 4);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, refused + " is not a QN520 configuration file\n");
        QVERIFY(!QFile::exists(path("out")));
        QCOMPARE(Bytes(path("site.pdf")), notes);
    }

    // Every command that reads a configuration file refuses one that still holds git's marks of
    // a merge conflict, naming the line, before it opens a port or writes anything.
    void mergeConflictRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        const QString marked = "$DIR/marked.ini", ini = "$DIR/site.ini", out = "$DIR/out";
        const QStringList port{"--port", "/dev/qn520-no-line", "--reply-timeout", "300"};
        QTest::newRow("send") << QStringList{"send", marked} + port;
        QTest::newRow("verify") << QStringList{"verify", marked} + port;
        QTest::newRow("diff") << QStringList{"diff", ini, marked};
        QTest::newRow("export-csv") << QStringList{"export-csv", marked, "-o", out};
        QTest::newRow("import-csv") << QStringList{"import-csv", "$DIR/rows.csv", marked};
        QTest::newRow("report") << QStringList{"report", marked, "-o", out, "--force"};
    }
    void mergeConflictRefused() {
        QFETCH(QStringList, arguments);
        const QByteArray marked("[General]\r\nStation=3\r\n<<<<<<< HEAD\r\nFault=4\r\n=======\r\n"
                                "Fault=9\r\n>>>>>>> origin/main\r\n");
        WriteBytes(path("marked.ini"), marked);
        WriteBytes(path("rows.csv"), ExportDeviceCsv(Site().devices, Site().zones));
        QFile::remove(path("out"));
        for (QString& argument : arguments)
            argument.replace("$DIR", dir_.path());
        const CliResult r = RunCli(arguments);
        QCOMPARE(r.exitCode, 4);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.startsWith(path("marked.ini") + " holds a merge conflict at line 3: "),
                 qPrintable(r.err));
        QVERIFY(!QFile::exists(path("out")));
        QCOMPARE(Bytes(path("marked.ini")), marked);
    }

    // An output that is a stream or a named pipe is written into as it stands, never replaced
    // by a file, with or without --force.
    void outputAsItStands_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named"); // how the line names the output
        QTest::addColumn<QString>("into");  // where the bytes go: "out" or "fifo"
        QTest::addColumn<QByteArray>("start");
        // A row that writes to standard output gets the pipe too. The test then checks that
        // nothing arrived there.
        const QString fifo = "$DIR/reader.fifo";
        // The expected start is the UTF-8 byte order mark followed by the first heading. Checking
        // raw bytes shows that the mark also reaches a stream.
        QTest::newRow("csv, -") << QStringList{"export-csv", "$INI", "-o", "-"} << "standard output"
                                << "out" << QByteArray("\xef\xbb\xbfSlot,");
        QTest::newRow("csv, /dev/stdout")
            << QStringList{"export-csv", "$INI", "-o", "/dev/stdout", "--force"} << "/dev/stdout"
            << "out" << QByteArray("\xef\xbb\xbfSlot,");
        QTest::newRow("report, -")
            << QStringList{"report", "$INI", "--output", "-"} << "standard output"
            << "out" << QByteArray("%PDF-");
        QTest::newRow("csv, a named pipe") << QStringList{"export-csv", "$INI", "-o", fifo} << fifo
                                           << "fifo" << QByteArray("\xef\xbb\xbfSlot,");
        QTest::newRow("csv, a named pipe, --force")
            << QStringList{"export-csv", "$INI", "-o", fifo, "-f"} << fifo << "fifo"
            << QByteArray("\xef\xbb\xbfSlot,");
    }
    void outputAsItStands() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        QFETCH(QString, into);
        QFETCH(QByteArray, start);
        const QString fifo = path("reader.fifo");
        // mkfifo fails if the path exists, and the row before has left its pipe here.
        QFile::remove(fifo);
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The reader is there first, so that the tool's open does not wait; the content fits
        // into the pipe.
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        for (QString& argument : arguments)
            argument.replace("$INI", ini_).replace("$DIR", dir_.path());
        named.replace("$DIR", dir_.path());
        // The process is run directly, not through RunCli, because the output is compared as raw
        // bytes and may be a PDF.
        QProcess process;
        process.setProcessEnvironment(NoDisplay());
        process.setWorkingDirectory(dir_.path());
        process.start(CliBinary(), arguments);
        QVERIFY(process.waitForFinished(60000));
        QByteArray piped(1 << 16, '\0');
        // The program has ended, so whatever it wrote is already in the pipe and one read of up to
        // 65536 bytes fetches it. If nobody wrote, the read gives 0.
        const ssize_t n = ::read(reader, piped.data(), std::size_t(piped.size()));
        ::close(reader);
        // A failed read returns -1, which is raised to 0 so that the buffer becomes empty.
        piped.truncate(std::max<qsizetype>(0, n));
        const QByteArray out = process.readAllStandardOutput();
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(err.endsWith(" written to " + named + "\n"), qPrintable(err));
        const QByteArray& written = into == "out" ? out : piped;
        QVERIFY2(written.startsWith(start), written.left(40).constData());
        // The destination that was not asked for must have received nothing.
        QCOMPARE((into == "out" ? piped : out), QByteArray());
        // CSV rows are compared in full with the export of the same site. For the report only the
        // start of the PDF is checked.
        if (start.endsWith("Slot,")) {
            const Configuration site = ReadFile(ini_);
            QCOMPARE(written, ExportDeviceCsv(site.devices, site.zones));
        }
        struct stat st {};
        // lstat looks at the path itself without following a link, so a regular file or a link put
        // in the pipe's place would be noticed.
        QCOMPARE(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
    }

    // Data that cannot be written to standard output fails the command with its reason.
    void standardOutputFull_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("line");
        // The system's own text for a full device is part of the expected line. --quiet, used in
        // the last two rows, must not silence it.
        const QString full = "Unable to write to standard output: No space left on device\n";
        QTest::newRow("diff, JSON")
            << QStringList{"diff", "$INI", "$INI", "--json"} << "qn520-cli: " + full;
        QTest::newRow("diff, lines")
            << QStringList{"diff", "$INI", "$OTHER"} << "qn520-cli: " + full;
        QTest::newRow("version") << QStringList{"--version"} << "qn520-cli: " + full;
        QTest::newRow("csv, -") << QStringList{"export-csv", "$INI", "-o", "-", "--quiet"} << full;
        QTest::newRow("report, -") << QStringList{"report", "$INI", "-o", "-", "--quiet"} << full;
    }
    void standardOutputFull() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, line);
        Configuration other = Site();
        // The site has 6 hours and this copy 9, so the diff of the two has a line to print and
        // therefore something that can fail to be written.
        other.settings.faultHours = 9;
        const QString otherPath = path("other.ini");
        WriteFile(otherPath, other);
        for (QString& argument : arguments)
            argument.replace("$INI", ini_).replace("$OTHER", otherPath);
        QProcess process;
        process.setProcessEnvironment(NoDisplay());
        process.setWorkingDirectory(dir_.path());
        // Linux's /dev/full accepts being opened but fails every write for lack of space, so the
        // error arises at the write or flush and not at the start.
        process.setStandardOutputFile("/dev/full", QIODevice::Append);
        process.start(CliBinary(), arguments);
        QVERIFY(process.waitForFinished(60000));
        // The exit code means something only if the process ended by itself and did not crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 4);
        QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()), line);
    }

    // report writes the site report as PDF without a display, the zone matrix on its second
    // page.
    void report() {
        const QString pdf = path("report.pdf");
        QFile::remove(pdf);
        const CliResult r = RunCli({"report", ini_, "--output", pdf});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QStringLiteral("%1: report of 2 devices written to %2\n").arg(ini_, pdf));
        QVERIFY(Bytes(pdf).startsWith("%PDF-"));

        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // The text checks need this outside tool. Without it the test ends here as skipped, after
        // the file's signature has been checked, and the remaining steps do not run.
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QProcess process;
        // The final "-" sends the extracted text to standard output, and the fixed encoding lets
        // Küche be compared as UTF-8.
        process.start(pdftotext, {"-layout", "-enc", "UTF-8", pdf, "-"});
        QVERIFY(process.waitForFinished(60000));
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        // The parts cover the heading, the source path, device texts, the level 1 capcode, a zone
        // name and both page footers. A failure prints the whole extracted text.
        for (const QString& part :
             {QStringLiteral("QN520 Site Report"), QFileInfo(ini_).absoluteFilePath(),
              QStringLiteral("Room 214, \"East\""), QStringLiteral("K\u00fcche"),
              QStringLiteral("7654321"), QStringLiteral("Ward A"), QStringLiteral("Page 1 of 2"),
              QStringLiteral("Zone Matrix"), QStringLiteral("Page 2 of 2")})
            QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" in:\n") + text));

        // The PDF from the first run is still there, so a second run without --force is refused.
        const CliResult again = RunCli({"report", ini_, "--output", pdf});
        QCOMPARE(again.exitCode, 4);
        // --force rules out the existing PDF as the reason, which leaves the missing configuration
        // file.
        const CliResult noFile = RunCli({"report", path("none.ini"), "--output", pdf, "--force"});
        QCOMPARE(noFile.exitCode, 4);
    }

    // Without the platform on which the pages are laid out, report says so on standard error
    // and fails at once with status 4; nothing is written, and no message box of Qt's waits
    // for a click (on Windows where the program has no console window).
    void reportWithoutItsPlatform() {
        const QString pdf = path("none.pdf");
        QFile::remove(pdf);
        QProcess process;
        QProcessEnvironment env = NoDisplay();
        // Set after NoDisplay() has built the environment, so this value wins over one already
        // there.
        env.insert("QT_QPA_PLATFORM", "nosuchplatform");
        process.setProcessEnvironment(env);
        process.start(CliBinary(), {"report", ini_, "--output", pdf});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 4);
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        // The directories searched differ between machines, so only the text before and after them
        // is compared.
        QVERIFY2(err.startsWith("qn520-cli: The pages cannot be laid out: Qt's platform "
                                "\"nosuchplatform\" was not found (looked for in "),
                 qPrintable(err));
        QVERIFY2(err.endsWith("Install the tool again, or name another platform in "
                              "QT_QPA_PLATFORM.\n"),
                 qPrintable(err));
        // A single line break means that the tool's own line is all there is, with no extra output
        // from Qt around it.
        QCOMPARE(err.count(u'\n'), 1);
        QVERIFY(!QFileInfo::exists(pdf));
    }
};

// The test program itself needs only a QCoreApplication, so it runs without a display just like
// the tool it starts.
QTEST_GUILESS_MAIN(TestCliFiles)
#include "test_cli_files.moc"
