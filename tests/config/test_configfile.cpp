/*
 * Checks how site settings, zone lamps and the device table are written to an INI file and read
 * back. Some tests stay in memory, turning the state into bytes or bytes into state through
 * IniFile. Others save and load real files in a temporary folder, where they also check encodings,
 * permissions and refusals. Expected files are spelled out byte for byte, so a change in key
 * order, number format or line ends shows up as a failure. The time notation is passed to each
 * save and load, which keeps the results independent of the locale of the machine running the
 * tests.
 */
#include "config/ConfigFile.h"

#include "model/CodePage.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace qn520;

namespace {

// The locale name picks how times are written: "en_US" gives 8:00:00 PM where "de_DE" gives
// 20:00:00.
TimeNotation Notation(const char* locale) {
    return TimeNotation::FromLocale(QLocale(QString::fromLatin1(locale)));
}

// The state a load starts from and the yardstick for slots that must stay untouched. Initialise
// leaves a slot with output 1, type 2, dome 0 and zone data 0, as the expected text in
// deviceSections shows. These differ from the values a load fills in for missing keys, so the two
// sets of defaults cannot be confused.
DeviceTable InitialTable() {
    DeviceTable table;
    table.Initialise();
    return table;
}

// Saves in memory: parses the existing bytes, writes the configuration over them and returns the
// resulting file. Empty existing bytes stand for a file that is not there yet, so what comes back
// is then purely what the save itself writes.
QByteArray Saved(const SiteSettings& settings, const ZoneLampList& zones, const DeviceTable& table,
                 const QByteArray& existing = {},
                 const TimeNotation& notation = Notation("en_US")) {
    IniFile file = IniFile::FromBytes(existing);
    WriteConfiguration(file, settings, zones, table, notation);
    return file.ToBytes();
}

// The section a save makes from default settings under US notation. Several tests build their
// expected files from it, so a changed default or a reordered key has to be changed here too.
const QByteArray kFreshGeneralUS("[General]\r\nStation=1\r\nFault=1\r\nMomentary=2\r\n"
                                 "Level 1=\r\nLevel 2=\r\n"
                                 "Arm Time=8:00:00 PM\r\nDisarm Time=6:00:00 AM\r\n");
// The section written for the default list: eight lamps named from Zone0 to Zone7, each with the
// ID 000.
const QByteArray kDefaultZones("[Zones]\r\nZone0=000\r\nZone1=000\r\nZone2=000\r\nZone3=000\r\n"
                               "Zone4=000\r\nZone5=000\r\nZone6=000\r\nZone7=000\r\n");

// A file as the Windows tool writes it: CR LF, US times, a Windows-1252 e acute.
const QByteArray kWindowsFile("[General]\r\nStation=3\r\nFault=12\r\nMomentary=45\r\n"
                              "Level 1=1234567\r\nLevel 2=7654321\r\n"
                              "Arm Time=8:30:00 PM\r\nDisarm Time=6:15:00 AM\r\n"
                              "[Zones]\r\nFront Door=101\r\nLobby=102\r\n"
                              "[Device 1]\r\nIndex=1\r\nDevice ID=66051\r\nDevice Output=3\r\n"
                              "Device Type=10\r\nDome ID=4\r\nZone Data=2\r\nCapcode=0012345\r\n"
                              "Text=Caf\xE9 Entr\xE9"
                              "e\r\n"
                              "[Device 300]\r\nIndex=300\r\nDevice ID=16777215\r\n"
                              "Device Output=1\r\nDevice Type=1\r\nDome ID=1\r\nZone Data=0\r\n"
                              "Capcode=\r\nText=JRX\r\n");

// Settings, zones and table that differ from the defaults everywhere the file reaches and
// where it does not.
struct Configuration {
    // Kept as three separate members because the save and load functions take them as separate
    // arguments.
    SiteSettings settings;
    ZoneLampList zones;
    DeviceTable table;
    // Compares all three members, so one check can prove that a refused load changed nothing.
    bool operator==(const Configuration&) const = default;
};

// Gives a load something to overwrite or to leave alone. The COM port and the current hour are not
// carried by the file and must survive a load. The station, the level 1 capcode and the "Gate"
// lamp must be replaced even when the file lacks them, and slot 12 must stay because no section
// names it.
Configuration Edited() {
    Configuration c;
    c.settings.comPort = 7;
    c.settings.station = 9;
    c.settings.stationText = "9";
    c.settings.currentHour = "3";
    c.settings.level1Capcode = "555";
    c.zones = ZoneLampList({"Gate=009"});
    c.table.Initialise();
    c.table[12].deviceId = 1234;
    StoreField(c.table[12].text, "Kept");
    return c;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. Test methods keep no state in the object, so each row builds its own
// table, settings and folder.
class TestConfigFile : public QObject {
    Q_OBJECT
private slots:
    void freshSave_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QByteArray>("arm");
        QTest::addColumn<QByteArray>("disarm");
        QTest::newRow("US") << QByteArray("en_US") << QByteArray("8:00:00 PM")
                            << QByteArray("6:00:00 AM");
        // The 24-hour form pads the hour, so the same 6 o'clock is "06:00:00" here and "6:00:00
        // AM" in the US row.
        QTest::newRow("German") << QByteArray("de_DE") << QByteArray("20:00:00")
                                << QByteArray("06:00:00");
    }
    // Right after start: "General" and the eight default zone lamps, no device section.
    void freshSave() {
        QFETCH(QByteArray, locale);
        QFETCH(QByteArray, arm);
        QFETCH(QByteArray, disarm);
        QTemporaryDir dir;
        const QString path = dir.filePath("QN520.ini");
        // The path does not exist yet, so the save has to create the file.
        const Result<> result = SaveConfiguration(path, SiteSettings{}, ZoneLampList::Defaults(),
                                                  InitialTable(), Notation(locale));
        QVERIFY2(result.ok(), qPrintable(result.message()));
        QCOMPARE(Bytes(path), "[General]\r\nStation=1\r\nFault=1\r\nMomentary=2\r\n"
                              "Level 1=\r\nLevel 2=\r\nArm Time=" +
                                  arm + "\r\nDisarm Time=" + disarm + "\r\n" + kDefaultZones);
    }

    // Only the ID decides whether a slot is saved: any value but 0 counts, also a negative one.
    // Sections come out in slot order, and slots 0 and 300 are the lowest and highest numbers a
    // load accepts.
    void deviceSections() {
        DeviceTable table = InitialTable();
        // This slot sets every field, which shows the key each one goes to. Slots 0 and 300 set
        // only the ID, so their sections show the values left by Initialise.
        DeviceSlot& s = table[5];
        s.deviceId = 66051;
        s.outputFlags = 65535;
        s.deviceFlags = 10;
        s.domeId = 7;
        s.zoneMask = 3;
        StoreField(s.capcode, "1234567");
        StoreField(s.text, "Caf\xE9");
        table[300].deviceId = -5;
        table[0].deviceId = 1;
        table[9].outputFlags = 99; // free: not saved whatever it holds
        StoreField(table[9].text, "free");

        QCOMPARE(Saved(SiteSettings{}, ZoneLampList::Defaults(), table),
                 kFreshGeneralUS + kDefaultZones +
                     "[Device 0]\r\nIndex=0\r\nDevice ID=1\r\nDevice Output=1\r\n"
                     "Device Type=2\r\nDome ID=0\r\nZone Data=0\r\nCapcode=\r\nText=\r\n"
                     "[Device 5]\r\nIndex=5\r\nDevice ID=66051\r\nDevice Output=65535\r\n"
                     "Device Type=10\r\nDome ID=7\r\nZone Data=3\r\nCapcode=1234567\r\n"
                     "Text=Caf\xE9\r\n"
                     "[Device 300]\r\nIndex=300\r\nDevice ID=-5\r\nDevice Output=1\r\n"
                     "Device Type=2\r\nDome ID=0\r\nZone Data=0\r\nCapcode=\r\nText=\r\n");
    }

    // Sections the save does not write stay; stale keys and freed slots go.
    void otherSectionsSurvive() {
        // "[Device 7]" goes because slot 7 is free. "[Device 0300]" and "[Device 301]" stay, since
        // a save never writes a leading zero or a number above 300 and so does not take them for
        // its own. "[general]" is matched whatever its case and comes back as "[General]" without
        // the key "Old".
        const QByteArray existing("; site notes\r\n[Extra]\r\nkey=1\r\n"
                                  "[Device 7]\r\nIndex=7\r\nDevice ID=9\r\n"
                                  "[Device 0300]\r\nIndex=300\r\nDevice ID=4\r\n"
                                  "[Device 301]\r\nIndex=301\r\n"
                                  "[general]\r\nStation=9\r\nOld=1\r\n"
                                  "[Zones]\r\nOldZone=5\r\n");
        DeviceTable table = InitialTable();
        table[3].deviceId = 8;
        // What is kept stays at the front in its old order, and the sections of the save follow
        // it: General, Zones, then the devices.
        QCOMPARE(Saved(SiteSettings{}, ZoneLampList::Defaults(), table, existing),
                 "; site notes\r\n[Extra]\r\nkey=1\r\n"
                 "[Device 0300]\r\nIndex=300\r\nDevice ID=4\r\n"
                 "[Device 301]\r\nIndex=301\r\n" +
                     kFreshGeneralUS + kDefaultZones +
                     "[Device 3]\r\nIndex=3\r\nDevice ID=8\r\nDevice Output=1\r\n"
                     "Device Type=2\r\nDome ID=0\r\nZone Data=0\r\nCapcode=\r\nText=\r\n");
    }

    // A file saved as new holds what a save into a new file holds, whatever stood there: other
    // sections, another encoding, stale device sections.
    void newFileReplacesTheOld_data() {
        QTest::addColumn<QByteArray>("existing");
        // An ordinary save would keep all of this, including "[Device 0007]" with its leading
        // zeros, so the row tells the two kinds of save apart.
        QTest::newRow("other sections") << QByteArray("; notes\r\n[Extra]\r\nkey=1\r\n"
                                                      "[Device 0007]\r\nIndex=7\r\n");
        // An ordinary save keeps the encoding it finds. Here the result must equal the fresh file,
        // which was never UTF-16.
        QTest::newRow("UTF-16") << Utf16("[Extra]\r\nkey=1\r\n");
        QTest::newRow("empty") << QByteArray();
    }
    void newFileReplacesTheOld() {
        QFETCH(QByteArray, existing);
        QTemporaryDir dir;
        const Configuration c = Edited();
        const QString fresh = dir.filePath("fresh.ini");
        // The reference is made by an ordinary save to a path that does not exist, so the test
        // needs no expected text of its own.
        QVERIFY(SaveConfiguration(fresh, c.settings, c.zones, c.table, Notation("en_US")));
        const QString path = dir.filePath("old.ini");
        WriteBytes(path, existing);
        const Result<> result =
            SaveNewConfiguration(path, c.settings, c.zones, c.table, Notation("en_US"));
        QVERIFY2(result, qPrintable(result.message()));
        QCOMPARE(Bytes(path), Bytes(fresh));
    }

    void zoneLamps_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<bool>("hasSection");
        // Each keeps its line, its place and its own ID, though a key read by its name would
        // give the first one's.
        QTest::newRow("names differing in case")
            << QStringList{"Lobby=001", "Hall=002", "LOBBY=003"}
            << QStringList{"Lobby=001", "Hall=002", "LOBBY=003"} << true;
        // Both lines must be read by position. A lookup of the key "A" would give 1 for each of
        // them.
        QTest::newRow("same name twice")
            << QStringList{"A=1", "A=2", "B=3"} << QStringList{"A=1", "A=2", "B=3"} << true;
        // Blank lamps at the end are dropped when their ID is zero in any form: "000", "0" or
        // nothing.
        QTest::newRow("blank unused ones at the end")
            << QStringList{"A=1", "=000", " =0", "="} << QStringList{"A=1"} << true;
        // A lamp's place in the list is its zone number, so blanks before a named lamp must be
        // written. Without them "B" would move from the fourth place to the second.
        QTest::newRow("blank ones in the middle")
            << QStringList{"A=1", "=000", "=000", "B=2"}
            << QStringList{"A=1", "=000", "=000", "B=2"} << true;
        // An ID other than zero is enough to keep a nameless lamp at the end.
        QTest::newRow("blank one at the end with an ID")
            << QStringList{"A=1", "=5"} << QStringList{"A=1", "=5"} << true;
        // Once the blanks are dropped nothing is left to write, so the section is left out
        // altogether.
        QTest::newRow("only blank unused ones")
            << QStringList{"=000", "=000"} << QStringList{} << false;
        // The first "=" separates name and ID. "Gate" therefore gains an empty ID, and "Door==" is
        // the name "Door" with the ID "=".
        QTest::newRow("entry without ID")
            << QStringList{"Gate", "Door=="} << QStringList{"Gate=", "Door=="} << true;
        // The eight default lamps are not a limit on the length of the list.
        QTest::newRow("more than eight")
            << QStringList{"a=1", "b=2", "c=3", "d=4", "e=5", "f=6", "g=7", "h=8", "i=9", "j=10"}
            << QStringList{"a=1", "b=2", "c=3", "d=4", "e=5", "f=6", "g=7", "h=8", "i=9", "j=10"}
            << true;
        QTest::newRow("empty list") << QStringList{} << QStringList{} << false;
    }
    // The zone lamps are saved as keys in list order and load back as the list.
    void zoneLamps() {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, saved);
        QFETCH(bool, hasSection);
        const IniFile file =
            IniFile::FromBytes(Saved(SiteSettings{}, ZoneLampList(entries), InitialTable()));
        // Asked of the parsed file, because the list alone cannot tell an empty section from a
        // missing one.
        QCOMPARE(file.SectionNames().contains(QStringLiteral("Zones")), hasSection);
        SiteSettings settings;
        // Starts from the defaults rather than an empty list: rows that expect no lamps then prove
        // that the load clears the old ones even when the file has no Zones section.
        ZoneLampList zones = ZoneLampList::Defaults();
        DeviceTable table = InitialTable();
        ReadConfiguration(file, settings, zones, table, Notation("en_US"));
        QCOMPARE(zones.entries(), saved);
    }

    void zoneOrderFollowsFile() {
        SiteSettings settings;
        ZoneLampList zones = ZoneLampList::Defaults();
        DeviceTable table = InitialTable();
        // The section name matches in any case, the line starting with a blank and ";" is a
        // comment, and blanks and quotes around a value are dropped. Zone2 stays first because the
        // order is that of the file, not of the names.
        ReadConfiguration(IniFile::FromBytes("[zones]\r\nZone2=7\r\n ; x=1\r\nZone0 = \"5\" \r\n"),
                          settings, zones, table, Notation("en_US"));
        QCOMPARE(zones.entries(), (QStringList{"Zone2=7", "Zone0=5"}));
    }

    // A section fills a slot when it has a readable Index from 0 to 300; its name does not matter
    // unless it is exactly "General". Missing or unreadable numbers become 0, except the dome,
    // which becomes 1.
    void loadDevice_data() {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<int>("slot"); // -1: no slot changes
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("output");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("dome");
        QTest::addColumn<int>("zone");
        QTest::addColumn<QByteArray>("capcode");
        QTest::addColumn<QByteArray>("text");

        QTest::newRow("only Index: defaults") << QByteArray("[Device 4]\r\nIndex=4\r\n") << 4 << 0
                                              << 0 << 0 << 1 << 0 << QByteArray() << QByteArray();
        // Numbers may be decimal or hexadecimal with "0x" or "$" in front: 0x1F is 31 here, and
        // the row with Index=$A fills slot 10.
        QTest::newRow("hex Device ID")
            << QByteArray("[Device 4]\r\nIndex=4\r\nDevice ID=0x1F\r\n") << 4 << 31 << 0 << 0 << 1
            << 0 << QByteArray() << QByteArray();
        QTest::newRow("negative Device ID")
            << QByteArray("[Device 4]\r\nIndex=4\r\nDevice ID=-66051\r\n") << 4 << -66051 << 0 << 0
            << 1 << 0 << QByteArray() << QByteArray();
        // The slot keeps the file's 32 bits: 65536 is not 0, nor 65537 1.
        QTest::newRow("32 bits kept whole")
            << QByteArray("[D]\r\nIndex=$A\r\nDevice Output=65537\r\nDevice Type=-1\r\n"
                          "Dome ID=$12345\r\nZone Data=65536\r\n")
            << 10 << 0 << 65537 << -1 << 0x12345 << 65536 << QByteArray() << QByteArray();
        // The whole value has to be an integer. "5x" is not read as 5 nor "1.0" as 1; the key
        // counts as missing.
        QTest::newRow("unreadable values take defaults")
            << QByteArray("[D]\r\nIndex=2\r\nDevice ID=5x\r\nDome ID=\r\nZone Data=1.0\r\n") << 2
            << 0 << 0 << 0 << 1 << 0 << QByteArray() << QByteArray();
        QTest::newRow("capcode cut to 7")
            << QByteArray("[D]\r\nIndex=6\r\nCapcode=123456789\r\n") << 6 << 0 << 0 << 0 << 1 << 0
            << QByteArray("1234567") << QByteArray();
        // The value has 30 characters, the alphabet and four digits. The 25 that are kept end at
        // "y".
        QTest::newRow("text cut to 25")
            << QByteArray("[D]\r\nIndex=6\r\nText=abcdefghijklmnopqrstuvwxyz0123\r\n") << 6 << 0
            << 0 << 0 << 1 << 0 << QByteArray() << QByteArray("abcdefghijklmnopqrstuvwxy");
        // Blanks around a bare value are dropped, whereas the quotes in the next row protect
        // theirs.
        QTest::newRow("padded text")
            << QByteArray("[D]\r\nIndex=6\r\nText=   Hello   \r\n") << 6 << 0 << 0 << 0 << 1 << 0
            << QByteArray() << QByteArray("Hello");
        QTest::newRow("quoted text") << QByteArray("[D]\r\nIndex=6\r\nText=\" Hi \"\r\n") << 6 << 0
                                     << 0 << 0 << 1 << 0 << QByteArray() << QByteArray(" Hi ");
        // The bytes reach the slot as they stand in the file, without a detour that could lose
        // characters above 127.
        QTest::newRow("Windows-1252 text")
            << QByteArray("[D]\r\nIndex=6\r\nText=Caf\xE9 \x80\r\n") << 6 << 0 << 0 << 0 << 1 << 0
            << QByteArray() << QByteArray("Caf\xE9 \x80");
        // The name is compared exactly when device sections are looked for, so "[general]" with an
        // Index counts as one. "[General]" with the same keys changes no slot, as the last row
        // shows.
        QTest::newRow("lower-case general with Index")
            << QByteArray("[general]\r\nIndex=3\r\nDevice ID=5\r\n") << 3 << 5 << 0 << 0 << 1 << 0
            << QByteArray() << QByteArray();
        QTest::newRow("Index 0") << QByteArray("[x]\r\nIndex=0\r\nDevice ID=5\r\n") << 0 << 5 << 0
                                 << 0 << 1 << 0 << QByteArray() << QByteArray();
        // One past the last slot. The section is passed over without an error and must not write
        // beyond the table.
        QTest::newRow("Index 301") << QByteArray("[Device 301]\r\nIndex=301\r\nDevice ID=5\r\n")
                                   << -1 << 0 << 0 << 0 << 0 << 0 << QByteArray() << QByteArray();
        QTest::newRow("Index -1") << QByteArray("[Device 1]\r\nIndex=-1\r\nDevice ID=5\r\n") << -1
                                  << 0 << 0 << 0 << 0 << 0 << QByteArray() << QByteArray();
        // The number in the section name is not a substitute for Index.
        QTest::newRow("no Index") << QByteArray("[Device 1]\r\nDevice ID=5\r\n") << -1 << 0 << 0
                                  << 0 << 0 << 0 << QByteArray() << QByteArray();
        QTest::newRow("Index not a number")
            << QByteArray("[Device 1]\r\nIndex=one\r\nDevice ID=5\r\n") << -1 << 0 << 0 << 0 << 0
            << 0 << QByteArray() << QByteArray();
        QTest::newRow("lower-case general without Index")
            << QByteArray("[general]\r\nDevice ID=5\r\n") << -1 << 0 << 0 << 0 << 0 << 0
            << QByteArray() << QByteArray();
        QTest::newRow("General itself is skipped")
            << QByteArray("[General]\r\nIndex=3\r\nDevice ID=5\r\n") << -1 << 0 << 0 << 0 << 0 << 0
            << QByteArray() << QByteArray();
    }
    void loadDevice() {
        QFETCH(QByteArray, section);
        QFETCH(int, slot);
        const DeviceTable before = InitialTable();
        DeviceTable table = before;
        SiteSettings settings;
        ZoneLampList zones;
        ReadConfiguration(IniFile::FromBytes(section), settings, zones, table, Notation("en_US"));
        // The remaining columns of such a row are only fillers; comparing the whole table shows
        // that no slot was written.
        if (slot < 0) {
            QCOMPARE(table, before);
            return;
        }
        // The other 300 slots are compared too, so a value landing in the wrong slot is caught.
        for (int i = 0; i < DeviceTable::size(); ++i)
            if (i != slot)
                QCOMPARE(table[i], before[i]);
        const DeviceSlot& s = table[slot];
        QTEST(s.deviceId, "id");
        // The casts give QTEST the type of the column, which is int; it takes the expected value
        // from the current row by the column's name.
        QTEST(int(s.outputFlags), "output");
        QTEST(int(s.deviceFlags), "type");
        QTEST(int(s.domeId), "dome");
        QTEST(int(s.zoneMask), "zone");
        // FieldValue stops at the NUL, so leftover bytes behind a shorter value do not affect this
        // comparison.
        QTEST(FieldValue(s.capcode), "capcode");
        QTEST(FieldValue(s.text), "text");
    }

    // Later sections win; bytes behind a shorter text stay; unnamed slots keep their values.
    void loadOverwritesNamedSlotsOnly() {
        // Slot 9 gets a text longer than those in the file, so the bytes that survive can be seen.
        // Slot 10 is in use but named by no section.
        DeviceTable table = InitialTable();
        StoreField(table[9].text, "ABCDEFG");
        table[10].deviceId = 77;
        DeviceTable expected = table;
        SiteSettings settings;
        ZoneLampList zones;
        ReadConfiguration(IniFile::FromBytes("[Device 9]\r\nIndex=9\r\nDevice ID=1\r\nText=XYZW\r\n"
                                             "[Other]\r\nIndex=9\r\nDevice ID=2\r\nText=AB\r\n"),
                          settings, zones, table, Notation("en_US"));
        // Storing writes the characters and one NUL, nothing more. "ABCDEFG" becomes X Y Z W NUL F
        // G after the first section, and "AB" with its NUL then covers X, Y and Z. What remains is
        // A B NUL W NUL F G.
        const char textBytes[] = {'A', 'B', '\0', 'W', '\0', 'F', 'G', '\0'};
        QCOMPARE(QByteArray(table[9].text.data(), 8), QByteArray(textBytes, 8));
        QCOMPARE(table[9].deviceId, 2);
        // Neither section has a Dome ID, so the slot takes the load's default of 1 instead of
        // keeping the 0 it had from Initialise.
        QCOMPARE(table[9].domeId, 1);
        // Slot 9 has been checked above and is copied over, which leaves the comparison to prove
        // that the rest of the table is unchanged.
        expected[9] = table[9];
        QCOMPARE(table, expected);
    }

    void loadGeneral_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<QByteArray>("general");
        QTest::addColumn<QList<int>>("numbers"); // station, fault, momentary
        QTest::addColumn<QList<int>>("arm");     // hour, minute, item
        QTest::addColumn<QList<int>>("disarm");
        QTest::addColumn<QString>("level1");

        const QList<int> defaultArm{8, 0, kItemPM}, defaultDisarm{6, 0, kItemAM};
        // This text begins with "[", so the test does not put "[General]" in front of it and the
        // file really lacks that section.
        QTest::newRow("all absent") << QByteArray("en_US") << QByteArray("[Other]\r\n")
                                    << QList<int>{1, 1, 2} << defaultArm << defaultDisarm << "";
        // Numbers beyond a limit are pulled to it rather than replaced by the default: station 99
        // becomes 15, fault 40 becomes 18 and momentary 500 becomes 99.
        QTest::newRow("above the ranges")
            << QByteArray("en_US") << QByteArray("Station=99\r\nFault=40\r\nMomentary=500\r\n")
            << QList<int>{15, 18, 99} << defaultArm << defaultDisarm << "";
        // The lower limits are 1, 0 and 2. A station of 0 becomes 1, a fault of -3 becomes 0, and
        // a momentary of $1, which is 1, becomes 2.
        QTest::newRow("below the ranges")
            << QByteArray("en_US") << QByteArray("Station=0\r\nFault=-3\r\nMomentary=$1\r\n")
            << QList<int>{1, 0, 2} << defaultArm << defaultDisarm << "";
        // Text that is no integer gives the default, not a limit. "1e3" is therefore 2 and not
        // 1000 cut to 99.
        QTest::newRow("not numbers")
            << QByteArray("en_US") << QByteArray("Station=x\r\nFault=\r\nMomentary=1e3\r\n")
            << QList<int>{1, 1, 2} << defaultArm << defaultDisarm << "";
        // Times are split into a 12-hour number and an AM or PM item. Half past midnight must
        // become 12:30 AM rather than hour 0, and noon is 12 PM.
        QTest::newRow("00:30 and 12:00")
            << QByteArray("en_US") << QByteArray("Arm Time=00:30\r\nDisarm Time=12:00\r\n")
            << QList<int>{1, 1, 2} << QList<int>{12, 30, kItemAM} << QList<int>{12, 0, kItemPM}
            << "";
        // Afternoon hours lose 12, so 13:05 is 1:05 PM. The 59 seconds are dropped, since the
        // settings hold only hour and minute.
        QTest::newRow("13:05 and 20:00:59")
            << QByteArray("de_DE") << QByteArray("Arm Time=13:05\r\nDisarm Time=20:00:59\r\n")
            << QList<int>{1, 1, 2} << QList<int>{1, 5, kItemPM} << QList<int>{8, 0, kItemPM} << "";
        // Hour 25 does not exist, so the disarm time takes its default. The arm time is read on
        // its own and keeps its 7:45.
        QTest::newRow("unreadable disarm")
            << QByteArray("en_US") << QByteArray("Arm Time=7:45 AM\r\nDisarm Time=25:00\r\n")
            << QList<int>{1, 1, 2} << QList<int>{7, 45, kItemAM} << defaultDisarm << "";
        // A file must load on a machine with another locale than the one it was saved under. The
        // lower-case "am" is accepted as well.
        QTest::newRow("US times under German settings")
            << QByteArray("de_DE")
            << QByteArray("Arm Time=8:00:00 PM\r\nDisarm Time=12:10:00 am\r\n")
            << QList<int>{1, 1, 2} << defaultArm << QList<int>{12, 10, kItemAM} << "";
        QTest::newRow("24-hour times under US settings")
            << QByteArray("en_US") << QByteArray("Arm Time=21:00:00\r\nDisarm Time=06:05:00\r\n")
            << QList<int>{1, 1, 2} << QList<int>{9, 0, kItemPM} << QList<int>{6, 5, kItemAM} << "";
        // The blanks and quotes are removed but all nine digits stay in the settings, unlike a
        // device's capcode, which is cut to seven when stored in its slot.
        QTest::newRow("levels as read, not cut")
            << QByteArray("en_US") << QByteArray("Level 1=  \"123456789\"  \r\nStation=0xF\r\n")
            << QList<int>{15, 1, 2} << defaultArm << defaultDisarm << "123456789";
    }
    void loadGeneral() {
        QFETCH(QByteArray, locale);
        QFETCH(QByteArray, general);
        QFETCH(QList<int>, numbers);
        QFETCH(QList<int>, arm);
        QFETCH(QList<int>, disarm);
        // Rows give only the keys, and the header is added here, unless a row brings sections of
        // its own.
        const QByteArray file = general.startsWith('[') ? general : "[General]\r\n" + general;

        // Starts from edited values, so a setting that the load forgets to reset shows up as a
        // leftover, such as station 9 or the capcode "555".
        Configuration c = Edited();
        const Configuration before = c;
        ReadConfiguration(IniFile::FromBytes(file), c.settings, c.zones, c.table, Notation(locale));
        QCOMPARE(
            (QList<int>{c.settings.station, c.settings.faultHours, c.settings.momentarySeconds}),
            numbers);
        // The text has to follow the number after it was limited: for Station=99 it must be "15",
        // not "99".
        QCOMPARE(c.settings.stationText, QString::number(c.settings.station));
        QCOMPARE((QList<int>{c.settings.armHour, c.settings.armMinute, c.settings.armItem}), arm);
        QCOMPARE(
            (QList<int>{c.settings.disarmHour, c.settings.disarmMinute, c.settings.disarmItem}),
            disarm);
        QTEST(c.settings.level1Capcode, "level1");
        // No row has a Level 2 key, and a missing one loads as empty.
        QCOMPARE(c.settings.level2Capcode, QString());
        // What the file does not carry stays.
        QCOMPARE(c.settings.comPort, before.settings.comPort);
        // Times in the file are those for arming and disarming. The current hour is not among
        // them.
        QCOMPARE(c.settings.currentHour, before.settings.currentHour);
        QCOMPARE(c.table, before.table);
        // The "Gate" lamp is gone because a load replaces the whole list, even when the file has
        // no Zones section. The device table is treated differently: slots not named keep their
        // values.
        QVERIFY(c.zones.isEmpty());
    }

    void windowsFile_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::newRow("US") << QByteArray("en_US");
        QTest::newRow("German") << QByteArray("de_DE");
    }
    // A file the Windows tool wrote loads whole, and a US save writes it back byte for byte.
    void windowsFile() {
        QFETCH(QByteArray, locale);
        QTemporaryDir dir;
        const QString path = dir.filePath("QN520.ini");
        WriteBytes(path, kWindowsFile);

        // The lamps start as the eight defaults, so the two from the file must replace them rather
        // than be added.
        SiteSettings settings;
        ZoneLampList zones = ZoneLampList::Defaults();
        DeviceTable table = InitialTable();
        const Result<> loaded = LoadConfiguration(path, settings, zones, table, Notation(locale));
        QVERIFY2(loaded.ok(), qPrintable(loaded.message()));

        QCOMPARE((QList<int>{settings.station, settings.faultHours, settings.momentarySeconds}),
                 (QList<int>{3, 12, 45}));
        QCOMPARE(settings.level1Capcode, QStringLiteral("1234567"));
        QCOMPARE(settings.level2Capcode, QStringLiteral("7654321"));
        // The file says "8:30:00 PM", and that must also be understood in the German row.
        QCOMPARE((QList<int>{settings.armHour, settings.armMinute, settings.armItem}),
                 (QList<int>{8, 30, kItemPM}));
        QCOMPARE((QList<int>{settings.disarmHour, settings.disarmMinute, settings.disarmItem}),
                 (QList<int>{6, 15, kItemAM}));
        QCOMPARE(zones.entries(), (QStringList{"Front Door=101", "Lobby=102"}));
        QCOMPARE(table[1].deviceId, 66051);
        QCOMPARE(table[1].outputFlags, 3);
        QCOMPARE(table[1].deviceFlags, 10);
        QCOMPARE(table[1].domeId, 4);
        QCOMPARE(table[1].zoneMask, 2);
        QCOMPARE(FieldValue(table[1].capcode), QByteArray("0012345"));
        // The literal is split before the last "e" because a hexadecimal escape takes every hex
        // digit that follows it. Written in one piece, \xE9e would be one escape, too large for a
        // byte.
        QCOMPARE(FieldValue(table[1].text), QByteArray("Caf\xE9 Entr\xE9"
                                                       "e"));
        // Shows that the stored bytes are Windows-1252: E9 becomes the Unicode letter U+00E9.
        QCOMPARE(FromAnsi(FieldValue(table[1].text)), QStringLiteral("Caf\u00E9 Entr\u00E9e"));
        QCOMPARE(table[300].deviceId, 16777215);
        QCOMPARE(FieldValue(table[300].text), QByteArray("JRX"));

        // Only the US notation can reproduce the file. A German save would write the arm time as
        // 20:30:00.
        if (locale == "en_US") {
            const Result<> saved =
                SaveConfiguration(path, settings, zones, table, Notation(locale));
            QVERIFY2(saved.ok(), qPrintable(saved.message()));
            QCOMPARE(Bytes(path), kWindowsFile);
        }
    }

    void utf16FileStaysUtf16() {
        QTemporaryDir dir;
        const QString path = dir.filePath("QN520.ini");
        // Omega is not in Windows-1252, so both the kept section and the new lamp name would be
        // damaged if the save fell back to single bytes.
        WriteBytes(path, Utf16(QStringLiteral("[Extra]\r\nk=\u03A9\r\n")));
        const Result<> saved =
            SaveConfiguration(path, SiteSettings{}, ZoneLampList({QStringLiteral("\u03A9=1")}),
                              InitialTable(), Notation("en_US"));
        QVERIFY2(saved.ok(), qPrintable(saved.message()));
        // The expected text is converted as a whole, so it starts with one byte-order mark and
        // each character takes two bytes, also in the sections just written.
        QCOMPARE(Bytes(path),
                 Utf16(QStringLiteral("[Extra]\r\nk=\u03A9\r\n") + FromAnsi(kFreshGeneralUS) +
                       QStringLiteral("[Zones]\r\n\u03A9=1\r\n")));

        SiteSettings settings;
        ZoneLampList zones;
        DeviceTable table = InitialTable();
        QVERIFY(LoadConfiguration(path, settings, zones, table, Notation("en_US")).ok());
        QCOMPARE(zones.entries(), QStringList{QStringLiteral("\u03A9=1")});
    }

    // Everything the file carries comes back after a save and a load.
    void roundTrip_data() {
        QTest::addColumn<QByteArray>("locale");
        QTest::newRow("US") << QByteArray("en_US");
        QTest::newRow("German") << QByteArray("de_DE");
        QTest::newRow("Korean") << QByteArray("ko_KR");
    }
    void roundTrip() {
        QFETCH(QByteArray, locale);
        Configuration saved;
        // These numbers lie on the limits of their ranges, so a limit that is off by one would
        // change them on the way back.
        saved.settings.station = 15;
        saved.settings.faultHours = 0;
        saved.settings.momentarySeconds = 99;
        // 12:59 AM and 12:01 PM are where converting between 12 and 24 hours goes wrong most
        // easily: they are 00:59 and 12:01.
        saved.settings.armHour = 12;
        saved.settings.armMinute = 59;
        saved.settings.armItem = kItemAM;
        saved.settings.disarmHour = 12;
        saved.settings.disarmMinute = 1;
        saved.settings.disarmItem = kItemPM;
        saved.settings.level1Capcode = QStringLiteral(" 12 ");
        // Quotes are removed only when they enclose the whole value. This one ends in "x", so its
        // quotes must come back.
        saved.settings.level2Capcode = QStringLiteral("\"7\"x");
        // Covers an empty ID and an ID that itself holds "=": "East=0=3" is the name "East" with
        // the ID "0=3".
        saved.zones = ZoneLampList({"North=001", "South=", "East=0=3", "West=004"});
        saved.table.Initialise();
        for (int i = 0; i < DeviceTable::size(); ++i) {
            DeviceSlot& s = saved.table[i];
            // Spreads the IDs over the positive range. The unsigned product wraps at 32 bits and
            // the shift clears the top bit: slot 0 gets 1327217880, and slot 1 gets 506952113.
            // Slot 42 is left free on purpose.
            s.deviceId = i == 42 ? 0 : std::int32_t(((i + 1) * 2654435761u) >> 1);
            // Reaches both ends of 16 bits: slot 255 gets 65535, and slot 300 gets 77100 - 65536 =
            // 11564.
            s.outputFlags = std::uint16_t(i * 257);
            s.deviceFlags = std::uint16_t(65535 - i);
            s.domeId = std::uint16_t(i * 31);
            // Each of the 16 bits is set alone in some slot.
            s.zoneMask = std::uint16_t(1u << (i % 16));
            // The largest, 300 * 7919 = 2375700, has just the seven digits a capcode can hold, so
            // nothing is cut and the comparison stays exact.
            StoreField(s.capcode, QByteArray::number(i * 7919));
            StoreField(s.text, "Device \xE9\x80 " + QByteArray::number(i) + " end");
        }

        QTemporaryDir dir;
        const QString path = dir.filePath("QN520.ini");
        const TimeNotation notation = Notation(locale);
        QVERIFY(SaveConfiguration(path, saved.settings, saved.zones, saved.table, notation).ok());
        // Default settings with an initialised table, as after a start, so everything that matches
        // below must have come from the file.
        Configuration loaded;
        loaded.table.Initialise();
        QVERIFY(
            LoadConfiguration(path, loaded.settings, loaded.zones, loaded.table, notation).ok());

        // The expected state is what was saved, corrected for the few things a file does not
        // return as they were.
        Configuration expected = saved;
        expected.settings.stationText = QStringLiteral("15");
        expected.settings.level1Capcode = QStringLiteral("12"); // blanks go on read
        expected.table[42] = loaded.table[42];                  // a free slot is not saved
        // Slot 42 held flags, a capcode and a text but no ID. None of it was saved, so the loaded
        // table still has the slot as Initialise left it. This is checked here because the line
        // above hides any difference from the comparison below.
        QCOMPARE(loaded.table[42], InitialTable()[42]);
        QCOMPARE(loaded.settings, expected.settings);
        QCOMPARE(loaded.zones, expected.zones);
        QCOMPARE(loaded.table, expected.table);
    }

    void saveRefused_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("lock"); // "", "file", "file and folder" or "unreadable"
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("refused"); // what the reason says refused, before the cause
        // The cause in the message is the system's own text for the error code, so each row gives
        // only the code and any words in front of it.
        QTest::newRow("parent is a file") << "old.ini/QN520.ini"
                                          << "" << int(ENOTDIR) << "";
        QTest::newRow("missing folder") << "gone/QN520.ini"
                                        << "" << int(ENOENT) << "";
        QTest::newRow("a folder") << "sub"
                                  << "" << int(EISDIR) << "";
        // The folder can be written here, so replacing the file through the folder would be
        // possible. The save must still respect the file's own mode.
        QTest::newRow("read-only file") << "old.ini"
                                        << "file" << int(EACCES) << "The file may not be written: ";
        QTest::newRow("read-only file and folder")
            << "old.ini"
            << "file and folder" << int(EACCES)
            << "Neither the file nor its folder may be written: ";
        // The file may be written but not read. A save keeps foreign sections and therefore has to
        // read the old file first, so it must refuse rather than drop them.
        QTest::newRow("unreadable file") << "old.ini"
                                         << "unreadable" << int(EACCES) << "";
    }
    // A refused save names the file, leaves the old one byte for byte, and leaves no other.
    void saveRefused() {
        QFETCH(QString, relative);
        QFETCH(QString, lock);
        QFETCH(int, code);
        QFETCH(QString, refused);
        // Root passes the permission checks, so the rows that depend on file modes would fail for
        // no reason. The others still run.
        if (!lock.isEmpty() && ::geteuid() == 0)
            QSKIP("root writes and reads whatever the modes say");
        QTemporaryDir dir;
        const QString old = dir.filePath("old.ini");
        WriteBytes(old, kWindowsFile);
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        // Hidden entries are included so that a temporary file left behind by a failed save is
        // noticed.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
        // Both encoded paths are kept in variables because chmod is given pointers into them,
        // before the save and again after it.
        const QByteArray locked = QFile::encodeName(old);
        const QByteArray folder = QFile::encodeName(dir.path());
        // 0200 takes away reading and leaves writing; 0444 does the opposite.
        if (!lock.isEmpty())
            QVERIFY(::chmod(locked.constData(), lock == u"unreadable" ? 0200 : 0444) == 0);
        if (lock == u"file and folder")
            QVERIFY(::chmod(folder.constData(), 0555) == 0);

        const QString path = dir.filePath(relative);
        const Result<> result = SaveConfiguration(path, SiteSettings{}, ZoneLampList::Defaults(),
                                                  InitialTable(), Notation("en_US"));
        ::chmod(folder.constData(), 0755);
        // The modes are put back before any check, because a failing check leaves the method at
        // once. The old file must be readable for the comparison below, and the temporary folder
        // writable to be removed.
        if (!lock.isEmpty())
            ::chmod(locked.constData(), 0644);
        QVERIFY(!result.ok());
        QCOMPARE(result.message(),
                 "Unable to write to " + path + "\n" + refused + qt_error_string(code));
        QCOMPARE(result.code(), code);
        QCOMPARE(Bytes(old), kWindowsFile);
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    }

    // A zone lamp name that the file would read back as a section header or a comment is
    // refused before anything is written: an existing file keeps its bytes, a new one is not
    // made. A "[" or ";" inside a name is kept as it is.
    void zoneNamesTheFileKeeps_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("refusedZone"); // -1: saved
        QTest::addColumn<QString>("reading");
        QTest::newRow("section header") << "[Lobby]" << 3 << "as a section header";
        QTest::newRow("comment") << ";Hall" << 3 << "as a comment";
        // Blanks in front do not help, because the file's reader skips them and would still see
        // the bracket first.
        QTest::newRow("after blanks") << "  [x" << 3 << "as a section header";
        QTest::newRow("inside") << "A[b];c" << -1 << "";
        // The line is then "=000", which is neither a header nor a comment, and the named lamps
        // after it keep it from being dropped.
        QTest::newRow("empty") << "" << -1 << "";
    }
    void zoneNamesTheFileKeeps() {
        QFETCH(QString, name);
        QFETCH(int, refusedZone);
        QFETCH(QString, reading);
        ZoneLampList zones = ZoneLampList::Defaults();
        zones.setName(3, name);
        // A second bad name further on: the message must name the first one. Rows that expect a
        // save put the default name back.
        zones.setName(5, "[second");
        if (refusedZone < 0)
            zones.setName(5, "Zone5");
        QTemporaryDir dir;
        const QString existing = dir.filePath("old.ini");
        WriteBytes(existing, kWindowsFile);
        const QString fresh = dir.filePath("new.ini");
        // Both cases go through the same checks: a file that is there already and one that the
        // save would have to create.
        for (const QString& path : {existing, fresh}) {
            const Result<> result =
                SaveConfiguration(path, SiteSettings{}, zones, InitialTable(), Notation("en_US"));
            if (refusedZone < 0) {
                QVERIFY2(result.ok(), qPrintable(result.message()));
                SiteSettings settings;
                ZoneLampList loaded;
                DeviceTable table = InitialTable();
                QVERIFY(LoadConfiguration(path, settings, loaded, table, Notation("en_US")).ok());
                QCOMPARE(loaded.count(), 8);
                // The name returns unchanged at its own place, so a bracket or semicolon inside it
                // was not taken for syntax.
                QCOMPARE(loaded.at(3), name + "=000");
                continue;
            }
            QVERIFY(!result.ok());
            QCOMPARE(result.code(), EINVAL);
            const QString& message = result.message();
            // People count lamps from 1, so index 3 is reported as zone lamp 4. The name is quoted
            // without the blanks around it: "  [x" appears as "[x".
            QVERIFY2(message.contains(QStringLiteral("zone lamp %1, \"%2\"")
                                          .arg(refusedZone + 1)
                                          .arg(name.trimmed())),
                     qPrintable(message));
            QVERIFY2(message.contains(reading), qPrintable(message));
        }
        if (refusedZone >= 0) {
            QCOMPARE(Bytes(existing), kWindowsFile);
            QVERIFY(!QFile::exists(fresh));
        }
    }

    // Two zone lamps whose names the file takes for one key are both saved in their places,
    // and the warning names them by their numbers from 1; blank ones of one ID are no clash.
    void zoneNamesTheFileTellsApart_data() {
        QTest::addColumn<QString>("third");
        QTest::addColumn<QString>("fifth");
        QTest::addColumn<QString>("fifthId");
        QTest::addColumn<QString>("warning");   // what it begins with; empty: none
        QTest::addColumn<QString>("fifthRead"); // entry 5 as the file reads back
        const QString same = "Zone lamps 4 and 6 have the same name, \"Ward A\"";
        QTest::newRow("same") << "Ward A"
                              << "Ward A"
                              << "000" << same << "Ward A=000";
        // Keys match whatever their case, so these two clash, yet each keeps its own spelling in
        // the file.
        QTest::newRow("capitals") << "Ward A"
                                  << "WARD a"
                                  << "000" << same << "WARD a=000";
        QTest::newRow("blanks around") << " Ward A"
                                       << "Ward A  "
                                       << "000" << same << "Ward A=000";
        QTest::newRow("same with another ID") << "Ward A"
                                              << "Ward A"
                                              << "7" << same << "Ward A=7";
        // Nameless lamps with the same ID read alike whichever line is used, so there is nothing
        // to warn about.
        QTest::newRow("both blank") << ""
                                    << ""
                                    << "000" << QString() << "=000";
        // Here the IDs differ, and a program that looks keys up by name would give the second lamp
        // the ID of the first.
        QTest::newRow("both blank, other IDs") << ""
                                               << ""
                                               << "7"
                                               << "Zone lamps 4 and 6 both have no name."
                                               << "=7";
        QTest::newRow("different") << "Ward A"
                                   << "Ward B"
                                   << "000" << QString() << "Ward B=000";
    }
    void zoneNamesTheFileTellsApart() {
        QFETCH(QString, third);
        QFETCH(QString, fifth);
        QFETCH(QString, fifthId);
        QFETCH(QString, warning);
        QFETCH(QString, fifthRead);
        ZoneLampList zones = ZoneLampList::Defaults();
        zones.setName(3, third);
        // Replaces the whole entry, name and ID together, where setName changes only the name.
        // Index 5 is the lamp the warnings call 6.
        zones.replace(5, fifth + u'=' + fifthId);
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        WriteBytes(path, kWindowsFile);
        const Result<> result =
            SaveConfiguration(path, SiteSettings{}, zones, InitialTable(), Notation("en_US"));
        // A clash does not stop the save. The warning is a separate text, asked for below.
        QVERIFY2(result.ok(), qPrintable(result.message()));
        SiteSettings settings;
        ZoneLampList loaded;
        DeviceTable table = InitialTable();
        QVERIFY(LoadConfiguration(path, settings, loaded, table, Notation("en_US")).ok());
        QCOMPARE(loaded.count(), 8);
        QCOMPARE(loaded.at(5), fifthRead);
        // The lamp after the pair must not have moved, which it would if one of the two had been
        // merged or dropped.
        QCOMPARE(loaded.at(6), zones.at(6));
        const QString text = ZoneNameClashText(zones);
        QVERIFY2(warning.isEmpty() ? text.isEmpty() : text.startsWith(warning), qPrintable(text));
        // The remark about a wrong ID belongs only to rows where the IDs differ: a lookup by name
        // would find 000 for both, though the second lamp has 7.
        QCOMPARE(text.contains("(000, not 7)"), fifthId == "7");
    }

    // Blank zone lamps of ID 0 at the end are not written, so they clash with nothing.
    void clashesAmongWrittenZoneLamps_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("warning");
        // The last two entries are not written, so "=7" is the only nameless lamp left and has no
        // partner to clash with.
        QTest::newRow("blank unused ones at the end")
            << QStringList{"A=1", "=7", "=000", "="} << QString();
        // "B" at the end keeps the blank "=000" before it in the file, so two nameless lamps with
        // the IDs 7 and 000 remain.
        QTest::newRow("blank ones of other IDs before a named one")
            << QStringList{"=7", "=000", "B=1"}
            << "Zone lamps 1 and 2 both have no name. The file keeps both in their places, but "
               "a program that saves it again may keep only one of them, which moves the zones "
               "of every device. A program that reads it by names gives zone lamp 2 the ID of zone "
               "lamp 1 (7, not 000).";
    }
    void clashesAmongWrittenZoneLamps() {
        QFETCH(QStringList, entries);
        QFETCH(QString, warning);
        QCOMPARE(ZoneNameClashText(ZoneLampList(entries)), warning);
    }

    void loadRefused_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("code");
        QTest::newRow("missing file") << "nothing.ini" << int(ENOENT);
        QTest::newRow("a folder") << "sub" << int(EISDIR);
        QTest::newRow("missing folder") << "gone/QN520.ini" << int(ENOENT);
        QTest::newRow("no permission") << "locked.ini" << int(EACCES);
    }
    // A file that cannot be read changes nothing at all and says which file and why.
    void loadRefused() {
        QFETCH(QString, relative);
        QFETCH(int, code);
        if (code == EACCES && ::geteuid() == 0)
            QSKIP("root reads files without read permission");
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        WriteBytes(dir.filePath("locked.ini"), kWindowsFile);
        // Only reading is taken away. The mode need not be restored, since deleting a file depends
        // on the rights of its folder.
        QVERIFY(::chmod(QFile::encodeName(dir.filePath("locked.ini")).constData(), 0200) == 0);

        const QString path = dir.filePath(relative);
        Configuration c = Edited();
        const Configuration before = c;
        const Result<> result =
            LoadConfiguration(path, c.settings, c.zones, c.table, Notation("en_US"));
        QVERIFY(!result.ok());
        QCOMPARE(result.message(), "Cannot read " + path + ": " + qt_error_string(code));
        // Covers settings, lamps and table at once: nothing may be reset to defaults before the
        // file is known to be readable.
        QVERIFY(c == before);
    }

    // A file holds a configuration when it has any section the load takes values from; a
    // file of another kind is refused with its name, and read as before by the load.
    void holdsConfiguration_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("holds");
        QTest::newRow("General alone") << QByteArray("[General]\r\nStation=3\r\n") << true;
        QTest::newRow("zones, any case") << QByteArray("[zones]\r\nHall=001\r\n") << true;
        QTest::newRow("an empty device section") << QByteArray("[device 300]\r\n") << true;
        // $1F is 31, a valid slot, so the section would fill a device whatever it is called.
        QTest::newRow("any name with an Index") << QByteArray("[Bed 4]\r\nIndex=$1F\r\n") << true;
        QTest::newRow("the file Save writes") << kWindowsFile << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("a PDF") << QByteArray("%PDF-1.4\n%\xe2\xe3\n1 0 obj\n<<>>\n") << false;
        // "General=1" is a key outside any section and does not stand in for the header.
        QTest::newRow("a system file")
            << QByteArray("root:x:0:0:root:/root:/bin/bash\nGeneral=1\n") << false;
        // Index 301 is outside the table, and "Generals" merely begins like the right name.
        QTest::newRow("another program's INI")
            << QByteArray("[Settings]\r\nIndex=301\r\n[Generals]\r\n") << false;
        // Without an Index the section name must be exactly what a save writes: no number above
        // 300, no leading zeros, nothing behind the number.
        QTest::newRow("device numbers no slot")
            << QByteArray("[Device 301]\r\n[Device 007]\r\n[Device 5x]\r\n") << false;
    }
    void holdsConfiguration() {
        QFETCH(QByteArray, content);
        QFETCH(bool, holds);
        QCOMPARE(HoldsConfiguration(IniFile::FromBytes(content)), holds);
        QTemporaryDir dir;
        const QString path = dir.filePath("file.any");
        WriteBytes(path, content);
        const Result<IniFile> read = ReadConfigurationIni(path);
        QCOMPARE(read.ok(), holds);
        if (!holds) {
            QCOMPARE(read.message(), path + " is not a QN520 configuration file");
            QCOMPARE(read.code(), EINVAL);
        }
        Configuration c = Edited();
        // Must succeed on every row, also for an empty file or a PDF. Only ReadConfigurationIni
        // refuses foreign files, so a caller who wants that check has to go through it.
        QVERIFY(LoadConfiguration(path, c.settings, c.zones, c.table, Notation("en_US")).ok());
    }

    // A file in which a merge by git left a conflict is refused by every reader, with its name
    // and the line of the conflict; a sound file whose names and values merely start like
    // git's marks is read as before.
    void mergeConflict_data() {
        QTest::addColumn<QByteArray>("content");
        // The line of the opening mark, counted from 1; 0 means there is no conflict.
        QTest::addColumn<int>("line");
        const QByteArray general("[General]\r\nStation=3\r\n");
        QTest::newRow("as git writes it, CR LF")
            << general + "<<<<<<< HEAD\r\nFault=4\r\n=======\r\nFault=9\r\n>>>>>>> origin/main\r\n"
            << 3;
        QTest::newRow("LF line ends, three-way style")
            << QByteArray("[Zones]\nHall=001\n<<<<<<< ours\nA=2\n||||||| base\nA=1\n=======\n"
                          "A=3\n>>>>>>> theirs\n")
            << 3;
        QTest::newRow("marks without names") << general + "<<<<<<<\r\n=======\r\n>>>>>>>\r\n" << 3;
        // Two of the marks are there but the separator is not. It takes all three, in order, for a
        // conflict.
        QTest::newRow("names and values that start like marks")
            << QByteArray("[Zones]\r\n<<<<<<< lobby=001\r\n>>>>>>> gate=002\r\n"
                          "[Device 5]\r\nIndex=5\r\nText=<<<<<<< x\r\n")
            << 0;
        QTest::newRow("a separator alone") << general + "=======\r\n" << 0;
        QTest::newRow("marks in another order") << general + ">>>>>>> a\r\n=======\r\n<<<<<<< b\r\n"
                                                << 0;
        // Marks count only at the very start of a line.
        QTest::newRow("marks with blanks before them")
            << general + " <<<<<<< a\r\n=======\r\n>>>>>>> b\r\n"
            << 0;
        // A mark is exactly seven characters long, so a longer run is ordinary text.
        QTest::newRow("eight of each") << general + "<<<<<<<< a\r\n========\r\n>>>>>>>> b\r\n" << 0;
        // The search works on the raw bytes. In UTF-16 a zero byte stands between the characters,
        // so seven equal bytes in a row do not occur.
        QTest::newRow("UTF-16") << Utf16("[General]\r\n<<<<<<< a\r\n=======\r\n>>>>>>> b\r\n") << 0;
        QTest::newRow("the file Save writes") << kWindowsFile << 0;
    }
    void mergeConflict() {
        QFETCH(QByteArray, content);
        QFETCH(int, line);
        QCOMPARE(MergeConflictLine(content), line);
        QTemporaryDir dir;
        const QString path = dir.filePath("lobby.ini");
        WriteBytes(path, content);
        Configuration c = Edited();
        const Configuration before = c;
        const Result<> loaded =
            LoadConfiguration(path, c.settings, c.zones, c.table, Notation("en_US"));
        // Reads the same file the second way, since both entry points must refuse it with the same
        // kind of message.
        const Result<IniFile> read = ReadConfigurationIni(path);
        QCOMPARE(loaded.ok(), line == 0);
        if (line == 0)
            return;
        // The conflict has to be found before anything is taken from the file, or the state would
        // be left half loaded.
        QVERIFY(c == before);
        for (const Failure& failure : {loaded.failure(), read.failure()}) {
            QVERIFY2(
                failure.message.startsWith(
                    QStringLiteral("%1 holds a merge conflict at line %2: ").arg(path).arg(line)),
                qPrintable(failure.message));
            QVERIFY(failure.message.contains("git checkout --ours or --theirs"));
            QCOMPARE(failure.code, EINVAL);
        }
    }
};

// Runs without a GUI application object, so these tests need no display.
QTEST_GUILESS_MAIN(TestConfigFile)
#include "test_configfile.moc"
