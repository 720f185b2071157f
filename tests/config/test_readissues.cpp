// The values of a configuration file that the load cannot take as they are written: each is
// told with its line, its section and key, and what the tool made of it; a sound file, as the
// tool and the Windows tool write it, has none.
#include "config/ConfigFile.h"
#include "config/ConfigReadIssues.h"

#include "TestFiles.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

using namespace qn520;

namespace {

// The fixed en_US notation lets kSound's "8:00:00 PM" be read, and "8:00 PM" be expected word for
// word, whatever the locale of the machine that runs the test.
TimeNotation Notation() {
    return TimeNotation::FromLocale(QLocale(QStringLiteral("en_US")));
}

// A sound file; each row changes some of its lines. Line numbers: the comment after each.
const QString kSound = QStringLiteral("[General]\r\n"              // 1
                                      "Station=7\r\n"              // 2
                                      "Fault=5\r\n"                // 3
                                      "Momentary=10\r\n"           // 4
                                      "Level 1=1234\r\n"           // 5
                                      "Level 2=\r\n"               // 6
                                      "Arm Time=8:00:00 PM\r\n"    // 7
                                      "Disarm Time=6:00:00 AM\r\n" // 8
                                      "[Zones]\r\n"                // 9
                                      "Hall=010\r\n"               // 10
                                      "Gate=020\r\n"               // 11
                                      "[Device 5]\r\n"             // 12
                                      "Index=5\r\n"                // 13
                                      "Device ID=55\r\n"           // 14
                                      "Device Output=1\r\n"        // 15
                                      "Device Type=9\r\n"          // 16
                                      "Dome ID=1\r\n"              // 17
                                      "Zone Data=3\r\n"            // 18
                                      "Capcode=1234567\r\n"        // 19
                                      "Text=Door\r\n");            // 20

QString Changed(const QString& line, const QString& to) {
    QString text = kSound;
    if (!line.isEmpty()) {
        // The line end is part of the search, so a line that merely starts with the wanted text
        // does not match.
        const qsizetype at = text.indexOf(line + QStringLiteral("\r\n"));
        // A row that names a line kSound does not hold stops the program here; the negative
        // position must not reach replace().
        if (at < 0)
            qFatal("no such line: %s", qPrintable(line));
        text.replace(at, line.size(), to);
    }
    return text;
}

// Parses the text from memory, without a file on disk. toLatin1() cannot carry characters outside
// Latin-1, so rows with an emoji, Chinese or the euro sign have to ask for UTF-16.
std::vector<ReadIssue> IssuesOf(const QString& text, bool utf16) {
    const QByteArray bytes = utf16 ? Utf16(text) : QByteArray(text.toLatin1());
    return ConfigReadIssues(IniFile::FromBytes(bytes), Notation());
}

// Keeps the order of the issues, so comparing the result also checks that they come in file order.
QStringList Texts(const std::vector<ReadIssue>& issues) {
    QStringList texts;
    for (const ReadIssue& issue : issues)
        texts << issue.Text();
    return texts;
}

// The common end of the messages for a device ID that is taken as 0, the value that leaves a slot
// free.
const QString kFree = QStringLiteral("so the slot stays free: nothing of this section is shown or "
                                     "sent");
// Tells only how the value is written. It goes with values that are still understood (0x1F gives
// 31) as well as with those that are not (abc gives 0), so each row states the value taken
// separately.
const QString kNotPlain = QStringLiteral("it is not a plain decimal number");

} // namespace

