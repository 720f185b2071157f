/*
 * Checks the spreadsheet form of the device table from both sides: what ExportDeviceCsv and
 * CheckedDeviceCsv write, and what ImportDeviceCsv takes back or refuses. The central rule is the
 * round trip: a table that was exported comes back equal, and a configuration file rewritten from
 * it keeps its bytes. Zone lamps travel as names, so the export and the import must be given the
 * same zone lamp list. The other tests feed the import the bytes a spreadsheet may save, or faulty
 * ones, and compare problems by position and wording, so a changed message has to be changed here
 * too.
 */
#include "TestSlots.h"
#include "config/ConfigFile.h"
#include "config/DeviceCsv.h"
#include "model/CodePage.h"
#include "model/Configuration.h"

#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <functional>

using namespace qn520;

namespace {

// The columns in the order files were exported in before Text came next to Device ID. A file
// is read by the names in its header, so such a file imports as it always has.
const QString kHeader = QStringLiteral("Slot,Device ID,Type,Active,Egress,Priority,Dome ID,"
                                       "Dome Light,Outputs,Zone Lamps,Pager Capcode,Text");

// The overview's columns, in their order.
const QString kColumns = QStringLiteral("Slot,Device ID,Text,Type,Active,Egress,Priority,Dome ID,"
                                        "Dome Light,Outputs,Zone Lamps,Pager Capcode");

// The export's header: the overview's columns and the bits no named column carries.
const QString kExportHeader = kColumns + QStringLiteral(",Other Bits");

// Two zone lamps share a name and one has none, so names map back to bits only by their order.
ZoneLampList Zones() {
    // The labels that follow from this list are Lobby, Ward A=002, Ward A=003 and Zone lamp 4: a
    // shared name is replaced by the whole entry, and an entry without a name by its number. They
    // stand for bits 0 to 3 in this order.
    return ZoneLampList(QStringList{"Lobby=001", "Ward A=002", "Ward A=003", "=004"});
}

// The table a fresh window starts with, with these slots set.
DeviceTable Table(const std::map<int, DeviceSlot>& indexes) {
    DeviceTable table;
    // Has to come before the loop, as the given slots replace values of the fresh table. With an
    // empty map the result is the fresh table itself, which many tests pass as the current table.
    table.Initialise();
    for (const auto& [index, slot] : indexes)
        table[index] = slot;
    return table;
}

// A small site and its file as the export writes it.
DeviceTable SmallSite() {
    // Slot 5 has a value in every column and a text with a comma, quotation marks, a semicolon and
    // an accent, so each kind of quoting is needed. Slot 300 is the opposite: the highest slot and
    // the highest device ID, with the rest zero or empty.
    return Table({{5, MakeSlot(258, kTypeLatching | kFlagActive | kFlagEmergency | kFlagDomeEnabled,
                               kOutputSound | (kOutputRelay1 << 1), 12, 0b1001, "1234567",
                               QStringLiteral("Room 214, \"East\"; s\u00fcd"))},
                  {300, MakeSlot(16777215, kTypeMomentary, 0, 0, 0, "", "")}});
}
// SmallSite's rows under kHeader and an "Other Bits" column.
const QStringList kSmallSiteRows = {
    "5,258,Latching,yes,no,Emergency,12,yes,\"Sound, Relay 2\",Lobby;Zone lamp 4,1234567,"
    "\"Room 214, \"\"East\"\"; s\u00fcd\",",
    "300,16777215,Momentary,no,no,Normal,0,no,,,,,",
};
// The same rows as the export writes them.
const QStringList kSmallSiteExport = {
    "5,258,\"Room 214, \"\"East\"\"; s\u00fcd\",Latching,yes,no,Emergency,12,yes,"
    "\"Sound, Relay 2\",Lobby;Zone lamp 4,1234567,",
    "300,16777215,,Momentary,no,no,Normal,0,no,,,,",
};

// Each line gets the line end, the last one too, so a test that wants none there has to cut it
// off. A line break inside a given string is left as it is, which lets a test write a quoted field
// over several lines.
QByteArray Utf8Lines(const QStringList& lines, const char* end = "\r\n") {
    QByteArray out;
    for (const QString& line : lines)
        out += line.toUtf8() + end;
    return out;
}

// The UTF-8 byte order mark. The caller puts it in front of Utf8Lines(), so that a test can also
// leave it out.
QByteArray Bom() {
    return QByteArray("\xEF\xBB\xBF");
}

// A configuration as a file may hold it, drawn at random: zone lists of none to ten zone lamps
// with names alike, unnamed ones and separators in them; devices with any zone bits, bits no
// named column carries and texts that a spreadsheet quotes. With `junk`, some values are of
// those a file holds but a spreadsheet row does not take.
Configuration RandomConfiguration(QRandomGenerator& random, bool junk) {
    // The seed and the order of the draws fix the result. A draw added or moved here changes
    // everything after it, and the round number in a failure message then stands for another
    // configuration.
    Configuration c = Configuration::Blank();
    static const QStringList names = {
        "Lobby",     "LOBBY",       "Ward A",    "Ward A",      "",
        "Hall;East", "Back\\slash", "Caf\u00e9", "Zone lamp 3", "x=y"};
    QStringList entries;
    // bounded() excludes its upper end, so this gives 0 to 10 entries. With more than eight, bits
    // 8 and 9 have an entry in the list and must still travel as Other Bits.
    const int count = int(random.bounded(11));
    // Names and numbers are drawn with repeats, so two entries may share a name or be alike
    // altogether. The export then has to fall back on the whole entry or on the zone lamp's number
    // to keep them apart.
    for (int i = 0; i < count; ++i)
        entries << names[int(random.bounded(names.size()))] + u'=' +
                       QString::number(random.bounded(1000));
    c.zones = ZoneLampList(entries);
    static const QStringList texts = {"",
                                      "Room 214, \"East\"",
                                      "=SUM(A1)",
                                      "+1",
                                      "'apostrophe",
                                      "Tab\tinside",
                                      "semi;colon",
                                      "\"one quote",
                                      "K\u00fcche \u20ac",
                                      "1234567890123456789012345"};
    const int devices = int(random.bounded(12));
    for (int n = 0; n < devices; ++n) {
        // A slot can be drawn twice; the later device then replaces the earlier one, so fewer
        // slots than devices may be in use.
        const int slot = 1 + int(random.bounded(kLastSlot));
        // Type and output bits stay at 999 or below, the most that a device record carries. The
        // zone mask may have any of its 16 bits set, as bits without a usable name are exported
        // too.
        const std::uint16_t type = std::uint16_t(random.bounded(1000));
        const std::uint16_t outputs = std::uint16_t(random.bounded(1000));
        const std::uint16_t zones = std::uint16_t(random.bounded(0x10000));
        QString capcode = random.bounded(2) ? QString::number(random.bounded(10000000)) : QString();
        // 0xFFFFFF is excluded before 1 is added, so the ID runs from 1 to 16777215. With a dome
        // ID up to 255 and a capcode up to 9999999, every value is one the import accepts unless
        // the junk below replaces it.
        std::int32_t id = 1 + std::int32_t(random.bounded(0xFFFFFF));
        std::uint16_t dome = std::uint16_t(random.bounded(256));
        // Three draws of four spoil one value of the device; the fourth leaves it good. The
        // highest dome ID made here is 256 + 64999 = 65255, which still fits 16 bits, so it cannot
        // wrap round to a valid one.
        if (junk) {
            switch (random.bounded(4)) {
            case 0:
                id = -id;
                break;
            case 1:
                dome = std::uint16_t(256 + random.bounded(65000));
                break;
            case 2:
                capcode = QStringLiteral("12a");
                break;
            default:
                break;
            }
        }
        c.devices[slot] = MakeSlot(id, type, outputs, dome, zones, capcode,
                                   texts[int(random.bounded(texts.size()))]);
    }
    return c;
}

// A fixed locale keeps the result the same on every machine. The content is written and read back
// with the same notation, or the times in it might not be understood.
TimeNotation UsNotation() {
    return TimeNotation::FromLocale(QLocale(QStringLiteral("en_US")));
}

} // namespace

