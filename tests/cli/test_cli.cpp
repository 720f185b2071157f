// The real qn520-cli program, without a display, against the real controller simulator on
// pseudo-terminals.
#include "CliHarness.h"
#include "SimHarness.h"

#include "SimConfiguration.h"
#include "link/Protocol.h"
#include "model/CodePage.h"
#include "model/ConfigCompare.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <memory>
#include <pty.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace qn520;
using namespace qn520::clitest;
using qn520::sim::SampleSite;
using qn520::simtest::SimProcess;

namespace {

// Every used slot alike in every value a controller keeps, the texts up to their NUL.
bool SameDevices(const DeviceTable& a, const DeviceTable& b) {
    // Compares slot by slot by index, so the same device held in another slot counts as a
    // difference. The first mismatch decides.
    for (int n = 0; n < DeviceTable::size(); ++n) {
        const DeviceSlot &x = a[n], &y = b[n];
        if (x.used() != y.used())
            return false;
        // The fields are compared only when the slot is in use. Whatever a free slot still holds
        // from an earlier device has no bearing, and by this point both sides are known to agree
        // on being used or free.
        if (x.used() && (x.deviceId != y.deviceId || x.outputFlags != y.outputFlags ||
                         x.deviceFlags != y.deviceFlags || x.domeId != y.domeId ||
                         x.zoneMask != y.zoneMask || FieldValue(x.text) != FieldValue(y.text) ||
                         FieldValue(x.capcode) != FieldValue(y.capcode)))
            return false;
    }
    return true;
}

// The sample site with only its first count devices.
Configuration FirstDevices(int count) {
    // Works on its own copy of the sample site: the used slots after the first count get a device
    // ID of 0, which marks a slot as free, and their other fields stay as they were. The general
    // settings and zone lamps are untouched, so FirstDevices(0) is a full site without devices. A
    // count beyond the number of used slots leaves the site whole, since mid then returns an empty
    // list.
    Configuration site = SampleSite();
    for (int n : UsedSlots(site.devices).mid(count))
        site.devices[n].deviceId = 0;
    return site;
}

// The text is taken by value because replace changes it in place, so the caller's template stays
// reusable. The three names are placeholders of this test program: data rows are built before a
// simulator has a line to name, so the rows carry the names and the test fills them in.
QString Fill(QString text, const QString& line, const QString& file, const QString& out) {
    return text.replace("$LINE", line).replace("$FILE", file).replace("$OUT", out);
}

// Fills every entry of its own copy through the overload above, so an argument such as "7=$LINE"
// is filled inside as well.
QStringList Fill(QStringList list, const QString& line, const QString& file, const QString& out) {
    for (QString& text : list)
        text = Fill(text, line, file, out);
    return list;
}

// What the line says to check when no controller answers the station.
const char* const kDefaultStation = "the default; --station gives another";
// These phrases are compared word for word with what the tool prints about where the station
// number came from. A change of wording in the tool has to be made here too.
const char* const kFileStation = "the file's Station for Reports; --station gives another";
const char* const kGivenStation = "given with --station";
// The result ends without a full stop, because a load continues the sentence with "; $OUT was not
// written" while a send or verify ends the line there.
QString NoAnswer(int station, const char* source) {
    return QString("Check the cable, station number %1 (%2) and the controller's power, or find "
                   "the controller with qn520-cli ports --scan")
        .arg(station)
        .arg(source);
}

// One line of text and nothing else.
QString Line(const QString& text) {
    return text + u'\n';
}

} // namespace