// The messages are compared as whole texts, so a change of wording, line number or order in the
// reported issues has to be made here too. Most cases are rows over one sound file; the other
// tests go through a load from disk or check how several issues are joined.
class TestReadIssues : public QObject {
    Q_OBJECT
private slots:
    // Each row lists every message its change should raise, so an additional message fails the row
    // just as a missing one does.
    void issues_data() {
        QTest::addColumn<QString>("line"); // the line of the sound file to change; empty: none
        QTest::addColumn<QString>("to");   // what it becomes (several lines, or none)
        QTest::addColumn<bool>("utf16");
        QTest::addColumn<QStringList>("expected");
        // The values are streamed in the order of the columns above, not in that of the
        // parameters; utf16 comes last here only so that most rows can leave it out.
        auto row = [](const char* name, const QString& line, const QString& to,
                      const QStringList& expected, bool utf16 = false) {
            QTest::newRow(name) << line << to << utf16 << expected;
        };
        row("sound", {}, {}, {});
        row("sound, UTF-16", {}, {}, {}, true);
        // The profile rules are kept: blanks and one pair of quotation marks come off, a
        // minus sign is how a negative device ID is written, leading zeros change nothing.
        row("blanks and quotes around", "Device ID=55", "Device ID = \"55\" ", {});
        row("negative device ID", "Device ID=55", "Device ID=-5", {});
        row("leading zeros", "Device Type=9", "Device Type=0009", {});
        row("an unknown section", "Text=Door", "Text=Door\r\n[Notes]\r\nWho=me", {});
        // A 24-hour time is taken under the en_US notation too. Its seconds are 00, so nothing is
        // lost on a page without seconds.
        row("seconds 00 in 24 hours", "Arm Time=8:00:00 PM", "Arm Time=20:00:00", {});

        const QString id =
            QStringLiteral("line 14, [Device 5] Device ID \"%1\": %2; taken as 0, ") + kFree;
        row("device ID 1e3", "Device ID=55", "Device ID=1e3", {id.arg("1e3", kNotPlain)});
        row("device ID 5.0", "Device ID=55", "Device ID=5.0", {id.arg("5.0", kNotPlain)});
        row("device ID abc", "Device ID=55", "Device ID=abc", {id.arg("abc", kNotPlain)});
        row("device ID empty", "Device ID=55", "Device ID=", {id.arg("", "it is empty")});
        row("device ID 99999999999", "Device ID=55", "Device ID=99999999999",
            {id.arg("99999999999", "it is larger than a file holds (2147483647)")});
        // One more than the limit, the closest value that is refused. It becomes 0; it is neither
        // wrapped to a negative ID nor held at the limit.
        row("device ID 2147483648", "Device ID=55", "Device ID=2147483648",
            {id.arg("2147483648", "it is larger than a file holds (2147483647)")});
        // 0x1F is 1 * 16 + 15 = 31. That is not 0, so the message ends without kFree.
        row("device ID hexadecimal", "Device ID=55", "Device ID=0x1F",
            {"line 14, [Device 5] Device ID \"0x1F\": " + kNotPlain + "; taken as 31"});
        row("device ID plus sign", "Device ID=55", "Device ID=+55",
            {"line 14, [Device 5] Device ID \"+55\": " + kNotPlain + "; taken as 55"});
        row("no device ID", "Device ID=55", "",
            {"line 12, [Device 5]: it has no Device ID; slot 5 "
             "stays free: nothing of this section is shown "
             "or sent"});

        row("output with a sign", "Device Output=1", "Device Output=+1",
            {"line 15, [Device 5] Device Output \"+1\": " + kNotPlain + "; taken as 1"});
        // A blank inside makes the whole value 0, whereas the Dome ID "1e2" below keeps its
        // leading 1.
        row("output blank inside", "Device Output=1", "Device Output=1 2",
            {"line 15, [Device 5] Device Output \"1 2\": " + kNotPlain + "; taken as 0"});
        // The dollar sign marks hexadecimal as 0x does: $10 is 16.
        row("type hexadecimal", "Device Type=9", "Device Type=$10",
            {"line 16, [Device 5] Device Type \"$10\": " + kNotPlain + "; taken as 16"});
        row("dome ID exponent", "Dome ID=1", "Dome ID=1e2",
            {"line 17, [Device 5] Dome ID \"1e2\": " + kNotPlain + "; taken as 1"});
        // These 21 digits are too many even for a 64-bit integer. The result is 0, not a number
        // made of the first digits.
        row("zone data long digits", "Zone Data=3", "Zone Data=123456789012345678901",
            {"line 18, [Device 5] Zone Data \"123456789012345678901\": the tool cannot hold it; "
             "taken as 0"});

        row("capcode of 8 digits", "Capcode=1234567", "Capcode=12345678",
            {"line 19, [Device 5] Capcode \"12345678\": it has 8 characters; a device's capcode "
             "holds 7; taken as \"1234567\""});
        row("text of 26 characters", "Text=Door", "Text=ABCDEFGHIJKLMNOPQRSTUVWXYZ",
            {"line 20, [Device 5] Text \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\": it has 26 characters; a "
             "device text holds 25; taken as \"ABCDEFGHIJKLMNOPQRSTUVWXY\""});
        // The longest text that fits, one character shorter than the row above, raises nothing.
        row("text of 25 characters", "Text=Door", "Text=ABCDEFGHIJKLMNOPQRSTUVWXY", {});
        // The emoji takes two UTF-16 units but is told as one character and replaced by a single
        // question mark.
        row("emoji text in UTF-16", "Text=Door", QString::fromUtf8("Text=Door \xF0\x9F\x9A\xAA"),
            {QString::fromUtf8("line 20, [Device 5] Text \"Door \xF0\x9F\x9A\xAA\": it holds "
                               "\"\xF0\x9F\x9A\xAA\", a character that Windows-1252, the "
                               "controller's code page, does not have; taken as \"Door ?\"")},
            true);
        // Unlike a device text, the name is listed unchanged, without question marks. The message
        // quotes only the first of the two characters that the code page lacks.
        row("Chinese zone lamp name", "Gate=020", QString::fromUtf8("\xE5\xA4\xA7\xE9\x97\xA8=020"),
            {QString::fromUtf8(
                "line 11, [Zones] \xE5\xA4\xA7\xE9\x97\xA8 \"020\": the name of zone "
                "lamp 2 holds \"\xE5\xA4\xA7\", a character that Windows-1252, the "
                "controller's code page, does not have; listed as "
                "\"\xE5\xA4\xA7\xE9\x97\xA8=020\"")},
            true);
        // Windows-1252 has both the u with diaeresis and the euro sign, so being outside ASCII is
        // no issue in itself.
        row("Western text in UTF-16", "Text=Door",
            QString::fromUtf8("Text=T\xC3\xBCr \xE2\x82\xAC"), {}, true);

        // Both places of %1 take the name as the second lamp writes it. That lamp keeps its own ID
        // 011, and the message warns of programs that look lamps up by name and would find 010.
        const QString twice = QStringLiteral(
            "line 11, [Zones] %1 \"011\": zone lamp 2 has the name of zone lamp 1 (line 10), and "
            "a file does not tell capitals from small letters: a program that reads it by names "
            "gives both the ID \"010\"; listed as \"%1=011\" with its own ID");
        row("zone lamp name twice", "Gate=020", "Hall=011", {twice.arg("Hall")});
        row("zone lamp name twice, capitals", "Gate=020", "HALL=011", {twice.arg("HALL")});
        row("unnamed zone lamps of one ID", "Gate=020", "=000\r\n=000", {});
        row("zone lamp ID abc", "Gate=020", "Gate=abc",
            {"line 11, [Zones] Gate \"abc\": the ID of zone lamp 2 is not decimal digits; listed "
             "as \"Gate=abc\""});
        // With nothing before the equals sign there is no key to show, so the value follows the
        // section directly.
        row("unnamed zone lamp of a letter", "Gate=020", "=x",
            {"line 11, [Zones] \"x\": the ID of zone lamp 2 is not decimal digits; listed as "
             "\"=x\""});
        // A minus sign is refused in a lamp ID, though a device ID may have one.
        row("zone lamp ID with a sign", "Gate=020", "Gate=-20",
            {"line 11, [Zones] Gate \"-20\": the ID of zone lamp 2 is not decimal digits; listed "
             "as \"Gate=-20\""});

        row("no Index", "Index=5", "",
            {"line 12, [Device 5]: it has no Index, which names the "
             "device's slot; nothing of this section is read"});
        // 301 is the first number past the last slot.
        row("Index out of range", "Index=5", "Index=301",
            {"line 13, [Device 5] Index \"301\": it names no slot from 0 to 300; nothing of this "
             "section is read"});
        row("Index not a number", "Index=5", "Index=five",
            {"line 13, [Device 5] Index \"five\": it names no slot from 0 to 300; nothing of "
             "this section is read"});
        // The value is understood as a valid slot, so the section is still read and only the way
        // it is written is told.
        row("Index in hexadecimal", "Index=5", "Index=0x5",
            {"line 13, [Device 5] Index \"0x5\": " + kNotPlain + "; taken as slot 5"});
        row("slot given twice", "Text=Door", "Text=Door\r\n[Device 6]\r\nIndex=5\r\nDevice ID=66",
            {"line 12, [Device 5]: slot 5 is given again by [Device 6] on line 21, which the "
             "load keeps; nothing of this section is read"});
        // Of two sections with one name the first wins, the reverse of a slot given twice. Names
        // match regardless of capitals, and the second section's Index=6 is not acted on.
        row("section twice", "Text=Door", "Text=Door\r\n[device 5]\r\nIndex=6\r\nDevice ID=66",
            {"line 21, [device 5]: a section of this name stands on line 12, and only that one "
             "is read; nothing of this section is read"});
        row("key twice", "Text=Door", "Text=Door\r\ndevice id=66",
            {"line 21, [Device 5] device id \"66\": the key stands twice in its section, and only "
             "the first, on line 14, is read; not read"});

        // A number outside its range is shown as the nearest end of it: 99 becomes 18, 1 becomes 2
        // and 0 becomes 1 in the rows below.
        const QString range = QStringLiteral("the General page's range is %1");
        row("Fault 99", "Fault=5", "Fault=99",
            {"line 3, [General] Fault \"99\": " + range.arg("0 to 18") + "; the page shows 18"});
        row("Momentary 1", "Momentary=10", "Momentary=1",
            {"line 4, [General] Momentary \"1\": " + range.arg("2 to 99") + "; the page shows 2"});
        row("Station 0", "Station=7", "Station=0",
            {"line 2, [General] Station \"0\": " + range.arg("1 to 15") + "; the page shows 1"});
        row("Station in hexadecimal", "Station=7", "Station=0x7",
            {"line 2, [General] Station \"0x7\": " + kNotPlain + "; the page shows 7"});
        // The change removes kSound's own arm time, so the 8:00 PM shown is the default, which
        // happens to be the same.
        row("arm hour 25", "Arm Time=8:00:00 PM", "Arm Time=25:00:00",
            {"line 7, [General] Arm Time \"25:00:00\": it is no time of day; the page shows "
             "8:00 PM"});
        // The seconds are dropped, not rounded: 6:30:59 does not become 6:31.
        row("disarm time with seconds", "Disarm Time=6:00:00 AM", "Disarm Time=6:30:59 AM",
            {"line 8, [General] Disarm Time \"6:30:59 AM\": the page holds no seconds; the page "
             "shows 6:30 AM"});
        row("Level 1 of 8 digits", "Level 1=1234", "Level 1=12345678",
            {"line 5, [General] Level 1 \"12345678\": it has 8 characters; a capcode holds 7; "
             "the page shows \"1234567\""});
        // The first key counts even when its value is out of range; the valid 3 on the next line
        // does not take its place.
        row("several, in file order", "Fault=5", "Fault=99\r\nFault=3",
            {"line 3, [General] Fault \"99\": " + range.arg("0 to 18") + "; the page shows 18",
             "line 4, [General] Fault \"3\": the key stands twice in its section, and only the "
             "first, on line 3, is read; not read"});
    }
    void issues() {
        QFETCH(QString, line);
        QFETCH(QString, to);
        QFETCH(bool, utf16);
        QFETCH(QStringList, expected);
        const QStringList texts = Texts(IssuesOf(Changed(line, to), utf16));
        // QCOMPARE shows only the first difference between two lists, so the complete list is
        // printed as well.
        if (texts != expected)
            qWarning().noquote() << texts.join(u'\n');
        QCOMPARE(texts, expected);
    }