Q_DECLARE_METATYPE(DeviceTable)

class TestDeviceCsv : public QObject {
    Q_OBJECT
private slots:
    // The exact bytes: mark, CR LF, the header, used slots in order, quotes where needed.
    void exportWritesTheSpreadsheetForm() {
        QCOMPARE(ExportDeviceCsv(SmallSite(), Zones()),
                 Bom() + Utf8Lines(QStringList{kExportHeader} + kSmallSiteExport));
        // With no slot in use the mark and the header row remain, so the result is not the empty
        // file that the import refuses.
        QCOMPARE(ExportDeviceCsv(Table({}), Zones()), Bom() + Utf8Lines({kExportHeader}));
    }

    // Awkward values survive export, import and export unchanged, byte for byte.
    void roundTrip_data() {
        QTest::addColumn<DeviceTable>("table");
        const std::uint16_t allFlags =
            kTypeFollower | kFlagActive | kFlagEgress | kFlagEmergency | kFlagDomeEnabled;
        // Seven bits, for Sound and Relay 1 to Relay 6. The next bit, 0x80, belongs to no named
        // output and has its own row further down.
        const std::uint16_t allOutputs = 0x7F;
        QTest::newRow("small site") << SmallSite();
        // The dome ID 255 is the highest allowed, and 0x000F lights all four zone lamps of the
        // list. The capcode "0000001" must come back with its zeros, so it has to be handled as
        // text and not as a number.
        QTest::newRow("all flags on and off")
            << Table({{1, MakeSlot(1, allFlags, allOutputs, 255, 0x000F, "0000001", "x")},
                      {2, MakeSlot(2, kTypeMomentary, 0, 1, 0, "", "y")}});
        // The first text begins with a quotation mark but does not end with one, so it is not
        // refused as enclosed. The two blanks in a row must not be merged, and the last text has
        // exactly the 25 characters a device holds.
        QTest::newRow("quotes, commas, semicolons, accents") << Table(
            {{10, MakeSlot(70000, kTypeFollower, kOutputSound, 3, 0b0100, "",
                           QStringLiteral("\"Quoted\" , ; \u00e9\u00e8\u00f1\u00df\u20ac"))},
             {11, MakeSlot(70001, kTypeFollower, 0, 3, 0, "42", QStringLiteral(";;,,\"\""))},
             {12, MakeSlot(70002, kTypeFollower, 0, 3, 0, "",
                           QStringLiteral("in  between  "
                                          "blanks"))},
             {13, MakeSlot(70003, kTypeFollower, 0, 3, 0, "",
                           QStringLiteral("1234567890123456789012345"))}});
        // A text that begins like a formula is exported behind an apostrophe, which the import
        // takes off again. Texts that have an apostrophe of their own are the hard case:
        // "'=already quoted" must not come back as "=already quoted", and "'plain apostrophe" must
        // not lose its mark. The last text begins with one kind of mark and ends with the other,
        // so it does not count as enclosed.
        QTest::newRow("formulas and tabs inside texts")
            << Table({{20, MakeSlot(1, kTypeFollower, 0, 1, 0, "", "=cmd|' /C calc'!A0")},
                      {21, MakeSlot(2, kTypeFollower, 0, 1, 0, "", "+1")},
                      {22, MakeSlot(3, kTypeFollower, 0, 1, 0, "", "-2")},
                      {23, MakeSlot(4, kTypeFollower, 0, 1, 0, "", "@SUM(A1)")},
                      {24, MakeSlot(5, kTypeFollower, 0, 1, 0, "", "'=already quoted")},
                      {25, MakeSlot(6, kTypeFollower, 0, 1, 0, "", "''+twice")},
                      {26, MakeSlot(7, kTypeFollower, 0, 1, 0, "", "'plain apostrophe")},
                      {27, MakeSlot(8, kTypeFollower, 0, 1, 0, "", "Tab\tinside")},
                      {28, MakeSlot(9, kTypeFollower, 0, 1, 0, "", "a\tb")},
                      {29, MakeSlot(10, kTypeFollower, 0, 1, 0, "", "\"one end")},
                      {30, MakeSlot(11, kTypeFollower, 0, 1, 0, "", "\"two\" ends\'")}});
        // Up to what the three digits of a device record carry.
        QTest::newRow("bits no named column carries")
            << Table({{30, MakeSlot(1, kTypeFollower | kTypeMomentary | 0x80 | 0x200, 0x80 | 0x100,
                                    1, 0, "", "")},
                      {31, MakeSlot(2, 0x200, 0x380, 1, 0, "", "")},
                      {32, MakeSlot(3, 0x3E7, 0x3E7, 1, 0, "", "")}});
        // None of the three types is set, only the active flag. The row must come back without a
        // type rather than with a default one.
        QTest::newRow("no type bit, unnamed zone lamp")
            << Table({{7, MakeSlot(9, kFlagActive, 0, 0, 0b1000, "7", "")}});
        // The remainders keep the values in range: the dome ID starts again at 0 in slot 256, and
        // i % 16 sets only the four bits that Zones() has entries for. The highest ID, 300000, is
        // well below the limit.
        QTest::newRow("every slot used") << [] {
            DeviceTable t = Table({});
            for (int i = 1; i <= kLastSlot; ++i)
                t[i] = MakeSlot(i * 1000, kTypeLatching, kOutputSound, std::uint16_t(i % 256),
                                std::uint16_t(i % 16), QString::number(i),
                                QStringLiteral("Room %1").arg(i));
            return t;
        }();
    }
    void roundTrip() {
        QFETCH(DeviceTable, table);
        // The import starts from a fresh table, so a value the export left out cannot be filled in
        // from the original. The second export shows that the form itself is stable, not just the
        // table behind it.
        const QByteArray first = ExportDeviceCsv(table, Zones());
        const DeviceCsvImport imported = ImportDeviceCsv(first, Zones(), Table({}));
        QVERIFY2(imported.ok(), qPrintable(imported.ProblemsText()));
        QCOMPARE(*imported.table, table);
        QCOMPARE(ExportDeviceCsv(*imported.table, Zones()), first);
    }