// Each test starts its own simulator, passes the line from sim.path() to the tool as a port, and
// checks the exit status, standard output and standard error, often to the byte, and then the
// files or the simulator's log. A slot ending in _data supplies the rows that the slot of the same
// name reads with QFETCH. The statuses expected here are 0 for success, 1 for differences or a
// scan without an answer, 2 for wrong arguments, 3 for a port or transfer that failed and 4 for a
// file problem.
class TestCli : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // One temporary folder serves the whole run, so a file written by one test or row is still
    // there for the next. A test that checks that a file is absent needs a name of its own or has
    // to remove the file first.
    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    // The file of a load is the file "Save to File" writes for what was loaded, and "Load from
    // File" reads it back to the controller's configuration, station included.
    void loadWritesTheFileOfSaveToFile() {
        // Station 3 is not the tool's default of 1, so the load can succeed only if --station
        // reaches the line. Without --config the simulator serves the sample site, which is where
        // the 43 devices come from.
        SimProcess sim({"--station", "3"});
        const QString out = path("backup.ini");
        const CliResult r = RunCli({"load", "--port", sim.path(), "--station", "3", "-o", out});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, Line(sim.path() +
                             ": Version 1.2 Done Receiving Data; 43 devices written to " + out));

        // The settings keep the station both as a number and as text, so both are set to make the
        // expected configuration consistent.
        Configuration expected = SampleSite();
        expected.settings.station = 3;
        expected.settings.stationText = "3";
        const Configuration read = ReadFile(out);
        QVERIFY(read == expected);
        // Writing the configuration just read with the shared file code and comparing bytes
        // catches differences that reading hides, such as line ends or the order of keys.
        const QString saved = path("saved-by-window-code.ini");
        WriteFile(saved, read);
        QCOMPARE(Bytes(out), Bytes(saved));
        // Fixes the start of the file as literal bytes. The comparison before it would still pass
        // if both writers changed their line ends or section order together.
        QVERIFY(Bytes(out).startsWith("[General]\r\nStation=3\r\n"));
    }

    // What a send leaves in the controller is the file's configuration, at the file's
    // station, and its clock is the system's at the moment of sending.
    void sendLeavesTheFileInTheController() {
        const Configuration site = SiteFile();
        const QString file = path("site.ini"), record = path("record.ini");
        WriteFile(file, site);
        // The simulator listens as station 5 and the command names no station, so the send is
        // answered only if the tool takes the number from the file.
        SimProcess sim({"--station", "5", "--save", record});
        const QDateTime before = QDateTime::currentDateTime();
        const CliResult r = RunCli({"send", file, "--port", sim.path()});
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, Line(sim.path() + ": Done Sending all Data"));

        // The simulator is a separate process and may still be finishing when the tool has exited.
        // The record is read only after the log says that the configuration was replaced.
        QVERIFY2(sim.waitForLog("configuration replaced"), qPrintable(sim.log()));
        const Configuration held = ReadFile(record);
        // Checked in two ways: the compare that users see must report nothing, and the raw device
        // fields must be equal without relying on that compare.
        QCOMPARE(CompareConfigurations(site, held), QList<Difference>());
        QVERIFY(SameDevices(held.devices, site.devices));
        const QDateTime clock = ClockSet(sim.log());
        QVERIFY2(clock.isValid(), qPrintable(sim.log()));
        // One second of slack on each side allows for a clock held in whole seconds. If the send
        // starts at 12:00:00.700 and the clock is set to 12:00:00, it is earlier than before but
        // not earlier than 11:59:59.700, so it passes.
        QVERIFY2(clock >= before.addSecs(-1) && clock <= after.addSecs(1),
                 qPrintable(clock.toString() + " not within " + before.toString() + " to " +
                            after.toString()));
    }

    // The largest value that each place of a send carries goes out and the controller holds
    // it; one past it, from the same file, is refused with every device and field named, and
    // the controller is not addressed at all.
    // Every command that reads a file tells each value the tool cannot take as written, one
    // warning line each; send refuses such a file before the port is opened.
    void valuesNotTakenAsWritten_data() {
        QTest::addColumn<QStringList>("arguments"); // $FILE the file, $OUT an output
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("reads"); // how many times the command reads the file
        // The statuses differ by what the command does after the warnings. A send stops with 4. A
        // verify goes on and ends with 1, because the simulator holds the sample site and not this
        // file. The commands that only work on files finish with 0.
        QTest::newRow("send") << QStringList{"send", "$FILE"} << 4 << 1;
        QTest::newRow("send --verify") << QStringList{"send", "$FILE", "--verify"} << 4 << 1;
        QTest::newRow("verify") << QStringList{"verify", "$FILE"} << 1 << 1;
        QTest::newRow("import-csv") << QStringList{"import-csv", "$OUT", "$FILE"} << 0 << 1;
        // The file is given on both sides, so it is read twice and its three warnings appear
        // twice, six lines in all. Compared with itself it has no differences, hence status 0.
        QTest::newRow("diff") << QStringList{"diff", "$FILE", "$FILE"} << 0 << 2;
        QTest::newRow("export-csv")
            << QStringList{"export-csv", "$FILE", "-o", "$OUT", "--force"} << 0 << 1;
        QTest::newRow("report") << QStringList{"report", "$FILE", "-o", "$OUT", "--force"} << 0
                                << 1;
    }
    void valuesNotTakenAsWritten() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(int, reads);
        const QString file = path("odd.ini"), record = path("odd-held.ini");
        QFile::remove(record);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write("[General]\r\nStation=1\r\nFault=99\r\n[Zones]\r\nZone0=000\r\n"
                  "[Device 1]\r\nIndex=1\r\nDevice ID=12\r\nText=ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n"
                  "[Device 2]\r\nIndex=2\r\nDevice ID=1e3\r\n");
        out.close();
        SimProcess sim({"--save", record});
        const QString output = path("odd.out");
        QFile::remove(output);
        // For import-csv the path in $OUT is the table to read and $FILE the configuration it goes
        // into. A header without rows is enough, since this test is about the warnings and not
        // about the import.
        if (arguments.first() == "import-csv") {
            QFile csv(output);
            QVERIFY(csv.open(QIODevice::WriteOnly));
            csv.write("Slot,Device ID,Text,Type,Active,Egress,Priority,Dome ID,Dome Light,"
                      "Outputs,Zone Lamps,Pager Capcode\r\n");
        }
        QStringList args = Fill(arguments, QString(), file, output);
        // Only these two commands talk to a controller, so only they are given a port. The
        // simulator is started for the other rows as well but is not used by them.
        if (args.first() == "send" || args.first() == "verify")
            args << "--port" << sim.path();
        const CliResult r = RunCli(args);
        QCOMPARE(r.exitCode, exitCode);
        const QString warned = "warning: " + file + ": ";
        QStringList warnings{
            warned + "line 3, [General] Fault \"99\": the General page's range is 0 to 18; the "
                     "page shows 18",
            warned + "line 9, [Device 1] Text \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\": it has 26 "
                     "characters; a device text holds 25; taken as \"ABCDEFGHIJKLMNOPQRSTUVWXY\"",
            warned + "line 12, [Device 2] Device ID \"1e3\": it is not a plain decimal number; "
                     "taken as 0, so the slot stays free: nothing of this section is shown or "
                     "sent"};
        const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
        // Counts the warning lines wherever they stand, so an extra warning further down fails
        // too. With reads at 2 the count must be 6.
        QCOMPARE(lines.filter(QRegularExpression("^warning: ")).size(), 3 * reads);
        for (int i = 0; i < 3 * reads; ++i)
            QCOMPARE(lines.value(i), warnings.at(i % 3));
        // The checks below are about a refused send. The other rows go on working after the
        // warnings and print results of their own.
        if (exitCode != 4)
            return;
        // Three warnings and one refusal, with no status line of a port among them.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.last(), file + ": not sent: 3 lines of the file cannot be taken as written "
                                      "(the warnings above say which and what the tool would "
                                      "make of them); correct the file and send it again");
        // Nothing reached the controller: it logged its start and nothing else.
        QTest::qWait(200);
        // The absence of a log line cannot be waited for, so the pause above gives the simulator
        // time to log a contact if there was one. The single line break belongs to its start
        // message.
        QCOMPARE(sim.log().count(u'\n'), 1);
        QVERIFY(!QFile::exists(record));
    }

    // Both rows run the same code; the flag decides whether each value stands at its limit or just
    // beyond it.
    void boundaryValuesComeBackOrAreRefused_data() {
        QTest::addColumn<bool>("fits");
        QTest::newRow("the largest values that fit") << true;
        QTest::newRow("one past them") << false;
    }
    // The variable past is 0 or 1 and is added to each limit, so both rows build the same site
    // apart from the values under test. One device is used per field, which lets the refusal be
    // checked for naming each place separately.
    void boundaryValuesComeBackOrAreRefused() {
        QFETCH(bool, fits);
        const int past = fits ? 0 : 1;
        Configuration site = FirstDevices(0);
        // Makes slot n a used device with the ID n and the text Bed, its other fields copied from
        // slot 0, and returns a reference so that the caller can overwrite just the one field
        // under test. For device 5 that field is the ID itself, which replaces the n set here.
        const auto device = [&](int n) -> DeviceSlot& {
            site.devices[n] = site.devices[0];
            site.devices[n].deviceId = n;
            StoreField(site.devices[n].text, "Bed");
            return site.devices[n];
        };
        // Three digits are sent for these values, so 999 is the largest and 999 + 1 = 1000 would
        // need a fourth.
        device(1).outputFlags = SlotNumber(999 + past);
        device(2).deviceFlags = SlotNumber(999 + past);
        device(3).domeId = SlotNumber(999 + past);
        // A controller has eight zone lamps: bit 9 is one past them, though 256 has 3 digits.
        device(4).zoneMask = SlotNumber(255 + past);
        // 0xFFFFFF is 16777215; one more gives 16777216, the number the refusal has to quote.
        device(5).deviceId = 0xFFFFFF + past;
        device(6).zoneMask = SlotNumber(fits ? 255 : 0xFFFF);
        // The file's 65536 is kept whole, never sent as 000.
        device(7).outputFlags = SlotNumber(fits ? 999 : 65536);
        // The index counts from 0 while the messages count lamps from 1, so entry 1 is reported as
        // zone lamp 2 and entry 2 as zone lamp 3. The name in entry 2 is 16 letters long when it
        // fits and 17 when it does not.
        site.zones.replace(1, QStringLiteral("Zone1=%1").arg(999 + past));
        site.zones.replace(2, QString(16 + past, u'N') + "=002");
        // 9999999 has the seven digits that a capcode holds; adding 1 makes 10000000, which has
        // eight.
        site.settings.level1Capcode = QString::number(9999999 + past);
        const QString file = path(fits ? "fits.ini" : "past.ini"), record = path("held.ini");
        // Both rows use the same record name, and the refused row checks that no record exists, so
        // one left by the row before it must go first.
        QFile::remove(record);
        WriteFile(file, site);
        SimProcess sim({"--save", record});
        const CliResult r = RunCli({"send", file, "--port", sim.path()});
        QCOMPARE(r.out, QString());
        if (fits) {
            QCOMPARE(r.exitCode, 0);
            QCOMPARE(r.err, Line(sim.path() + ": Done Sending all Data"));
            QVERIFY2(sim.waitForLog("configuration replaced"), qPrintable(sim.log()));
            // The entry as a whole is compared for lamp 2 and only the name for lamp 3, which
            // covers both limits of a zone lamp: the ID 999 and a name of 16 characters.
            const Configuration held = ReadFile(record);
            QVERIFY(SameDevices(held.devices, site.devices));
            QCOMPARE(held.zones.at(1), QString("Zone1=999"));
            QCOMPARE(held.zones.name(2), QString(16, u'N'));
            QCOMPARE(held.settings.level1Capcode, QString("9999999"));
            return;
        }
        QCOMPARE(r.exitCode, 4);
        // One line, as every failure of the command line is, after the warning about the
        // capcode the General page would cut.
        const QString warning = "warning: " + file +
                                ": line 5, [General] Level 1 \"10000000\": it has 8 characters; "
                                "a capcode holds 7; the page shows \"1000000\"\n";
        QVERIFY2(r.err.startsWith(warning), qPrintable(r.err));
        // Cuts off the warning so that the rest can be checked alone. One line break in total, and
        // that at the end, proves that the refusal is a single line however many values it names.
        const QString refusal = r.err.mid(warning.size());
        QVERIFY2(refusal.endsWith(u'\n') && refusal.count(u'\n') == 1, qPrintable(r.err));
        QVERIFY2(refusal.startsWith(file + ": Nothing was sent. These values do not fit their "
                                           "places in what is sent, and the controller would take "
                                           "other values for them; change them and send again: "),
                 qPrintable(r.err));
        // Listed in the order in which the tool must name them: the general page, then the zone
        // lamps, then the devices by slot. The loop below relies on that order.
        const QStringList named{"General page: the Level 1 pager escalation capcode is 10000000",
                                "Zone lamp 2 (Zone1): the ID 1000",
                                "Zone lamp 3 (NNNNNNNNNNNNNNNNN): the name has 17 characters",
                                "Device 1: its outputs are 1000 (Device Output)",
                                "Device 2: its type and options are 1000 (Device Type)",
                                "Device 3: the Dome Light ID is 1000",
                                "Device 4: its zone lamps are 256 (Zone Data), but a controller "
                                "holds eight zone lamps, so clear zone lamp 9",
                                "Device 5: the Device ID 16777216",
                                "Device 6: its zone lamps are 65535 (Zone Data)",
                                "Device 7: its outputs are 65536 (Device Output)"};
        // Each search starts at the place of the piece before it, so a piece that is present but
        // too early is not found. The strict comparison also catches a missing piece, since
        // indexOf then gives -1. The first piece cannot stand at 0, because the text begins with
        // the warning.
        qsizetype at = 0;
        for (const QString& piece : named) {
            const qsizetype found = r.err.indexOf(piece, at);
            QVERIFY2(found > at, qPrintable(piece + " not in order in: " + r.err));
            at = found;
        }
        // Here the wait is expected to run out: 300 ms pass without the message that a taken
        // configuration would cause.
        QVERIFY(!sim.waitForLog("configuration replaced", 300));
        QVERIFY(!QFile::exists(record));
    }

    // A verify of a controller that holds the file finds nothing; after one change to the
    // file it names that change in the compare's words, as lines or as JSON.
    void verifyFindsOneChange() {
        const Configuration site = SampleSite();
        const QString file = path("verify.ini"), changed = path("changed.ini");
        WriteFile(file, site);
        // The simulator is started from the same file that is verified, so there is nothing to
        // find until the edited copy is used.
        SimProcess sim({"--config", file});
        CliResult r = RunCli({"verify", file, "--port", sim.path()});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, Line(sim.path() + ": matches " + file));

        // Two changes are made, one general setting and one device text, so that the order of the
        // two kinds of line is tested too. The simulator keeps the unedited site throughout.
        Configuration edited = site;
        edited.settings.faultHours = 5;
        const int slot = UsedSlots(site.devices).at(2);
        StoreField(edited.devices[slot].text, "Changed");
        WriteFile(changed, edited);
        // The file's value stands to the left of the arrow and the controller's to the right, so
        // the edited text comes first. The stored text is in the Windows code page and goes
        // through FromAnsi before it can be compared with the tool's output.
        const QString textLine = QStringLiteral("Device %1: Text for Device: Changed -> %2")
                                     .arg(slot)
                                     .arg(FromAnsi(FieldValue(site.devices[slot].text)));
        r = RunCli({"verify", changed, "--port", sim.path()});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, Line("Fault Window in Hours: 5 -> 4") + Line(textLine));
        QCOMPARE(r.err, Line(sim.path() + ": 2 differences from " + changed));

        // With --quiet the summary on standard error is gone, but the JSON still goes to standard
        // output and the exit status still tells that there are differences.
        r = RunCli({"verify", changed, "--port", sim.path(), "--json", "--quiet"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QString());
        const QJsonObject json = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(json["file"].toString(), changed);
        // The result of each port is an object of its own in the ports array, with its own
        // exitStatus beside the status of the process. With one port the two are equal.
        const QJsonObject port = json["ports"].toArray().at(0).toObject();
        QCOMPARE(port["port"].toString(), sim.path());
        QCOMPARE(port["result"].toString(), QString("differences"));
        QCOMPARE(port["exitStatus"].toInt(), 1);
        const QJsonArray differences = port["differences"].toArray();
        QCOMPARE(differences.size(), 2);
        // Checks one difference as a whole object, so an extra or renamed key fails. As in the
        // text form, first is the file's value and second the controller's.
        QCOMPARE(differences[0].toObject(),
                 (QJsonObject{{"item", "Fault Window in Hours"}, {"first", "5"}, {"second", "4"}}));
    }

    // A file with fewer or more than eight zone lamps verifies after its send: the controller
    // holds blank names and ID 000 for the absent ones, the ones past the eighth are said once
    // not to be sent; and a load saves what the controller then holds, blank names and all.
    void zoneLampCountsSendVerifyAndLoad_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("note");
        // The note is the extra line expected on standard error. It is empty up to eight lamps, in
        // the singular for the ninth alone and a range for more.
        QTest::newRow("three") << 3 << QString();
        QTest::newRow("eight") << 8 << QString();
        QTest::newRow("nine") << 9 << "zone lamp 9 is not sent (a controller holds eight)";
        QTest::newRow("ten") << 10 << "zone lamps 9 to 10 are not sent (a controller holds eight)";
    }
    void zoneLampCountsSendVerifyAndLoad() {
        QFETCH(int, count);
        QFETCH(QString, note);
        Configuration site = SampleSite();
        // The sample's lamps are replaced by count new ones, from \"Lamp 1=100\" upward, so a row
        // of ten ends with \"Lamp 10=109\". Different names and IDs make a lamp in the wrong place
        // visible.
        site.zones.clear();
        for (int i = 0; i < count; ++i)
            site.zones.append(QStringLiteral("Lamp %1=%2").arg(i + 1).arg(100 + i));
        const QString file = path(QStringLiteral("zones%1.ini").arg(count));
        const QString out = path(QStringLiteral("held%1.ini").arg(count));
        WriteFile(file, site);
        SimProcess sim(QStringList{});
        // With --verify the same run sends and reads back. The status 0 below therefore also shows
        // that lamps the controller cannot hold, or that the file does not have, are not counted
        // as differences.
        CliResult r = RunCli({"send", file, "--port", sim.path(), "--verify"});
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err,
                 (note.isEmpty() ? QString() : Line(file + ": " + note)) +
                     Line(sim.path() + ": Done Sending all Data; read back, it matches " + file));
        QCOMPARE(r.exitCode, 0);

        // Loads into a new file what the send left in the simulator. The comparison at the end
        // takes at most eight of the site's entries: all three of a file with three, and the first
        // eight of a file with ten.
        r = RunCli({"load", "--port", sim.path(), "-o", out});
        QCOMPARE(r.err, Line(sim.path() +
                             ": Version 1.2 Done Receiving Data; 43 devices "
                             "written to " +
                             out));
        QCOMPARE(r.exitCode, 0);
        // The blank zone lamps at the end are left out: the file sends as the site does.
        QCOMPARE(ReadFile(out).zones.entries(), site.zones.entries().mid(0, 8));
    }

    // A controller holding two zone lamps of one name is saved with both in their places, and
    // the load warns, naming them from 1.
    void loadSavesZoneLampsOfOneName() {
        // The two names differ only in upper and lower case, which the tool must still treat as
        // the same name. Entries 2 and 3 are zone lamps 3 and 4 in the warning.
        Configuration site = SampleSite();
        site.zones.replace(2, "Ward A=101");
        site.zones.replace(3, "ward a=102");
        const QString file = path("clash.ini"), out = path("clash-held.ini");
        WriteFile(file, site);
        SimProcess sim({"--config", file});
        const CliResult r = RunCli({"load", "--port", sim.path(), "-o", out});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.err.startsWith("warning: " + out +
                                  ": Zone lamps 3 and 4 have the same name, \"Ward A\""),
                 qPrintable(r.err));
        // Reading the saved file back shows that no entry was lost or merged: eight remain, the
        // second of the pair keeps its own spelling, and the entry after the pair has not moved
        // up.
        const ZoneLampList held = ReadFile(out).zones;
        QCOMPARE(held.count(), 8);
        QCOMPARE(held.name(3), QStringLiteral("ward a"));
        QCOMPARE(held.at(4), site.zones.at(4));
    }

    // Several controllers programmed side by side, one result line per port in the order the
    // ports were given; one that does not answer fails alone.
    void sideBySide_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("silent"); // the index of a controller that never answers, or -1
        QTest::newRow("two") << 2 << -1;
        QTest::newRow("four") << 4 << -1;
        QTest::newRow("four, the third silent") << 4 << 2;
    }
    void sideBySide() {
        QFETCH(int, count);
        QFETCH(int, silent);
        const Configuration site = SiteFile();
        const QString file = path("bench.ini");
        WriteFile(file, site);
        // The simulators are held by pointer so that the growing vector does not have to move
        // running ones. All of them must live until the tool has finished and their logs have been
        // read.
        std::vector<std::unique_ptr<SimProcess>> sims;
        // A short reply timeout keeps the row with the silent controller from lasting long. It
        // applies to the whole command, so the controllers that do answer have to manage within it
        // as well.
        QStringList arguments{"send", file, "--verify", "--reply-timeout", "500"};
        QStringList expected;
        for (int i = 0; i < count; ++i) {
            QStringList simArguments{"--station", "5", "--save", path(QString("rec%1.ini").arg(i))};
            if (i == silent)
                simArguments << "--silent";
            sims.push_back(std::make_unique<SimProcess>(simArguments));
            // COM numbers given in falling order: the lines follow the order given.
            const int com = count - i;
            // For four controllers the numbers are 4, 3, 2, 1. Each port is given as number=line,
            // and its result must then be labelled with that COM number and not with the device
            // path.
            arguments << "--port" << QString("%1=%2").arg(com).arg(sims.back()->path());
            expected << QString("COM%1: %2")
                            .arg(com)
                            .arg(i == silent
                                     ? "Error connecting to Station 5. " + NoAnswer(5, kFileStation)
                                     : "Done Sending all Data; read back, it matches " + file);
        }
        const CliResult r = RunCli(arguments);
        // One controller without an answer is enough for status 3, even though the others were
        // programmed and verified.
        QCOMPARE(r.exitCode, silent < 0 ? 0 : 3);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, expected.join(u'\n') + u'\n');
        // The controllers that answered must hold the whole site despite the silent one. Each
        // record has its own file name, so one controller's data cannot stand in for another's.
        for (int i = 0; i < count; ++i) {
            if (i == silent)
                continue;
            const QString record = path(QString("rec%1.ini").arg(i));
            QVERIFY2(sims[std::size_t(i)]->waitForLog("configuration written to " + record),
                     qPrintable(sims[std::size_t(i)]->log()));
            QVERIFY(SameDevices(ReadFile(record).devices, site.devices));
        }
    }

    // Each failure: one line on standard error, with the window's status text or message
    // after the port, nothing on standard output, and its exit status.
    void failures_data() {
        QTest::addColumn<QStringList>("simArguments"); // empty: no simulator
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("whole"); // the whole line, else its start
        // These argument lists are shared by many rows and still contain the placeholders, because
        // no simulator is running while the rows are built. The reply timeout is short since
        // several rows wait for an answer that does not come.
        const QStringList load{"load", "-p", "$LINE", "-o", "$OUT", "--reply-timeout", "300"};
        const QStringList send{"send", "$FILE", "-p", "$LINE", "--reply-timeout", "300"};
        const QStringList verify{"verify", "$FILE", "-p", "$LINE", "--reply-timeout", "300"};
        // The simulator refuses a record by its count, while the tool names the device by its
        // slot. The slot of the third used device is looked up so that the row does not depend on
        // the slots being filled without gaps.
        const int thirdSlot = UsedSlots(SiteFile().devices).at(2);

        QTest::newRow("no answer") << QStringList{"--silent"} << load << 3
                                   << "$LINE: Error connecting to Station 1. " +
                                          NoAnswer(1, kDefaultStation) + "; $OUT was not written"
                                   << true;
        // The file asks for station 5 and the controller is station 2, so nobody answers. The
        // message must say that the number came from the file, as that is where the user has to
        // look.
        QTest::newRow("the file's station")
            << QStringList{"--station", "2"} << send << 3
            << "$LINE: Error connecting to Station 5. " + NoAnswer(5, kFileStation) << true;
        // The controller would answer the file's station 5, so a failure for station 3 proves that
        // the option takes precedence.
        QTest::newRow("--station over the file's")
            << QStringList{"--station", "5"} << send + QStringList{"--station", "3"} << 3
            << "$LINE: Error connecting to Station 3. " + NoAnswer(3, kGivenStation) << true;
        QTest::newRow("verify, the file's station")
            << QStringList{"--station", "2"} << verify << 3
            << "$LINE: Error connecting to Station 5. " + NoAnswer(5, kFileStation) << true;
        QTest::newRow("load refused") << QStringList{"--nak-command"} << load << 3
                                      << "$LINE: Error getting ack to QNS command; $OUT was not "
                                         "written"
                                      << true;
        // A send is refused at the QNR command, a load or verify at QNS. The wording thus also
        // shows which direction was asked for.
        QTest::newRow("send refused") << QStringList{"--station", "5", "--nak-command"} << send << 3
                                      << "$LINE: Error getting ack to QNR command" << true;
        QTest::newRow("record refused")
            << QStringList{"--station", "5", "--nak-record", "3"} << send << 3
            << QString("$LINE: Error getting ack for sending of Device %1").arg(thirdSlot) << true;
        // The version stands in the message because the general data had already arrived when the
        // controller stopped during the device records.
        QTest::newRow("controller falls silent")
            << QStringList{"--stop-after", "5"} << load << 3
            << "$LINE: Version 1.2 Error Receiving Device Data; $OUT was not written" << true;
        // Left without a full stop because a load adds \"; $OUT was not written\" to it, while a
        // verify, which has no output file, ends there.
        const QString garbled = "$LINE: Version 1.2 Error Receiving Device Data. The data "
                                "arrived garbled or out of step (noise on the line, or another "
                                "program using the port), so none of it was taken. Try again";
        QTest::newRow("a stray byte before a record")
            << QStringList{"--stray-byte", "3"} << load << 3 << garbled + "; $OUT was not written"
            << true;
        QTest::newRow("verify, a stray byte before a record")
            << QStringList{"--station", "5", "--stray-byte", "3"} << verify << 3 << garbled << true;
        QTest::newRow("verify refused") << QStringList{"--station", "5", "--nak-command"} << verify
                                        << 3 << "$LINE: Error getting ack to QNS command" << true;
        // Only the start is compared in rows with false here: what follows the reason is advice
        // that this test leaves open.
        QTest::newRow("no such device")
            << QStringList{} << QStringList{"verify", "$FILE", "-p", "/dev/qn520-no-line"} << 3
            << "/dev/qn520-no-line: Cannot open serial port: Error 2 No such file or directory. "
               "/dev/qn520-no-line does not exist. "
            << false;
        QTest::newRow("COM number of no device")
            << QStringList{} << QStringList{"send", "$FILE", "-p", "32"} << 3
            << "COM32: Cannot open serial port: Error 2 No such file or directory. COM32 stands "
               "for no serial device. "
            << false;
        // Port 1 need not exist on the machine running the tests. The file is read before any port
        // is opened, so the answer is status 4 for the file and not 3 for the port.
        QTest::newRow("file not readable")
            << QStringList{} << QStringList{"send", "/nonexistent/site.ini", "-p", "1"} << 4
            << "Cannot read /nonexistent/site.ini: No such file or directory" << true;
        QTest::newRow("second file not readable")
            << QStringList{} << QStringList{"diff", "$FILE", "/nonexistent/b.ini"} << 4
            << "Cannot read /nonexistent/b.ini: No such file or directory" << true;
        QTest::newRow("a folder as the file")
            << QStringList{} << QStringList{"verify", "/tmp", "-p", "1"} << 4
            << "Cannot read /tmp: Is a directory" << true;
        // The output path is checked before the transfer as well: a load that could not be saved
        // is refused without asking a controller.
        QTest::newRow("output folder missing")
            << QStringList{} << QStringList{"load", "-p", "1", "-o", "/nonexistent/x.ini"} << 4
            << "Unable to write to /nonexistent/x.ini: the folder /nonexistent does not exist"
            << true;
        QTest::newRow("a folder as the output")
            << QStringList{} << QStringList{"load", "-p", "1", "-o", "/tmp", "--force"} << 4
            << "Unable to write to /tmp: it is a folder" << true;
        // The same line is given once plainly and once under a COM number. The tool must compare
        // the devices behind the names and refuse with status 2, the one for wrong arguments.
        QTest::newRow("one device twice")
            << QStringList{"--station", "5"}
            << QStringList{"send", "$FILE", "-p", "$LINE", "-p", "7=$LINE"} << 2
            << "qn520-cli send: $LINE and 7=$LINE are the same device ($LINE); give each port "
               "once"
            << true;
    }
    void failures() {
        QFETCH(QStringList, simArguments);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        QFETCH(bool, whole);
        const QString file = path("fail.ini"), out = path("fail-out.ini");
        WriteFile(file, SiteFile());
        std::unique_ptr<SimProcess> sim;
        // A row without simulator arguments gets no simulator, and $LINE is then filled with an
        // empty text. Such rows must not use $LINE in their arguments or expected line.
        if (!simArguments.isEmpty())
            sim = std::make_unique<SimProcess>(simArguments);
        const QString lineDevice = sim ? sim->path() : QString();
        const CliResult r = RunCli(Fill(arguments, lineDevice, file, out));
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.out, QString());
        const QString expected = Fill(line, lineDevice, file, out);
        // One line break, at the very end, means exactly one line. It is checked apart from the
        // text because the rows that compare only the start would not notice a second line.
        QVERIFY2(r.err.endsWith(u'\n') && r.err.count(u'\n') == 1, qPrintable(r.err));
        if (whole)
            QCOMPARE(r.err, Line(expected));
        else
            QVERIFY2(r.err.startsWith(expected), qPrintable(r.err));
        // No row may leave an output file, not even a partial one. The name is shared by all rows
        // and not removed between them, so a file left by one row also makes the later ones fail.
        QVERIFY(!QFile::exists(out));
    }

    // A port that another program holds: the line names the holder, as the window does, and
    // not the tool itself; the rest of the line follows without a stray full stop.
    void heldPortNamesTheHolder_data() {
        // The end is the part of the line after the holder's name. It is checked separately
        // because the middle contains a process number that changes with each run.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("end");
        QTest::newRow("send") << "send"
                              << "Close it and try again\n";
        QTest::newRow("load") << "load"
                              << "Close it and try again; $OUT was not written\n";
    }
    void heldPortNamesTheHolder() {
        QFETCH(QString, command);
        QFETCH(QString, end);
        const QString file = path("held.ini"), out = path("held-out.ini");
        WriteFile(file, SiteFile());
        SimProcess sim({"--station", "5"});
        // Not passed on to the tool: it holds no more of the port than its own open.
        const int fd =
            ::open(QFile::encodeName(sim.path()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // The test process itself plays the other program by taking the exclusive lock. LOCK_NB
        // makes an unexpected holder a failed check instead of a test that hangs.
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        const CliResult r =
            RunCli(command == "send" ? QStringList{"send", file, "--port", sim.path()}
                                     : QStringList{"load", "--port", sim.path(), "-o", out});
        ::close(fd);
        QCOMPARE(r.exitCode, 3);
        // 11 is EAGAIN on Linux, the error a non-blocking lock attempt gives while someone else
        // holds the lock.
        QVERIFY2(r.err.startsWith(sim.path() + ": Cannot open serial port: Error 11 "),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(QString("test_cli (process %1)").arg(::getpid())),
                 qPrintable(r.err));
        // While the tool looks for the holder it has the device open itself, so it would find its
        // own process among those using the port unless it leaves that out.
        QVERIFY2(!r.err.contains("qn520-cli (process"), qPrintable(r.err));
        QVERIFY2(r.err.endsWith(Fill(end, sim.path(), file, out)), qPrintable(r.err));
        QCOMPARE(r.err.count(u'\n'), 1);
        QVERIFY(!QFile::exists(out));
    }

    // A send with --verify says in one sentence what the read-back found.
    void sendReadBack_data() {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        QTest::newRow("the same") << QStringList{} << 0
                                  << "$LINE: Done Sending all Data; read back, it matches $FILE";
        // The simulator alters one record as it stores it, so the send itself succeeds and only
        // the read-back can notice. The status is 1, as for a verify with differences, and not
        // that of a failed transfer.
        QTest::newRow("one record stored otherwise")
            << QStringList{"--corrupt-record", "2"} << 1
            << "$LINE: Done Sending all Data; read back, it has 1 difference from $FILE";
        QTest::newRow("over TCP, one record stored otherwise")
            << QStringList{"--listen", "127.0.0.1:0", "--corrupt-record", "2"} << 1
            << "$LINE: Done Sending all Data; read back, it has 1 difference from $FILE";
    }
    void sendReadBack() {
        QFETCH(QStringList, simArguments);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        const QString file = path("readback.ini");
        WriteFile(file, FirstDevices(3));
        SimProcess sim(simArguments);
        const CliResult r = RunCli({"send", file, "--port", sim.path(), "--verify"});
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.err, Line(Fill(line, sim.path(), file, QString())));
        // Each difference is one line on standard output. With at most one difference in these
        // rows the number of lines equals the exit status: 0 and 0, or 1 and 1.
        QCOMPARE(r.out.count(u'\n'), exitCode);
    }

    // The simulator on a TCP port serves what it serves on a pseudo-terminal: a load through
    // tcp:// writes the same file byte for byte, and paced it takes the line's time as well.
    void listenServesAsThePtyDoes_data() {
        QTest::addColumn<QStringList>("simArguments");
        QTest::newRow("sample site") << QStringList{};
        // Only three devices are used here because a paced simulator takes as long as the real
        // line would, and the load is done twice.
        QTest::newRow("paced, three devices") << QStringList{"--paced", "--config", "$FILE"};
    }
    void listenServesAsThePtyDoes() {
        QFETCH(QStringList, simArguments);
        const QString file = path("listen-site.ini");
        WriteFile(file, FirstDevices(3));
        simArguments = Fill(simArguments, QString(), file, QString());
        QList<QByteArray> written;
        QList<qint64> elapsed;
        for (const QStringList& line : {QStringList{}, QStringList{"--listen", "127.0.0.1:0"}}) {
            SimProcess sim(simArguments + line);
            QVERIFY2(sim.path().startsWith(line.isEmpty() ? "/dev/" : "tcp://127.0.0.1:"),
                     qPrintable(sim.path()));
            const QString out = path(QString("listen-%1.ini").arg(written.size()));
            QFile::remove(out);
            // The time includes starting the tool, so it can only be held against a lower limit.
            QElapsedTimer clock;
            clock.start();
            const CliResult r = RunCli({"load", "--port", sim.path(), "-o", out});
            elapsed << clock.elapsed();
            QCOMPARE(r.exitCode, 0);
            QVERIFY2(r.err.startsWith(sim.path() + ": Version 1.2 Done Receiving Data"),
                     qPrintable(r.err));
            written << Bytes(out);
        }
        QVERIFY(!written[0].isEmpty());
        QCOMPARE(written[1], written[0]);
        // Paced, each load takes at least the time the controller's general block and four
        // records (three devices and the end of the table) take at 2400 baud.
        const qint64 wireMs =
            (kGeneralBlockSize + 4 * kRecordSize) * kBitsPerCharacter * 1000 / kBaudRate;
        // The limit is worked out in whole milliseconds, multiplied by 1000 before the division so
        // that no fraction of a second is lost. Both passes are checked, so the TCP line must be
        // paced just like the pseudo-terminal.
        for (const qint64 ms : elapsed)
            if (simArguments.contains("--paced"))
                QVERIFY2(ms >= wireMs,
                         qPrintable(QString("%1 ms, the line takes %2 ms").arg(ms).arg(wireMs)));
    }

    // One tool at a time: a second connection is closed at once while a transfer runs, and a
    // tool that goes away in the middle of a load ends that load, so that the next one is
    // served at once rather than after the controller's reply time.
    void listenServesOneConnectionAtATime() {
        SimProcess sim({"--listen", "127.0.0.1:0"});
        const QUrl url(sim.path());
        QTcpSocket first;
        first.connectToHost(QHostAddress::LocalHost, quint16(url.port()));
        QVERIFY(first.waitForConnected(3000));
        // Speaks the controller's protocol directly: the byte that addresses station 1, followed
        // by the load command. From here on the simulator is busy with a transfer for this
        // connection.
        first.write(QByteArray(1, char(StationByte(1))) + kLoadCommand.toByteArray());
        QByteArray got;
        // Twenty bytes received show that the load has really begun. The loop also ends when
        // nothing arrives for three seconds, and the check after it then fails with the bytes so
        // far.
        while (got.size() < 20 && first.waitForReadyRead(3000))
            got += first.readAll();
        QVERIFY2(got.size() >= 20, got.toHex().constData());

        const QString out = path("second.ini");
        // The first connection is still open and sends nothing further, so this second one comes
        // in the middle of its load and must fail without leaving a file.
        CliResult r = RunCli({"load", "--port", sim.path(), "-o", out});
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(sim.waitForLog("refused: 127.0.0.1:"), qPrintable(sim.log()));
        QVERIFY(!QFile::exists(out));

        // Abort drops the connection at once instead of closing it in an orderly way, like a
        // program that is killed.
        first.abort();
        QElapsedTimer clock;
        clock.start();
        r = RunCli({"load", "--port", sim.path(), "-o", out});
        QCOMPARE(r.exitCode, 0);
        // The limit only has to tell an immediate service from one that first sits out the
        // controller's reply time; it is no measure of the load itself.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(sim.log()));
        QVERIFY(ReadFile(out) == SampleSite());
        QVERIFY2(sim.waitForLog("ended"), qPrintable(sim.log()));
    }

    // A demonstration on one machine: --start runs a program pointed at the simulator's line
    // and the simulator stops when it ends; stopped first, the simulator leaves the program
    // running (a window there may hold unsaved work).
    void startedProgram_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("stopSignal"); // 0: the program ends first
        // The simulator calls the program with --port and 1=line, so the shell finds the line in
        // $2 and ${2#1=} strips the leading 1= from it. With exec the tool takes the place of the
        // shell, and its end is the end of the started program.
        QTest::newRow("the program ends") << "exec '$CLI' load --port \"${2#1=}\" -o '$OUT'\n" << 0;
        // The shell writes its own process number and then becomes sleep through exec, which keeps
        // the number. The pid file therefore names the process that has to survive the simulator.
        QTest::newRow("the simulator is stopped") << "echo $$ >'$PID'\nexec sleep 60\n"
                                                  << int(SIGTERM);
    }
    void startedProgram() {
        QFETCH(QString, script);
        QFETCH(int, stopSignal);
        const QString program = path("demo.sh"), out = path("demo.ini"), pidFile = path("pid");
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            ("#!/bin/sh\n" +
             script.replace("$CLI", CliBinary()).replace("$OUT", out).replace("$PID", pidFile))
                .toUtf8());
        // Closed before the simulator runs it: the text must be on disk, and Linux refuses to
        // execute a file that is still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        SimProcess sim({"--listen", "127.0.0.1:0", "--start", program});
        // The log line shows the full command, so this also checks the form of the argument that
        // the scripts take apart.
        QVERIFY2(sim.waitForLog("started " + program + " --port 1=" + sim.path()),
                 qPrintable(sim.log()));
        if (stopSignal == 0) {
            QVERIFY2(sim.waitForExit(20000), qPrintable(sim.log()));
            QVERIFY(ReadFile(out) == SampleSite());
            QVERIFY2(sim.log().contains(program + " ended"), qPrintable(sim.log()));
        } else {
            // Waits for content and not just for the file, since the shell creates the file before
            // echo writes to it. A new QFileInfo in each try avoids a remembered size.
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(pidFile).size() > 0, 5000);
            QFile pidText(pidFile);
            QVERIFY(pidText.open(QIODevice::ReadOnly));
            const pid_t pid = pidText.readAll().trimmed().toInt();
            // This guard matters for the kill calls below: unreadable text converts to 0, and a
            // signal sent to process 0 goes to the test's own process group.
            QVERIFY(pid > 0);
            // As long as the program runs, the simulator must not stop by itself.
            QVERIFY(!sim.waitForExit(500));
            QVERIFY2(sim.stop(stopSignal, 8000), qPrintable(sim.log()));
            QVERIFY2(sim.log().contains(program + " goes on running"), qPrintable(sim.log()));
            // The program outlives the simulator, then is ended here.
            QTest::qWait(300);
            // Signal 0 delivers nothing and only tells whether the process exists. The answer is
            // kept and checked after the SIGKILL, because a failing QVERIFY returns at once and
            // would leave the sleep running.
            const bool running = ::kill(pid, 0) == 0;
            ::kill(pid, SIGKILL);
            QVERIFY2(running, qPrintable(sim.log()));
        }
        // Both ways of ending count as orderly, so the simulator exits with 0 even after SIGTERM.
        QCOMPARE(sim.process().exitCode(), 0);
    }

    // An existing output file is replaced only with --force, and never by a failed load.
    void outputFile_data() {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        QTest::newRow("kept without --force")
            << QStringList{} << false << 4 << "$OUT exists; add --force to replace it";
        QTest::newRow("replaced with --force")
            << QStringList{} << true << 0
            << "$LINE: Version 1.2 Done Receiving Data; 43 devices written to $OUT";
        QTest::newRow("kept after a failed load")
            << QStringList{"--stop-after", "5"} << true << 3
            << "$LINE: Version 1.2 Error Receiving Device Data; $OUT was not written";
        QTest::newRow("kept after a garbled load")
            << QStringList{"--stray-byte", "2"} << true << 3
            << "$LINE: Version 1.2 Error Receiving Device Data. The data arrived garbled or out "
               "of step (noise on the line, or another program using the port), so none of it "
               "was taken. Try again; $OUT was not written";
    }
    void outputFile() {
        QFETCH(QStringList, simArguments);
        QFETCH(bool, force);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        // Each row gets a folder of its own, so that the listing below shows exactly what this one
        // run left behind.
        QTemporaryDir folder;
        const QString out = folder.filePath("site.ini");
        // The comment line marks these bytes as the old file: a written configuration would not
        // come out identical to them.
        const QByteArray old("[General]\r\nStation=9\r\n; kept\r\n");
        QFile existing(out);
        QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write(old) == old.size());
        existing.close();
        SimProcess sim(simArguments);
        QStringList arguments{"load", "-p", sim.path(), "-o", out, "--reply-timeout", "300"};
        if (force)
            arguments << "--force";
        const CliResult r = RunCli(arguments);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.err, Line(Fill(line, sim.path(), QString(), out)));
        // Hidden files are listed too, so a temporary file left beside the output is noticed,
        // after a successful replacement as well as after a failure.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"site.ini"});
        if (exitCode == 0) {
            QVERIFY(ReadFile(out) == SampleSite());
        } else {
            QCOMPARE(Bytes(out), old);
        }
        if (!force) // refused before the controller was asked
            QVERIFY(!sim.log().contains("load:"));
    }

    // With --output - the file goes to standard output, whole and only after the whole load.
    void loadToStandardOutput() {
        SimProcess sim({});
        const QString copy = path("from-stdout.ini");
        // RunCli returns the output as text, which would hide a change of bytes. Here the process
        // is run directly and its standard output goes straight into a file.
        QProcess process;
        process.setProcessEnvironment(NoDisplay());
        // The working folder is the test folder, so a tool that took - for a file name would
        // create the file there, where the last check looks for it.
        process.setWorkingDirectory(dir_.path());
        process.setStandardOutputFile(copy); // the bytes as they are: Windows-1252 text
        process.start(CliBinary(), {"load", "-p", sim.path(), "-o", "-"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()),
                 Line(sim.path() + ": Version 1.2 Done Receiving Data; 43 devices written to "
                                   "standard output"));
        QVERIFY(ReadFile(copy) == SampleSite());
        QVERIFY(!QFile::exists(path("-")));
    }

    // Ctrl-C ends a transfer at once, in the middle of a wait for the controller, with the
    // port closed: a load leaves no file, a send says that the controller holds only part of
    // the configuration (as the controller's record shows).
    void interrupt_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("held"); // the controller's record of the transfer
        QTest::addColumn<QString>("line");
        // For a send the record says how much the controller kept, for a load how much it gave
        // before it stopped. The test waits for this text to know that the transfer is stuck
        // halfway.
        QTest::newRow("send") << "send"
                              << "the controller keeps the general data and 5 device records"
                              << "$LINE: Send cancelled: interrupted, the controller holds only "
                                 "part of the configuration; send again to complete it";
        QTest::newRow("load") << "load"
                              << "fell silent after 5 of 20 device records"
                              << "$LINE: Load cancelled: interrupted; $OUT was not written";
    }
    void interrupt() {
        QFETCH(QString, command);
        QFETCH(QString, held);
        QFETCH(QString, line);
        QTemporaryDir folder;
        const QString file = folder.filePath("site.ini"), out = folder.filePath("out.ini");
        // Twenty devices with a stop after five leave the transfer clearly unfinished in either
        // direction. The same file is the one sent and the one the simulator starts with.
        WriteFile(file, FirstDevices(20));
        SimProcess sim({"--stop-after", "5", "--config", file});
        const QStringList arguments = command == "send"
                                          ? QStringList{"send", file, "-p", sim.path()}
                                          : QStringList{"load", "-p", sim.path(), "-o", out};
        // StartCli returns while the tool is still running, which RunCli would not, so that a
        // signal can be sent during the transfer.
        const auto process = StartCli(arguments);
        QVERIFY(process->waitForStarted());
        // The controller has fallen silent; the tool waits up to 15 s for its answer.
        QVERIFY2(sim.waitForLog(held, 10000), qPrintable(sim.log()));
        // If the tool had already given up, the signal would prove nothing. It must still be
        // waiting at this point.
        QCOMPARE(process->state(), QProcess::Running);
        QElapsedTimer stopping;
        stopping.start();
        ::kill(pid_t(process->processId()), SIGINT);
        const CliResult r = Finish(*process, 10000);
        const qint64 stopMs = stopping.elapsed();
        QVERIFY(r.finished);
        // Three seconds is far below the 15 seconds the tool would otherwise wait for the
        // controller, so passing means that the signal ended the wait.
        QVERIFY2(stopMs < 3000, qPrintable(QString::number(stopMs)));
        QCOMPARE(r.exitCode, 3);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, Line(Fill(line, sim.path(), file, out)));
        // The folder holds the input and nothing else: neither an output file nor a partial one
        // under another name.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"site.ini"});
    }

    // The progress line appears only on a terminal, and not at all with --quiet.
    void progressOnlyOnATerminal_data() {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("terminal") << false;
        QTest::newRow("terminal, --quiet") << true;
    }
    void progressOnlyOnATerminal() {
        QFETCH(bool, quiet);
        const Configuration small = FirstDevices(10);
        const QString file = path("small.ini");
        WriteFile(file, small);
        // The pace gives the progress line time to be drawn with a remaining time. The quiet row
        // expects no output at all, so it can run at full speed.
        SimProcess sim(quiet ? QStringList{} : QStringList{"--paced"});

        int master = -1, slave = -1;
        // Only a real terminal makes the tool show progress, so the test opens a pseudo-terminal,
        // gives the slave side to the tool and reads what it shows from the master side.
        QVERIFY(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        QProcess process;
        process.setProcessEnvironment(NoDisplay());
        // Runs in the child just before the program starts and puts the terminal in the place of
        // standard error. Standard output remains a pipe, so that it can be checked separately.
        process.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
        QStringList arguments{"send", file, "-p", sim.path()};
        if (quiet)
            arguments << "--quiet";
        process.start(CliBinary(), arguments);
        QByteArray terminal;
        // The master side was set not to block, so the loop ends as soon as nothing more is
        // waiting, when read returns -1. A blocking read would hang here while the tool is quiet.
        auto drain = [&] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
                terminal.append(buffer, n);
        };
        // The terminal is emptied while the tool runs, because its buffer is limited and a tool
        // blocked on writing to a full one would not finish. The last drain, after the loop, picks
        // up what was written just before the exit.
        while (!process.waitForFinished(50))
            drain();
        ::close(slave);
        drain();
        ::close(master);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        if (quiet) {
            QCOMPARE(terminal, QByteArray());
            return;
        }
        // The text is the raw terminal stream with every redraw in it. The terminal turns each
        // line feed into carriage return and line feed, which is why the result line below ends
        // with both.
        const QString shown = QString::fromLocal8Bit(terminal);
        QVERIFY2(shown.contains("\r" + sim.path() + ": Connected to Station 1"), qPrintable(shown));
        // The bar is 24 characters of # and dots, followed by the devices done out of 10 and the
        // time left as minutes and seconds. The numbers are left open because they depend on
        // timing.
        QVERIFY2(shown.contains(QRegularExpression(" \\[[#.]{24}\\] \\d+/10 devices, \\d+:\\d\\d "
                                                   "left")),
                 qPrintable(shown));
        // The line is cleared before the result line.
        QVERIFY2(shown.endsWith("\r\033[K" + sim.path() + ": Done Sending all Data\r\n"),
                 qPrintable(shown));
    }

    // The port list: the mapped COM number with its device, whether it may be opened and who
    // holds it; as JSON too.
    void portsList() {
        SimProcess sim({});
        CliResult r = RunCli({"ports", "--port", "9=" + sim.path()});
        QCOMPARE(r.exitCode, 0);
        // The simulator keeps its line open, so it must be listed as the holder under its own
        // process number.
        const QString holder = QString("qn520-sim (process %1)").arg(sim.process().processId());
        const QStringList lines = r.out.split(u'\n');
        QVERIFY2(lines.at(0).startsWith("COM "), qPrintable(r.out));
        const QStringList com9 = lines.filter(QRegularExpression("^COM9 "));
        QCOMPARE(com9.size(), 1);
        // The columns are padded with spaces, so empty parts are skipped. After the COM number
        // come the device, a dash and whether it may be opened; the holder is checked from the end
        // of the line since it contains spaces itself.
        QCOMPARE(com9[0].split(' ', Qt::SkipEmptyParts).mid(1, 3),
                 (QStringList{sim.path(), "-", "yes"}));
        QVERIFY2(com9[0].endsWith(holder), qPrintable(com9[0]));

        r = RunCli({"ports", "--port", "9=" + sim.path(), "--json"});
        QCOMPARE(r.exitCode, 0);
        QJsonObject entry;
        // The entry is picked by its COM number because the list may also contain serial ports of
        // the machine the test runs on.
        for (const QJsonValue& port : QJsonDocument::fromJson(r.out.toUtf8()).array())
            if (port["com"].toInt() == 9)
                entry = port.toObject();
        QCOMPARE(entry["device"].toString(), sim.path());
        QCOMPARE(entry["mayOpen"].toBool(), true);
        QCOMPARE(entry["heldBy"].toArray().at(0).toObject()["pid"].toInt(),
                 int(sim.process().processId()));
    }

    // ports --scan: one line per answering station on standard output, a port that cannot be
    // opened with its reason on standard error; exit status 0 when a controller answered, 1
    // when none did.
    void scan_data() {
        QTest::addColumn<QStringList>("ports"); // $3, $12, $S: the simulators' lines
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("two controllers and a silent line")
            << QStringList{"$3", "2=$12", "$S"} << 0 << "$3: station 3\nCOM2 ($12): station 12\n"
            << "";
        QTest::newRow("none") << QStringList{"$S"} << 1 << ""
                              << "No controller answered on $S.\n";
        // A port that cannot be opened does not give status 3 in a scan: the scan goes on with the
        // other ports, and since nobody answers there either, the status is 1.
        QTest::newRow("a port that cannot be opened")
            << QStringList{"9=/tmp/qn520-no-such-line", "$S"} << 1 << ""
            << "COM9 (/tmp/qn520-no-such-line): Cannot open serial port: Error 2 No such file or "
               "directory. COM9 stands for /tmp/qn520-no-such-line, which does not exist.";
    }
    void scan() {
        QFETCH(QStringList, ports);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // All three are started for every row, also those whose ports the row does not scan, so
        // the check of the logs below covers them in each case.
        SimProcess station3({"--station", "3"}), station12({"--station", "12"}),
            silent({"--silent"});
        // The file's Fill knows only one line, while these rows name three, so they have
        // placeholders of their own. The expected output goes through the same filling as the
        // arguments.
        auto fill = [&](QString text) {
            return text.replace("$12", station12.path())
                .replace("$3", station3.path())
                .replace("$S", silent.path());
        };
        // The short wait for each station keeps the scan of the silent line from taking long.
        QStringList arguments{"ports", "--scan", "--station-wait", "100"};
        for (const QString& port : ports)
            arguments << "--port" << fill(port);
        const CliResult r = RunCli(arguments);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.out, fill(out));
        // An empty expectation means that nothing may be printed at all. It needs its own case
        // because every text starts with an empty one.
        QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.startsWith(fill(err)), qPrintable(r.err));
        // Nothing but station bytes reached the controllers.
        for (SimProcess* sim : {&station3, &station12})
            QVERIFY2(!sim->log().contains(QRegularExpression("^qn520-sim: (load|send)",
                                                             QRegularExpression::MultilineOption)),
                     qPrintable(sim->log()));

        if (exitCode != 0)
            return;
        // Repeats the same scan with --json. The answers stand in the order of the ports, so the
        // second one is the controller mapped to COM2.
        const CliResult json = RunCli(arguments + QStringList{"--json"});
        QCOMPARE(json.exitCode, 0);
        const QJsonArray answers = QJsonDocument::fromJson(json.out.toUtf8())["answers"].toArray();
        QCOMPARE(answers.size(), 2);
        QCOMPARE(answers[1]["com"].toInt(), 2);
        QCOMPARE(answers[1]["device"].toString(), station12.path());
        QCOMPARE(answers[1]["station"].toInt(), 12);
    }

    // Ctrl-C ends a scan at once, with the port closed.
    void scanInterrupted() {
        SimProcess silent({"--silent"});
        // The long wait per station ensures that the tool is still waiting for an answer when the
        // signal arrives.
        const auto process =
            StartCli({"ports", "--scan", "--station-wait", "10000", "--port", silent.path()});
        QVERIFY(process->waitForStarted());
        // The simulator logs this once it has been addressed, so the scan is known to be under way
        // before it is interrupted.
        QVERIFY2(silent.waitForLog("not answered", 10000), qPrintable(silent.log()));
        QElapsedTimer stopping;
        stopping.start();
        ::kill(pid_t(process->processId()), SIGINT);
        const CliResult r = Finish(*process, 10000);
        QVERIFY2(stopping.elapsed() < 3000, qPrintable(QString::number(stopping.elapsed())));
        QCOMPARE(r.exitCode, 3);
        QCOMPARE(r.out, QString());
        QCOMPARE(r.err, QString("Scan interrupted\n"));
    }

    // Two files compared as a controller would hold them; a file the window would read with
    // defaults is read by the same rules.
    void diffFiles_data() {
        QTest::addColumn<QByteArray>("second"); // empty: the sample site with one change
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QStringList>("warnings"); // of the second file, after "warning: b.ini: "
        // The word same and an empty array are markers that the test turns into files. Every other
        // value is the text of the second file itself.
        QTest::newRow("the same") << QByteArray("same") << 0 << QString() << QStringList();
        QTest::newRow("one change")
            << QByteArray() << 1 << "Egress Arm Time: 10:30 PM -> 11:30 PM\n"
            << QStringList();
        // Each value taken otherwise than written is told, one line each.
        QTest::newRow("defaults for what cannot be read")
            << QByteArray("[General]\r\nFault=abc\r\nArm Time=25:00\r\n[Zones]\r\nZone0=000\r\n"
                          "Zone1=000\r\nZone2=000\r\nZone3=000\r\nZone4=000\r\nZone5=000\r\n"
                          "Zone6=000\r\nZone7=000\r\n[Device 1]\r\nDevice ID=5\r\n")
            << 0 << QString()
            << QStringList{"line 2, [General] Fault \"abc\": it is not a plain decimal number; "
                           "the page shows 1",
                           "line 3, [General] Arm Time \"25:00\": it is no time of day; the "
                           "page shows 8:00 PM",
                           "line 13, [Device 1]: it has no Index, which names the device's "
                           "slot; nothing of this section is read"};
        // As on the wire and as shown: a capcode a send refuses is no empty one, but zeros are.
        const QByteArray zones("[Zones]\r\nZone0=000\r\nZone1=000\r\nZone2=000\r\nZone3=000\r\n"
                               "Zone4=000\r\nZone5=000\r\nZone6=000\r\nZone7=000\r\n");
        // With the eight zone lamps written out as in a blank configuration, the capcode is the
        // only thing that can differ.
        QTest::newRow("a capcode of letters against an empty one")
            << "[General]\r\nLevel 1=12a\r\n" + zones << 1
            << "Pager Escalation Capcode Level 1: (empty) -> 12a\n"
            << QStringList();
        QTest::newRow("a capcode in hexadecimal against an empty one")
            << "[General]\r\nLevel 2=0x0\r\n" + zones << 1
            << "Pager Escalation Capcode Level 2: (empty) -> 0x0\n"
            << QStringList();
        // Zeros count as no capcode, so there is no difference, unlike the row before, where 0x0
        // is not plain digits and is shown as written.
        QTest::newRow("a capcode of zeros against an empty one")
            << "[General]\r\nLevel 1=0000000\r\n" + zones << 0 << QString() << QStringList();
    }
    void diffFiles() {
        QFETCH(QByteArray, second);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QStringList, warnings);
        const QString a = path("a.ini"), b = path("b.ini");
        QFile::remove(a);
        // Both files are shared by all rows. QFile::copy does not overwrite, so a second file left
        // by an earlier row would make the copy below fail.
        QFile::remove(b);
        // Rows with a text of their own are compared with a blank configuration, since they set
        // only a few values. The other rows use the sample site.
        const bool written = !second.isEmpty() && second != "same";
        const Configuration first = written ? Configuration::Blank() : SampleSite();
        WriteFile(a, first);
        if (second == "same") {
            QVERIFY(QFile::copy(a, b));
        } else if (second.isEmpty()) {
            Configuration changed = first;
            changed.settings.armHour = 11;
            WriteFile(b, changed);
        } else {
            QFile file(b);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(second) == second.size());
        }
        const CliResult r = RunCli({"diff", a, b});
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.out, out);
        QString err;
        // Only the second file may cause warnings; one about the first would make the comparison
        // of the whole text fail.
        for (const QString& warning : warnings)
            err += "warning: " + b + ": " + warning + u'\n';
        QCOMPARE(r.err, err);
    }

    // Flag bits that no control shows are differences too, named as such.
    void diffSeesBitsNoControlShows() {
        const QString a = path("bits-a.ini"), b = path("bits-b.ini");
        Configuration site = SampleSite();
        WriteFile(a, site);
        const int slot = UsedSlots(site.devices).at(0);
        // The bits are added with |= so that the visible options of the device stay as they are
        // and only the added bits can show up as differences.
        site.devices[slot].deviceFlags |= 0x80;
        site.devices[slot].outputFlags |= 0x100;
        WriteFile(b, site);
        const CliResult r = RunCli({"diff", a, b});
        // Type bits are printed with two hexadecimal digits and output bits with four. The single
        // arg call fills both places, since it replaces every %1.
        QCOMPARE(r.out, QStringLiteral("Device %1: Device Type, other bits: none -> 0x80\n"
                                       "Device %1: Device Output, other bits: none -> 0x0100\n")
                            .arg(slot));
        QCOMPARE(r.exitCode, 1);
    }
};

// Provides a main with a QCoreApplication, which the processes, timers and sockets need, but
// without a graphical one, so the tests run where there is no display.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