    // The load reads each zone lamp's own ID: no lamp takes another's, and the list shows
    // both as the file holds them.
    void zoneLampsOfOneNameKeepTheirIds() {
        QTemporaryDir dir;
        const QString path = dir.filePath("twice.ini");
        WriteBytes(path, Changed("Gate=020", "HALL=011\r\nHall=012").toLatin1());
        SiteSettings settings;
        ZoneLampList zones;
        DeviceTable table;
        std::vector<ReadIssue> issues;
        // The load succeeds although it reports issues: they are told beside the result and are
        // not a failure.
        QVERIFY(LoadConfiguration(path, settings, zones, table, Notation(), &issues).ok());
        QCOMPARE(zones.entries(), (QStringList{"Hall=010", "HALL=011", "Hall=012"}));
        // One issue for each repeated name; the first Hall raises none.
        QCOMPARE(int(issues.size()), 2);
        QCOMPARE(issues[0].line, 11);
        QCOMPARE(issues[1].line, 12);
        QCOMPARE(issues[1].key, QStringLiteral("Hall"));
    }

    // A file the tool saves reads back with no issue, whatever the configuration held.
    void savedFileHasNone() {
        QTemporaryDir dir;
        const QString path = dir.filePath("saved.ini");
        SiteSettings settings;
        settings.faultHours = 18;
        settings.level1Capcode = QStringLiteral("7654321");
        ZoneLampList zones = ZoneLampList::Defaults();
        DeviceTable table;
        // Slots 0 and 300 are the two ends of the table, and the negative ID has to come back
        // without an issue.
        table[0].deviceId = -7;
        table[300].deviceId = 16777215;
        table[300].zoneMask = 0xFF;
        // The text holds 8-bit code page bytes, E9 being e with acute accent. Each hex escape ends
        // at the "t" or the blank after it; a following digit or a letter from a to f would be
        // taken into the escape.
        StoreField(table[300].text, QByteArray("Pendant \xE9t\xE9 25 chars.."));
        QVERIFY(SaveConfiguration(path, settings, zones, table, Notation()).ok());
        ZoneLampList readZones;
        DeviceTable read;
        // The list starts with one entry, so it can be empty afterwards only if the load clears
        // what it was given.
        std::vector<ReadIssue> issues{ReadIssue{}};
        QVERIFY(LoadConfiguration(path, settings, readZones, read, Notation(), &issues).ok());
        QVERIFY2(issues.empty(), qPrintable(ReadIssuesText(issues)));
        // Shows that the last slot was really read, as an empty issue list alone would not.
        QCOMPARE(read[300].deviceId, 16777215);
    }

    void text() {
        // Five equal issues: with a limit of 2, two are written out and 5 - 2 = 3 are left for the
        // closing line.
        std::vector<ReadIssue> issues(5, ReadIssue{3, "General", "Fault", "99", "odd", "18"});
        QCOMPARE(ReadIssuesText(issues, 2), QStringLiteral("line 3, [General] Fault \"99\": odd; "
                                                           "18\nline 3, [General] Fault \"99\": "
                                                           "odd; 18\n... and 3 more"));
        // Without a limit argument the text has four breaks, those between five lines, so none
        // follows the last line.
        QCOMPARE(ReadIssuesText(issues).count(u'\n'), 4);
    }
};

QTEST_MAIN(TestReadIssues)
#include "test_readissues.moc"