    // What a spreadsheet may save back reads as the file that was exported.
    void spreadsheetVariants_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Each row of this table must read as SmallSite(), whatever its encoding, line ends,
        // separator or column order.
        const QByteArray exported =
            Bom() + Utf8Lines(QStringList{kExportHeader} + kSmallSiteExport);
        QTest::newRow("as exported") << exported;
        // These rows end with a separator, for the Other Bits that kHeader does not name. Each row
        // so has an empty thirteenth cell beyond the header's twelve, which the import must pass
        // over.
        QTest::newRow("as exported before Text moved")
            << Bom() + Utf8Lines(QStringList{kHeader} + kSmallSiteRows);
        QTest::newRow("LF") << Bom() + Utf8Lines(QStringList{kHeader} + kSmallSiteRows, "\n");
        QTest::newRow("CR") << Utf8Lines(QStringList{kHeader} + kSmallSiteRows, "\r");
        // chopped(2) takes off the last CR LF, so the final row ends with the file.
        QTest::newRow("no mark, no last line end")
            << Utf8Lines(QStringList{kHeader} + kSmallSiteRows).chopped(2);
        // Rows that are empty, or hold only blanks and separators, are skipped wherever they
        // stand, even before the header.
        QTest::newRow("empty rows") << Utf8Lines(QStringList{
            "", kHeader, "", kSmallSiteRows[0], ",,,,,,,,,,,", kSmallSiteRows[1], " , ", ""});
        QTest::newRow("every field quoted") << Utf8Lines(
            {"\"Slot\",\"Device ID\",\"Type\",\"Active\",\"Egress\",\"Priority\",\"Dome ID\","
             "\"Dome Light\",\"Outputs\",\"Zone Lamps\",\"Pager Capcode\",\"Text\"",
             "\"5\",\"258\",\"Latching\",\"yes\",\"no\",\"Emergency\",\"12\",\"yes\","
             "\"Sound, Relay 2\",\"Lobby;Zone lamp 4\",\"1234567\","
             "\"Room 214, \"\"East\"\"; s\u00fcd\"",
             "\"300\",\"16777215\",\"Momentary\",\"no\",\"no\",\"Normal\",\"0\",\"no\",\"\",\"\","
             "\"\",\"\""});
        // Columns are found by name, without regard to case or surrounding blanks, and the unknown
        // Notes and Installer are ignored. Blanks in the cells are dropped in the same way: " 5 "
        // is slot 5, and " zone LAMP 4 " is still bit 3.
        QTest::newRow("columns reordered, extra columns, other case, blanks") << Utf8Lines(
            {"Notes, TEXT ,slot,Zone lamps,Device ID,Type,Active,Egress,Priority,Dome ID,"
             "Dome Light,Outputs,Pager Capcode,Installer",
             "check,\"Room 214, \"\"East\"\"; s\u00fcd\", 5 ,lobby; zone LAMP 4 ,258 "
             ",latching,YES,No,"
             "emergency,12,Yes,\"sound,relay 2\",1234567,Ann",
             ",,300,,16777215,Momentary,no,no,Normal,0,no,,,"});
        // With the semicolon as separator the quoting turns round: the Zone Lamps cell needs
        // quotation marks because it holds semicolons, while "Sound, Relay 2" can do without them.
        QTest::newRow("semicolons")
            << Bom() + Utf8Lines({"Slot;Device ID;Type;Active;Egress;Priority;Dome ID;Dome "
                                  "Light;Outputs;Zone Lamps;"
                                  "Pager Capcode;Text",
                                  "5;258;Latching;yes;no;Emergency;12;yes;Sound, Relay "
                                  "2;\"Lobby;Zone lamp 4\";1234567;"
                                  "\"Room 214, \"\"East\"\"; s\u00fcd\"",
                                  "300;16777215;Momentary;no;no;Normal;0;no;;;;"});
        QString text = QString::fromUtf8(Utf8Lines(QStringList{kHeader} + kSmallSiteRows));
        QTest::newRow("Windows-1252") << ToAnsi(text);
        // The encoder writes the byte order mark by itself because of WriteBom. The conversion to
        // QByteArray runs it at once, while the encoder and the text still exist.
        auto utf16 = [](const QString& text) {
            QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
            return QByteArray(encoder(text));
        };
        QTest::newRow("UTF-16 with its mark") << utf16(text);
        // Tab-separated, as a spreadsheet's "Unicode text" writes it.
        text.replace(u',', u'\t')
            .replace(QStringLiteral("Sound\t Relay 2"), QStringLiteral("Sound, Relay 2"))
            .replace(QStringLiteral("214\t"), QStringLiteral("214,"));
        // The replacements above turned every comma into a tab, also those inside quoted fields,
        // and then put back the two that belong to cell contents. This changes text itself, so the
        // rows that need commas have to be added before it.
        QTest::newRow("tabs") << utf16(text);
    }
    void spreadsheetVariants() {
        QFETCH(QByteArray, bytes);
        const DeviceCsvImport imported = ImportDeviceCsv(bytes, Zones(), Table({}));
        QVERIFY2(imported.ok(), qPrintable(imported.ProblemsText()));
        QCOMPARE(*imported.table, SmallSite());
    }

    // Slots no row names are free with a new window's values; slot 0 stays as it was.
    void importReplacesTheWholeTable() {
        // Slot 0 and slot 7 are both in use before the import, and the file names neither. Slot 7
        // must come out free, while slot 0, which a file cannot name, is carried over from the
        // current table.
        DeviceTable current = Table({{0, MakeSlot(99, kTypeFollower, 0, 1, 0, "", "zero")},
                                     {7, MakeSlot(77, kTypeFollower, 0, 1, 0, "", "gone")}});
        const DeviceCsvImport imported =
            ImportDeviceCsv(Utf8Lines({kHeader, kSmallSiteRows[1]}), Zones(), current);
        QVERIFY(imported.ok());
        DeviceTable expected = Table({{300, SmallSite()[300]}});
        expected[0] = current[0];
        QCOMPARE(*imported.table, expected);
    }

    // A file's devices exported and imported into the same file leave the file as it was,
    // byte for byte; what the export cannot write so is refused, naming the slot, and nothing
    // is written. Over generated configurations, odd ones among them.
    void exportThenImportChangesNothing_data() {
        QTest::addColumn<bool>("junk");
        QTest::newRow("values a spreadsheet takes") << false;
        QTest::newRow("values only a file holds") << true;
    }
    void exportThenImportChangesNothing() {
        QFETCH(bool, junk);
        // Fixed seeds make each run draw the same configurations, so a failed round can be
        // repeated. The two data rows use different ones.
        QRandomGenerator random(junk ? 3120 : 520);
        // Stays 0 without junk, as a refusal then fails the test at once. With junk, about one
        // round in nine holds no spoiled device: 1/12 * (1 + 1/4 + 1/16 + ...) is about 1/9, or
        // some 44 of 400. That is why the bounds below are wide.
        int refused = 0;
        for (int round = 0; round < 400; ++round) {
            const Configuration made = RandomConfiguration(random, junk);
            const Result<QByteArray> saved =
                NewConfigurationContent(made.settings, made.zones, made.devices, UsNotation());
            QVERIFY2(saved.ok(), qPrintable(saved.message()));
            // The devices are exported as read from the file, not as they were made, because the
            // promise is about the file: reading may already change a value that the file does not
            // keep.
            IniFile file = IniFile::FromBytes(*saved);
            Configuration read = Configuration::Blank();
            ReadConfiguration(file, read.settings, read.zones, read.devices, UsNotation());
            const Result<QByteArray> csv = CheckedDeviceCsv(read.devices, read.zones);
            if (!csv) {
                QVERIFY2(junk, qPrintable(QString::number(round) + ": " + csv.message()));
                // The first line of the message is the general sentence and each problem follows
                // on its own line, so the line break before "Slot" shows that at least one slot is
                // named.
                QVERIFY2(csv.message().contains("\nSlot "), qPrintable(csv.message()));
                ++refused;
                continue;
            }
            const DeviceCsvImport imported = ImportDeviceCsv(*csv, read.zones, read.devices);
            QVERIFY2(imported.ok(),
                     qPrintable(QString::number(round) + ": " + imported.ProblemsText() + "\n" +
                                QString::fromUtf8(*csv)));
            // Writes only the devices into the IniFile parsed above, so its other sections come
            // from the first save. Equal bytes then show that the imported devices are written
            // just as before.
            WriteDeviceSections(file, *imported.table);
            QCOMPARE(file.ToBytes(), *saved);
        }
        // The junk is refused often, and not always: some rounds draw none.
        QVERIFY2(!junk || (refused > 100 && refused < 400), qPrintable(QString::number(refused)));
    }

    // Zone lamp bits that no zone lamp of the list names (a file with fewer zone lamps than a
    // device's zone mask names, or more than eight) go as "Other Bits", which the import takes
    // back; a name the list does not have is never written.
    void zoneBitsNoNameStandsFor_data() {
        QTest::addColumn<QStringList>("zones");
        QTest::addColumn<int>("zoneMask");
        QTest::addColumn<QString>("cells"); // Zone Lamps and Other Bits as exported
        // The mask 0b111 has bits 0 to 2 but the list has only two entries. Bits 0 and 1 become
        // Hall and Gate, and bit 2 is left as 0x4. The empty cell between them is the Pager
        // Capcode.
        QTest::newRow("fewer zone lamps than the mask names")
            << QStringList{"Hall=001", "Gate=002"} << 0b111 << "Hall;Gate,,Zone 0x4";
        QTest::newRow("no zone lamps") << QStringList{} << 0b101 << ",,Zone 0x5";
        // 0x381 has bits 0, 7, 8 and 9. Bits 0 and 7 are written as a and h. Bits 8 and 9 go as
        // 0x300 although the list has i and j for them, since a device lights only the first
        // eight.
        QTest::newRow("past the eighth")
            << QStringList{"a=1", "b=2", "c=3", "d=4", "e=5", "f=6", "g=7", "h=8", "i=9", "j=10"}
            << 0x381 << "a;h,,Zone 0x300";
    }
    void zoneBitsNoNameStandsFor() {
        QFETCH(QStringList, zones);
        QFETCH(int, zoneMask);
        QFETCH(QString, cells);
        const ZoneLampList list(zones);
        const DeviceTable table =
            Table({{4, MakeSlot(40, kTypeFollower, 0, 1, std::uint16_t(zoneMask), "", "Four")}});
        const Result<QByteArray> csv = CheckedDeviceCsv(table, list);
        QVERIFY2(csv.ok(), qPrintable(csv.message()));
        // The text in front of the cells is the end of Dome Light and an empty Outputs, so the
        // match cannot begin in another column.
        QVERIFY2(QString::fromUtf8(*csv).contains(",no,," + cells + "\r\n"),
                 qPrintable(QString::fromUtf8(*csv)));
        // A label of this form is meant for an entry of the list that has no name. Written for a
        // bit without an entry, the import would refuse it.
        QVERIFY(!QString::fromUtf8(*csv).contains("Zone lamp 3"));
        const DeviceCsvImport imported = ImportDeviceCsv(*csv, list, table);
        QVERIFY2(imported.ok(), qPrintable(imported.ProblemsText()));
        QCOMPARE(int((*imported.table)[4].zoneMask), zoneMask);
    }

    // An export that its import would not take back is refused, each slot named.
    void exportRefused() {
        // Slot 8 breaks two rules and slot 3 one. The message lists all three, by slot and then in
        // the order of the columns, so the user can mend them in one go.
        DeviceTable table = Table({{3, MakeSlot(-5, kTypeFollower, 0, 1, 0, "", "Minus")},
                                   {8, MakeSlot(80, kTypeFollower, 0, 300, 0, "12a", "Eight")}});
        const Result<QByteArray> csv = CheckedDeviceCsv(table, Zones());
        QVERIFY(!csv.ok());
        QCOMPARE(csv.code(), EINVAL);
        QCOMPARE(csv.message(),
                 QStringLiteral("Nothing was exported: an import of the spreadsheet file would "
                                "not give these devices back as they are; change them, then "
                                "export again.\n"
                                "Slot 3: the device ID \"-5\" is not a number from 1 to 16777215\n"
                                "Slot 8: the dome ID \"300\" is not a number from 0 to 255\n"
                                "Slot 8: the pager capcode \"12a\" is not up to 7 digits"));
    }

    // Each refused value: no table, one problem naming its line, its column and what is
    // wrong. The row stands on line 3, below a good row.
    void refused_data() {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("message");
        auto row = [](const char* name, const QString& row, int column, const QString& message) {
            QTest::newRow(name) << row << column << message;
        };
        // A good row with twelve cells in the order of kHeader. Each case spoils one cell of it,
        // so exactly one problem can come out; a thirteenth cell for Other Bits is added where a
        // case needs one.
        const QString ok = QStringLiteral("9,100,Follower,no,no,Normal,1,no,,,,");
        // The column counts from 1, as in the messages. The value goes in as it is, without
        // quoting, so a value with a comma, a quotation mark or a line break has to bring its own
        // quotation marks.
        auto with = [&ok](int column, const QString& value) {
            QStringList fields = ok.split(u',');
            fields[column - 1] = value;
            return fields.join(u',');
        };
        row("text of 26", with(12, QString(26, u'x')), 12,
            "the text has 26 characters; a device text holds at most 25");
        row("text beyond the code page", with(12, QStringLiteral("Exit \u2192 Hall")), 12,
            "the text holds \"\u2192\", a character that Windows-1252, the controller's code "
            "page, does not have");
        row("text with a NUL", with(12, QString(QChar(0))), 12,
            "the text holds a NUL character, which would end it");
        // A bit may come from one place only. If Other Bits could also set a type or an output,
        // the two cells might contradict each other, so such a cell is refused even where they
        // would agree.
        row("other bits a named column carries", ok + ",Type 0x4", 13,
            "\"Type 0x4\" holds bits that the named columns carry; give them there");
        row("other bits of an output", ok + ",Output 0x2", 13,
            "\"Output 0x2\" holds bits that the named columns carry; give them there");
        row("other bits not understood", ok + ",Type 80", 13,
            "\"Type 80\" is not \"Type 0x..\", \"Output 0x..\" or \"Zone 0x..\" with "
            "hexadecimal bits");
        // 0x9 is bit 0 and bit 3, Lobby and Zone lamp 4 in this list. The fourth entry has no name
        // of its own, yet its bit still counts as one that the Zone Lamps column carries.
        row("other bits of a named zone lamp", ok + ",Zone 0x9", 13,
            "\"Zone 0x9\" holds bits that the named columns carry; give them there");
        // What a configuration file would give back otherwise, so that a send would carry
        // another text than the table showed.
        const QString kept = QStringLiteral(", which a configuration file does not keep");
        row("text with a blank first", with(12, "\" Hall\""), 12,
            "the text begins or ends with a blank" + kept);
        row("text with a blank last", with(12, "\"Hall \""), 12,
            "the text begins or ends with a blank" + kept);
        row("text with a tab first", with(12, "\"\tHall\""), 12,
            "the text begins or ends with a tab" + kept);
        // The outer quotation marks belong to the file and each doubled pair inside stands for
        // one, so the text that is judged is "Hall" with its marks.
        row("text in quotation marks", with(12, "\"\"\"Hall\"\"\""), 12,
            "the text is enclosed in quotation marks" + kept);
        // The apostrophe does not stand before a formula here, so it is not taken off as the
        // export's mark but stays part of the text.
        row("text in apostrophes", with(12, "'Hall'"), 12,
            "the text is enclosed in quotation marks" + kept);
        row("text with a line feed", with(12, "\"Ha\nll\""), 12,
            "the text holds a line break" + kept);
        row("text with a carriage return", with(12, "\"Hall\r\""), 12,
            "the text holds a line break" + kept);
        row("capcode of 8 digits", with(11, "12345678"), 11,
            "the pager capcode \"12345678\" is not up to 7 digits");
        row("capcode with a letter", with(11, "12A"), 11,
            "the pager capcode \"12A\" is not up to 7 digits");
        row("unknown zone lamp", with(10, "Lobby;Lobby 2"), 10,
            "there is no zone lamp \"Lobby 2\"; the zone lamps are Lobby, Ward A=002, "
            "Ward A=003, Zone lamp 4");
        row("zone lamp the list does not have", with(10, "Lobby;Zone lamp 16"), 10,
            "there is no zone lamp \"Zone lamp 16\"; the zone lamps are Lobby, Ward A=002, "
            "Ward A=003, Zone lamp 4");
        // The row is a Follower, which adds 2 to 0x8000: 32768 + 2 = 32770. The limit of 999
        // applies to the sum of all columns that share the number, not to this cell alone.
        row("other bits past three digits", ok + ",Type 0x8000", 13,
            "\"Type 0x8000\" gives type and option bits of 32770; a device record carries at "
            "most 999, so a send would refuse the device");
        row("output bits past three digits", ok + ",Output 0x3F80", 13,
            "\"Output 0x3F80\" gives output bits of 16256; a device record carries at most 999, "
            "so a send would refuse the device");
        row("a shared name", with(10, "Ward A"), 10,
            "the zone lamp \"Ward A\" is ambiguous: zone lamps 2 and 3 both go by it. Give them "
            "names apart, export the file again and make the changes there");
        row("slot 0", with(1, "0"), 1, "the slot \"0\" is not a number from 1 to 300");
        row("slot 301", with(1, "301"), 1, "the slot \"301\" is not a number from 1 to 300");
        row("slot empty", with(1, ""), 1, "the slot \"\" is not a number from 1 to 300");
        row("slot given twice", with(1, "5"), 1, "slot 5 is given twice (first on line 2)");
        row("device ID too big", with(2, "16777216"), 2,
            "the device ID \"16777216\" is not a number from 1 to 16777215");
        row("device ID 0", with(2, "0"), 2,
            "the device ID \"0\" is not a number from 1 to 16777215");
        row("device ID negative", with(2, "-5"), 2,
            "the device ID \"-5\" is not a number from 1 to 16777215");
        row("device ID empty", with(2, ""), 2,
            "the device ID is empty; every device needs one from 1 to 16777215");
        row("type", with(3, "Latched"), 3,
            "the type \"Latched\" is none of Momentary, Follower and Latching");
        row("active", with(4, "y"), 4, "Active is \"y\"; it must be yes or no");
        row("egress empty", with(5, ""), 5, "Egress is \"\"; it must be yes or no");
        row("priority", with(6, "High"), 6,
            "the priority \"High\" is neither Normal nor Emergency");
        row("dome ID 256", with(7, "256"), 7, "the dome ID \"256\" is not a number from 0 to 255");
        row("dome light", with(8, "1"), 8, "Dome Light is \"1\"; it must be yes or no");
        row("output", with(9, "\"Sound, Relay 7\""), 9,
            "the output \"Relay 7\" is none of Sound and Relay 1 to Relay 6");
    }
    void refused() {
        QFETCH(QString, row);
        QFETCH(int, column);
        QFETCH(QString, message);
        const DeviceCsvImport imported = ImportDeviceCsv(
            Utf8Lines({kHeader + QStringLiteral(",Other Bits"), kSmallSiteRows[0], row}), Zones(),
            SmallSite());
        QVERIFY(!imported.ok());
        QCOMPARE(imported.problems, (std::vector<CsvProblem>{{3, column, message}}));
    }

    // A list of ten zone lamps, as a file may bring: a device lights only the first eight.
    void zoneLampsPastTheEighthRefused_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("zoneMask"); // -1: refused
        QTest::addColumn<QString>("message");
        // Z1 is bit 0 and Z8 bit 7, which makes 0x81. The eighth is the last one that may be
        // given.
        QTest::newRow("the eighth") << "Z1;Z8" << 0x81 << "";
        QTest::newRow("the ninth")
            << "Z1;Z9" << -1
            << "the zone lamp \"Z9\" is number 9 of the list; a controller holds eight zone "
               "lamps, so a device lights only the first eight";
        // A zone lamp can be given by its whole entry as well as by its name, and the limit holds
        // for both.
        QTest::newRow("the tenth by its entry")
            << "Z10=010" << -1 << "the zone lamp \"Z10=010\" is number 10";
        QTest::newRow("one without an entry")
            << "Zone lamp 11" << -1
            << "there is no zone lamp \"Zone lamp 11\"; the zone lamps are Z1, Z2, Z3, Z4, Z5, "
               "Z6, Z7, Z8";
    }
    void zoneLampsPastTheEighthRefused() {
        QFETCH(QString, cell);
        QFETCH(int, zoneMask);
        QFETCH(QString, message);
        QStringList entries;
        // Pads the number to three digits, so the entries run from Z1=001 to Z10=010. The tenth
        // case above relies on that form.
        for (int i = 1; i <= 10; ++i)
            entries << QStringLiteral("Z%1=%2").arg(i).arg(i, 3, 10, QChar(u'0'));
        const DeviceCsvImport imported = ImportDeviceCsv(
            Utf8Lines({kHeader, "9,100,Follower,no,no,Normal,1,no,," + cell + ",,"}),
            ZoneLampList(entries), Table({}));
        if (zoneMask >= 0) {
            QVERIFY2(imported.ok(), qPrintable(imported.ProblemsText()));
            QCOMPARE(int((*imported.table)[9].zoneMask), zoneMask);
            return;
        }
        QVERIFY(!imported.ok());
        QCOMPARE(imported.problems.size(), std::size_t(1));
        // Some rows give only the beginning of the message, so it is compared from the start and
        // not as a whole.
        QVERIFY2(imported.problems[0].message.startsWith(message),
                 qPrintable(imported.problems[0].message));
        QCOMPARE(imported.problems[0].column, 10);
    }

    // The header must name every column once, and quotation marks must pair.
    void refusedFiles_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        QTest::newRow("empty file")
            << QByteArray()
            << "Line 1: the file is empty; it must begin with a row of "
               "the column names (" +
                   QString(kColumns).replace(u',', QStringLiteral(", ")) + ")";
        // The first device row is taken for the header, and none of its cells names a column. All
        // twelve are then reported as one problem, in the export's order, instead of one for each.
        QTest::newRow("no header") << Utf8Lines(kSmallSiteRows)
                                   << "Line 1: the header row lacks the columns \"Slot\", "
                                      "\"Device ID\", \"Text\", \"Type\", \"Active\", "
                                      "\"Egress\", \"Priority\", \"Dome ID\", \"Dome Light\", "
                                      "\"Outputs\", \"Zone Lamps\", \"Pager Capcode\"; it must "
                                      "name all of " +
                                          QString(kColumns).replace(u',', QStringLiteral(", "));
        QTest::newRow("a column missing")
            << Utf8Lines({"", QString(kHeader).remove(QStringLiteral(",Text"))})
            << "Line 2: the header row lacks the column \"Text\"; it must name all of " +
                   QString(kColumns).replace(u',', QStringLiteral(", "));
        // The added "type" differs from "Type" only in case and so counts as the same column. The
        // message gives both places, 13 and 3.
        QTest::newRow("a column twice") << Utf8Lines({kHeader + QStringLiteral(",type")})
                                        << QStringLiteral("Line 1, column 13: the column \"Type\" "
                                                          "is given twice (also column 3)");
        QTest::newRow("a quote never closed")
            << Utf8Lines({kHeader, kSmallSiteRows[1], "5,\"258,Latching"})
            << QStringLiteral("Line 3: a quoted field is not closed: a quotation mark is missing");
        QTest::newRow("a stray quotation mark")
            << Utf8Lines({kHeader, "5,258,Latching,yes,no,Normal,1,no,,,,\"Room\n214\"",
                          "6,259,Latching,yes,no,Normal,1,no,,,,Room \"A\""})
            << QStringLiteral("Line 4: a quotation mark stands where it may not. A field that "
                              "holds a quotation mark, a separator or a line break must be "
                              "enclosed in quotation marks, and each quotation mark inside it "
                              "doubled");
    }
    void refusedFiles() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        const DeviceCsvImport imported = ImportDeviceCsv(bytes, Zones(), SmallSite());
        QVERIFY(!imported.ok());
        QCOMPARE(imported.ProblemsText(), problem);
    }

    // Every problem of a file is listed, in file order, with the line its row begins on even
    // when a quoted field spans lines.
    void everyProblemListed() {
        const QByteArray bytes = Utf8Lines({
            kHeader,
            "1,100,Follower,no,no,Normal,1,no,,,,\"a text\nover two lines\"",
            "",
            "2,0,Follower,maybe,no,Normal,1,no,,,,fine",
            "3,300,Follower,no,no,Normal,1,no,,,,fine",
            "3,301,Follower,no,no,Normal,1,no,,Nowhere,,fine",
        });
        const DeviceCsvImport imported = ImportDeviceCsv(bytes, Zones(), SmallSite());
        QVERIFY(!imported.ok());
        QCOMPARE(imported.ProblemsText(),
                 QStringLiteral(
                     "Line 2, column 12: the text holds a line break, which a configuration "
                     "file does not keep\n"
                     "Line 5, column 2: the device ID \"0\" is not a number from 1 to 16777215\n"
                     "Line 5, column 4: Active is \"maybe\"; it must be yes or no\n"
                     "Line 7, column 1: slot 3 is given twice (first on line 6)\n"
                     "Line 7, column 10: there is no zone lamp \"Nowhere\"; the zone lamps are "
                     "Lobby, Ward A=002, Ward A=003, Zone lamp 4"));
        // With a limit, the first problems are shown and the rest counted: five in all, two shown,
        // three more.
        QCOMPARE(imported.ProblemsText(2),
                 imported.ProblemsText().section(u'\n', 0, 1) + QStringLiteral("\n... and 3 more"));
    }

    // A zone lamp name with the separator or the escape in it, one that looks like a formula,
    // and zone lamps whose entries are alike: each comes back to its own bit.
    void zoneNamesRoundTrip_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("cell"); // the Zone Lamps cell of the exported row
        // Names are joined with semicolons, so one inside a name is written with a backslash
        // before it, or the import would see Ward and A as two zone lamps.
        QTest::newRow("separator in a name")
            << QStringList{"Ward;A=101", "Ward=102"} << "Ward\\;A;Ward";
        // The backslash is doubled for the same reason. The second name, a letter A with a
        // backslash and a semicolon, becomes three backslashes and a semicolon: two for the first
        // sign, one for the second.
        QTest::newRow("escape in a name") << QStringList{"A\\B=1", "A\\;=2"} << "A\\\\B;A\\\\\\;";
        QTest::newRow("formula as a name") << QStringList{"+cmd=1", "x=2"} << "'+cmd;x";
        // Neither the name nor the whole entry tells the first two apart, so both are written by
        // their number in the list.
        QTest::newRow("entries alike") << QStringList{"Ward A=002", "Ward A=002", "Lobby=3"}
                                       << "Zone lamp 1;Zone lamp 2;Lobby";
    }
    void zoneNamesRoundTrip() {
        QFETCH(QStringList, entries);
        QFETCH(QString, cell);
        const ZoneLampList zones(entries);
        // Sets one bit for each entry: two entries give 0b11 and three give 0b111.
        const std::uint16_t mask = std::uint16_t((1u << entries.size()) - 1);
        // The first device has every zone lamp and the second only one. A row with all bits set
        // would come back equal even if two names were mixed up, so each bit is also tried alone.
        for (int bit = 0; bit < entries.size(); ++bit) {
            const DeviceTable table =
                Table({{1, MakeSlot(1, kTypeFollower, 0, 1, mask, "", "")},
                       {2, MakeSlot(2, kTypeFollower, 0, 1, std::uint16_t(1u << bit), "", "")}});
            const QByteArray exported = ExportDeviceCsv(table, zones);
            QVERIFY2(exported.contains("," + cell.toUtf8() + ",,\r\n"), exported.constData());
            const DeviceCsvImport imported = ImportDeviceCsv(exported, zones, table);
            QVERIFY2(imported.ok(), qPrintable(imported.ProblemsText()));
            QCOMPARE(*imported.table, table);
        }
    }

    // A cell a spreadsheet would run is written with a leading apostrophe.
    void formulasNeutralised() {
        // The text holds apostrophes but no separator or quotation mark, so the cell is written
        // without quoting and the added apostrophe is its first character.
        const QByteArray exported = ExportDeviceCsv(
            Table({{1, MakeSlot(1, kTypeFollower, 0, 1, 0, "", "=cmd|' /C calc'!A0")}}), Zones());
        QVERIFY2(exported.endsWith("\n1,1,'=cmd|' /C calc'!A0,Follower,no,no,Normal,1,no,,,,\r\n"),
                 exported.constData());
    }

    // A label that several zone lamps carry is refused, named, rather than taken for one.
    void ambiguousLabelRefused() {
        // The entries are equal, so even the whole entry fits both. Taking the first match would
        // light the wrong zone lamp without a word; "Zone lamp 1" or "Zone lamp 2" would tell them
        // apart.
        const ZoneLampList zones(QStringList{"Ward A=002", "Ward A=002"});
        const DeviceCsvImport imported =
            ImportDeviceCsv(Utf8Lines({kHeader, "1,100,Follower,no,no,Normal,1,no,,Ward A=002,,"}),
                            zones, Table({}));
        QCOMPARE(imported.ProblemsText(),
                 "Line 2, column 10: the zone lamp \"Ward A=002\" is ambiguous: zone lamps 1 and "
                 "2 both go by it. Give them names apart, export the file again and make the "
                 "changes there");
    }

    // A file far larger than a site needs is refused unread; the problems of a file of many
    // bad rows are kept up to a number and counted beyond it.
    void largeFiles() {
        QTemporaryDir dir;
        const QString path = dir.filePath("huge.csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One byte more than allowed is enough; its content does not matter, since the refusal
        // rests on the size. The size in the message is rounded up, so 1024 KB and one byte reads
        // as 1025 KB and not as the limit itself.
        QVERIFY(file.resize(kMaxDeviceCsvBytes + 1));
        file.close();
        const Result<QByteArray> read = ReadDeviceCsvFile(path);
        QCOMPARE(read.code(), EFBIG);
        QCOMPARE(read.message(), "Cannot read " + path +
                                     ": the file has 1025 KB; a spreadsheet file of devices has "
                                     "at most 1024 KB (300 devices take some 30 KB), so it is "
                                     "not one");
        QCOMPARE(ImportDeviceCsv(QByteArray(kMaxDeviceCsvBytes + 1, ' '), Zones(), Table({}))
                     .problems.size(),
                 std::size_t(1));

        QStringList lines{kHeader};
        // Every row uses slot 1 and the device ID 0: 1500 bad IDs and 1499 repeated slots make
        // 2999 problems, far more than are kept.
        for (int i = 0; i < 1500; ++i)
            lines << "1,0,Follower,no,no,Normal,1,no,,,,";
        const DeviceCsvImport imported = ImportDeviceCsv(Utf8Lines(lines), Zones(), Table({}));
        QCOMPARE(imported.problems.size(), kMaxCsvProblems);
        // Each row but the first gives its slot a second time, besides its device ID of 0.
        QCOMPARE(imported.problemsNotKept, 1500 * 2 - 1 - kMaxCsvProblems);
        // The count at the end covers the problems kept but not shown as well as those not kept:
        // 2999 less the 20 shown is 2979.
        QVERIFY(imported.ProblemsText(20).endsWith("\n... and 2979 more"));
    }
};

// The tests need only a QCoreApplication. The included moc output needs the complete class, so it
// stays at the end.
QTEST_GUILESS_MAIN(TestDeviceCsv)
#include "test_devicecsv.moc"
