// The controller's side of the general data: the 55-byte block and the zone names it sends,
// the check and decoding of the 195-byte block it receives, what a send stores, and the
// sample site.
#include "ControllerBlocks.h"
#include "SimConfiguration.h"
#include "SimHarness.h"

#include "link/DeviceRecord.h"
#include "model/CodePage.h"
#include "model/HourClock.h"

#include <QTest>

using namespace qn520;
using namespace qn520::sim;
using qn520::simtest::Bytes;

namespace {

// A 195-byte block with the given general part (offsets 3 to 40) and zone IDs.
QByteArray SendBlock(const QByteArray& general, const QByteArray& ids, const QByteArray& names) {
    // Offsets: "100" at 0, 38 digits from 3, eight IDs of three digits from 41, CR at 65, eight
    // names of 16 bytes from 66 and the last CR at 194, which makes 3 + 38 + 24 + 1 + 128 + 1 =
    // 195. Nothing is padded here, so the caller must pass parts of exactly these lengths.
    return "100" + general + ids + "\r" + names + "\r";
}

// clang-format off
const QByteArray kEightNames =
    Bytes("Hall            " "  Ward 2        " "Caf\xE9            " "\tStairs B\x01      "
          "Zone Four       " "                " "Kitchen\0Yard    " "Exit Doors West ");
// clang-format on

} // namespace

Q_DECLARE_METATYPE(SiteSettings)
Q_DECLARE_METATYPE(ZoneLampList)

class TestSimBlocks : public QObject {
    Q_OBJECT
private slots:
    // A version is two numbers of one or two digits with a point between them, not a decimal
    // fraction: "1.10" is minor 10. Signs, blanks, a comma, a third part or three digits make it
    // invalid.
    void version_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::newRow("1.2") << "1.2" << true << 1 << 2;
        QTest::newRow("1.10") << "1.10" << true << 1 << 10;
        QTest::newRow("00.00") << "00.00" << true << 0 << 0;
        QTest::newRow("99.99") << "99.99" << true << 99 << 99;
        for (const char* bad :
             {"1", "1.", ".2", "100.1", "1.100", "1.2.3", "-1.2", "+1.2", "a.b", "1.2 ", "", "1,2"})
            QTest::newRow(bad) << QString::fromLatin1(bad) << false << 0 << 0;
    }
    void version() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, major);
        QFETCH(int, minor);
        const auto version = ParseControllerVersion(text);
        // On a mismatch QCOMPARE returns from the test, so the optional is dereferenced below only
        // when it holds a value.
        QCOMPARE(version.has_value(), valid);
        if (valid)
            QCOMPARE(*version, (ControllerVersion{major, minor}));
    }

    // The rows show the blocks one field per string.
    // clang-format off
    void generalBlock_data() {
        QTest::addColumn<SiteSettings>("settings");
        QTest::addColumn<ZoneLampList>("zones");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QByteArray>("block");

        // Version 1.2 goes out as "0102", two digits for each number. Then come fault hours,
        // momentary seconds, arm time 20:00, disarm time 06:00, two capcodes and the zone IDs.
        QTest::newRow("start values") << SiteSettings{} << ZoneLampList::Defaults() << 1 << 2
                                      << Bytes("0102" "01" "02" "20" "00" "06" "00" "0000000"
                                               "0000000" "000000000000000000000000" "\r");
        // 12 AM goes out as hour 00 and 12 PM as 12. The capcode "12a" is not a number and is sent
        // as seven zeros.
        SiteSettings s;
        s.faultHours = 18;
        s.momentarySeconds = 99;
        s.armHour = 12; // 12:05 AM
        s.armMinute = 5;
        s.armItem = kItemAM;
        s.disarmHour = 12; // 12:59 PM
        s.disarmMinute = 59;
        s.disarmItem = kItemPM;
        s.level1Capcode = "0012345";
        s.level2Capcode = "12a";
        QTest::newRow("midnight, noon, capcodes") << s << ZoneLampList::Defaults() << 2 << 10
                                                  << Bytes("0210" "18" "99" "00" "05" "12" "59"
                                                           "0012345" "0000000"
                                                           "000000000000000000000000" "\r");
        // Starts again from the defaults, so nothing of the row before carries over. Of the zone
        // values, 7 is padded to 007, while "abc" and 1000, which has four digits, become 000, as
        // do the five lamps the list lacks.
        s = SiteSettings{};
        s.armHour = 0; // 0 AM is midnight too
        s.armItem = kItemAM;
        s.disarmHour = 0; // 0 PM is noon
        s.disarmItem = kItemPM;
        s.level1Capcode = "9999999";
        s.level2Capcode = "-5";
        QTest::newRow("zero hours, odd zone IDs, three zone lamps")
            << s << ZoneLampList({"A=7", "B=abc", "C=1000"}) << 0 << 0
            << Bytes("0000" "01" "02" "00" "00" "12" "00" "9999999" "0000000"
                     "007000000000000000000000" "\r");
        QTest::newRow("zone IDs past the eighth are not sent")
            << SiteSettings{}
            << ZoneLampList({"a=1", "b=2", "c=3", "d=4", "e=5", "f=6", "g=7", "h=8", "i=9"}) << 1
            << 0
            << Bytes("0100" "01" "02" "20" "00" "06" "00" "0000000" "0000000"
                     "001002003004005006007008" "\r");
    }
    // clang-format on
    void generalBlock() {
        QFETCH(SiteSettings, settings);
        QFETCH(ZoneLampList, zones);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QByteArray, block);
        const QByteArray out = EncodeControllerGeneralBlock(settings, zones, {major, minor});
        QCOMPARE(out.size(), kGeneralBlockSize);
        QCOMPARE(out, block);
        // What the tool reads from it: the same values back.
        SiteSettings read;
        ApplyReceivedGeneral(DecodeGeneralBlock(out), read);
        // Times are compared on the 24-hour clock because 12 AM and 0 AM are both sent as 00, so
        // the hour as first written cannot always be read back.
        QCOMPARE(To24Hour(read.armHour, read.armItem),
                 To24Hour(settings.armHour, settings.armItem));
        QCOMPARE(read.armMinute, settings.armMinute);
        QCOMPARE(read.faultHours, settings.faultHours);
    }

    // clang-format off
    void zoneNames_data() {
        QTest::addColumn<ZoneLampList>("zones");
        QTest::addColumn<QByteArray>("block");
        QTest::newRow("defaults") << ZoneLampList::Defaults()
            << Bytes("Zone0           " "Zone1           " "Zone2           " "Zone3           "
                     "Zone4           " "Zone5           " "Zone6           " "Zone7           "
                     "\r");
        // Names are cut or padded with spaces to 16 bytes: "Main Entrance Corridor" ends after
        // "Co", and the é of "Café" takes one byte, which leaves twelve spaces. Lamps missing from
        // the list get blank names, so the block keeps its length.
        QTest::newRow("three, one long, one Windows-1252, one without a name")
            << ZoneLampList({"Main Entrance Corridor=1", "Café=2", "=3"})
            << Bytes("Main Entrance Co" "Caf\xE9            " "                "
                     "                " "                " "                " "                "
                     "                " "\r");
    }
    // clang-format on
    void zoneNames() {
        QFETCH(ZoneLampList, zones);
        QFETCH(QByteArray, block);
        const QByteArray out = EncodeZoneNamesBlock(zones);
        QCOMPARE(out.size(), ZoneNamesLayout::kSize);
        QCOMPARE(out, block);
    }

    // Each faulty row damages a copy of the good block in one place, so that one check alone
    // accounts for its message. An empty message means the block is accepted.
    void checkSendBlock_data() {
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("fault");
        const QByteArray good = SendBlock("071500451305"
                                          "0000042"
                                          "0000000"
                                          "140509"
                                          "261215",
                                          "001007010100200300999000", kEightNames);
        // The names hold a tab, a NUL and a 0x01 and the block still passes: the check does not
        // refuse such bytes in a name.
        QTest::newRow("good") << good << QString();
        QTest::newRow("short") << good.chopped(1) << "general block of 194 bytes, not 195";
        QTest::newRow("long") << good + "\r"
                              << "general block of 196 bytes, not 195";
        QByteArray bad = good;
        bad[0] = '2';
        QTest::newRow("200") << bad << "general block does not start with 100";
        bad = good;
        bad[3] = ' ';
        QTest::newRow("blank in the fault window")
            << bad << "general block byte 3 is 0x20, not a digit";
        bad = good;
        // Offset 64 is the last digit of the eighth ID (41 + 8 * 3 - 1). 0xB9 is negative where
        // char is signed, yet the message must show it as 0xb9.
        bad[64] = '\xB9';
        QTest::newRow("non-ASCII in a zone ID")
            << bad << "general block byte 64 is 0xb9, not a digit";
        bad = good;
        bad[65] = '\n';
        QTest::newRow("LF after the IDs") << bad << "general block has no CR at offset 65";
        bad = good;
        bad[194] = '\0';
        QTest::newRow("NUL at the end") << bad << "general block has no CR at offset 194";
    }
    void checkSendBlock() {
        QFETCH(QByteArray, block);
        QFETCH(QString, fault);
        QCOMPARE(CheckGeneralSendBlock(block), fault);
    }

    void decodeSendBlock() {
        const QByteArray block = SendBlock("071500451305"
                                           "0000042"
                                           "1234567"
                                           "140509"
                                           "261215",
                                           "001007010100200300999000", kEightNames);
        QCOMPARE(block.size(), kGeneralSendBlockSize);
        const GeneralSendValues v = DecodeGeneralSendBlock(block);
        QCOMPARE(v.faultHours, 7u);
        QCOMPARE(v.momentarySeconds, 15u);
        QCOMPARE(v.armHour24, 0u);
        QCOMPARE(v.armMinute, 45u);
        QCOMPARE(v.disarmHour24, 13u);
        QCOMPARE(v.disarmMinute, 5u);
        QCOMPARE(v.level1Capcode, "0000042");
        QCOMPARE(v.level2Capcode, "1234567");
        QCOMPARE(v.currentHour24, 14u);
        QCOMPARE(v.currentMinute, 5u);
        QCOMPARE(v.currentSecond, 9u);
        // The wire has two digits for the year, and 26 is counted from 2000.
        QCOMPARE(v.year, 2026u);
        QCOMPARE(v.month, 12u);
        QCOMPARE(v.day, 15u);
        QCOMPARE(v.zoneIds,
                 (std::array<QString, 8>{"001", "007", "010", "100", "200", "300", "999", "000"}));
        // Leading blanks are dropped as well as the padding behind the name.
        QCOMPARE(v.zoneNames[1], "Ward 2");
        QCOMPARE(v.zoneNames[2], "Café");
        // A name ends at the first NUL, so the "Yard" behind it is lost.
        QCOMPARE(v.zoneNames[6], "Kitchen");
        // The tool's own encoder gives the same numbers for these values, and names that a
        // controller decodes as these same values.
        QStringList refusals;
        const QByteArray again = EncodeGeneralSendBlock(v, &refusals);
        QCOMPARE(refusals, QStringList());
        // Only the part before the names is compared byte for byte. The names were cleaned on
        // decoding, so their bytes may differ ("Ward 2" has lost its two leading blanks), and the
        // next check compares them as decoded values.
        QCOMPARE(again.left(SendBlockLayout::kZoneNames.offset),
                 block.left(SendBlockLayout::kZoneNames.offset));
        QCOMPARE(DecodeGeneralSendBlock(again), v);
    }

    // Hour 0 becomes 12 AM and 12 stays 12 PM; from 13 on, 12 is taken off, so 18 gives 6 PM.
    void applySendValues_data() {
        QTest::addColumn<int>("hour24");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("item");
        QTest::newRow("00 is 12 AM") << 0 << 12 << kItemAM;
        QTest::newRow("07 is 7 AM") << 7 << 7 << kItemAM;
        QTest::newRow("12 is 12 PM") << 12 << 12 << kItemPM;
        QTest::newRow("18 is 6 PM") << 18 << 6 << kItemPM;
        QTest::newRow("23 is 11 PM") << 23 << 11 << kItemPM;
    }
    void applySendValues() {
        QFETCH(int, hour24);
        QFETCH(int, hour);
        QFETCH(int, item);
        GeneralSendValues v;
        v.faultHours = 99; // above the page's range: kept at its top
        // Below the page's range, so the result is expected at its bottom.
        v.momentarySeconds = 0;
        v.armHour24 = unsigned(hour24);
        v.armMinute = 30;
        v.disarmHour24 = unsigned(hour24);
        v.disarmMinute = 0;
        v.level1Capcode = "0000000";
        v.level2Capcode = "0012345";
        v.zoneIds = {"001", "007", "010", "100", "200", "300", "999", "000"};
        // Name i takes the 16 bytes from i * 16, so name 1 is bytes 16 to 31.
        for (std::size_t i = 0; i < 8; ++i)
            v.zoneNames[i] = DecodeZoneName(kEightNames.mid(qsizetype(i) * 16, 16));

        SiteSettings s;
        // A send must leave these two fields alone, although it carries a current hour of its own.
        s.station = 9;
        s.currentHour = "4";
        const SiteSettings before = s;
        // Ten lamps before, eight after: the list is replaced as a whole, and "i=9" and "j=10" go.
        ZoneLampList zones({"a=1", "b=2", "c=3", "d=4", "e=5", "f=6", "g=7", "h=8", "i=9", "j=10"});
        ApplyGeneralSendValues(v, s, zones);

        QCOMPARE(s.armHour, hour);
        QCOMPARE(s.armItem, item);
        QCOMPARE(s.armMinute, 30);
        QCOMPARE(s.disarmHour, hour);
        QCOMPARE(s.disarmItem, item);
        QCOMPARE(s.faultHours, SiteSettings::kFaultMax);
        QCOMPARE(s.momentarySeconds, SiteSettings::kMomentaryMin);
        // A capcode of all zeros is stored as an empty text, while 0012345 keeps its leading
        // zeros.
        QCOMPARE(s.level1Capcode, QString());
        QCOMPARE(s.level2Capcode, "0012345");
        QCOMPARE(s.station, before.station);
        QCOMPARE(s.currentHour, before.currentHour);
        // The tab and the 0x01 around "Stairs B" are gone, and the lamp with a blank name keeps
        // its entry and its ID.
        QCOMPARE(zones.entries(),
                 (QStringList{"Hall=001", "Ward 2=007", "Café=010", "Stairs B=100", "Zone Four=200",
                              "=300", "Kitchen=999", "Exit Doors West=000"}));
    }

    void sampleSite() {
        const SimConfiguration site = SampleSite();
        QCOMPARE(site.devices.UsedCount(), 43);
        QCOMPARE(site.zones.count(), 8);
        for (int i = 0; i < site.zones.count(); ++i) {
            QVERIFY(!site.zones.name(i).isEmpty());
            QVERIFY(site.zones.name(i).size() <= kZoneNameSize);
            QCOMPARE(site.zones.value(i).size(), 3);
        }
        QCOMPARE(FromAnsi(FieldValue(site.devices[1].text)), "Room 101 Bed A");
        QCOMPARE(FromAnsi(FieldValue(site.devices[31].text)), "Nurse Station");
        QCOMPARE(FromAnsi(FieldValue(site.devices[41].text)), "Lobby Door");
        QCOMPARE(FieldValue(site.devices[44].text), Bytes("Caf\xE9 Entrance"));
        QCOMPARE(site.devices[0].deviceId, 0);
        QCOMPARE(site.devices[38].deviceId, 0);
        QVERIFY(site.devices[kJrxSlot].deviceId != 0);
        for (int i = 0; i < DeviceTable::size(); ++i) {
            const DeviceSlot& d = site.devices[i];
            // A zero ID marks an unused slot, which must then equal the same slot of a blank
            // configuration.
            if (d.deviceId == 0) {
                QCOMPARE(d, SimConfiguration::Blank().devices[i]);
                continue;
            }
            // Keeps just the three type bits; equality with one of them means that exactly one is
            // set, since two together would match none.
            const int types = d.deviceFlags & (kTypeMomentary | kTypeFollower | kTypeLatching);
            QVERIFY2(types == kTypeMomentary || types == kTypeFollower || types == kTypeLatching,
                     qPrintable(QString::number(i)));
            // One bit for each of the eight zone lamps, with at least one set: 160 is 128 + 32,
            // two lamps.
            QVERIFY(d.zoneMask != 0 && d.zoneMask < 256);
            // A device ID is sent as three octets, so it has to stay below 2^24 = 16777216.
            QVERIFY(d.deviceId < (1 << 24));
            QVERIFY(!FieldValue(d.text).isEmpty());
            // FieldValue leaves out the padding, so a capcode may be shorter than its seven bytes,
            // or empty.
            for (char c : FieldValue(d.capcode))
                QVERIFY(c >= '0' && c <= '9');
        }
        QCOMPARE(SampleSite(), site); // the same every time
    }
};

QTEST_GUILESS_MAIN(TestSimBlocks)
#include "test_sim_blocks.moc"
