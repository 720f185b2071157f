#include "link/GeneralBlock.h"
#include "model/Numbers.h"

#include <QTest>

using namespace qn520;

namespace {

// Base page for the send tests. Its clock and date must stay readable, since SendBlock relies on
// that. The times are 12-hour values with an AM/PM item: 8 PM is sent as 20, and the clock's 03 PM
// as 15.
SiteSettings KnownPage() {
    SiteSettings s;
    s.faultHours = 1;
    s.momentarySeconds = 2;
    s.armHour = 8, s.armMinute = 0, s.armItem = kItemPM;
    s.disarmHour = 6, s.disarmMinute = 0, s.disarmItem = kItemAM;
    s.level1Capcode = "";
    s.level2Capcode = "123";
    s.currentHour = "03", s.currentMinute = "04", s.currentSecond = "05";
    s.currentItem = kItemPM;
    s.currentDate = "12/14/24";
    return s;
}

const ShortDateLayout kUsDate; // month/day/year with "/"

QByteArray SendBlock(const SiteSettings& s, const ZoneLampList& zones,
                     QStringList* refusals = nullptr) {
    return EncodeGeneralSendBlock(*BuildGeneralSendValues(s, zones, kUsDate), refusals);
}

// Pads but never cuts, so the name must have at most 16 bytes. Hall gets 12 blanks.
QByteArray Pad16(const QByteArray& name) {
    return name + QByteArray(16 - name.size(), ' ');
}

} // namespace

class TestGeneralBlock : public QObject {
    Q_OBJECT
private slots:
    void sendBlockForKnownPage() {
        // After the leading 100 come fault hours, momentary seconds, arm time, disarm time, both
        // capcodes, the clock, then the date as year, month, day, although the page holds it month
        // first. Eight three-digit IDs and eight 16-byte names follow, each group closed by a CR.
        // An empty capcode is sent as seven zeros.
        const QByteArray expected =
            "100"
            "01"
            "02"
            "20"
            "00"
            "06"
            "00"
            "0000000"
            "0000123"
            "15"
            "04"
            "05"
            "24"
            "12"
            "14"
            "000000000000000000000000\r"
            "Zone0           Zone1           Zone2           Zone3           "
            "Zone4           Zone5           Zone6           Zone7           \r";
        const QByteArray block = SendBlock(KnownPage(), ZoneLampList::Defaults());
        QCOMPARE(block.size(), kGeneralSendBlockSize);
        QCOMPARE(block, expected);
    }

    void egressHours_data() {
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("item");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("8:00 PM") << 8 << 0 << kItemPM << QByteArray("2000");
        // Twelve is the special case: 12 AM becomes 00 and 12 PM stays 12, while other PM hours
        // gain 12, as 8 PM does to give 20.
        QTest::newRow("12:30 AM") << 12 << 30 << kItemAM << QByteArray("0030");
        QTest::newRow("12:30 PM") << 12 << 30 << kItemPM << QByteArray("1230");
        QTest::newRow("0:15 AM") << 0 << 15 << kItemAM << QByteArray("0015");
        QTest::newRow("11:59 AM") << 11 << 59 << kItemAM << QByteArray("1159");
    }
    void egressHours() {
        QFETCH(int, hour);
        QFETCH(int, minute);
        QFETCH(int, item);
        QFETCH(QByteArray, sent);
        SiteSettings s = KnownPage();
        // The same time goes into both settings, so one row checks the arm bytes 7 to 10 and the
        // disarm bytes 11 to 14 alike.
        s.armHour = hour, s.armMinute = minute, s.armItem = item;
        s.disarmHour = hour, s.disarmMinute = minute, s.disarmItem = item;
        const QByteArray block = SendBlock(s, ZoneLampList::Defaults());
        QCOMPARE(block.mid(7, 4), sent);
        QCOMPARE(block.mid(11, 4), sent);
    }

    // A capcode goes out as the plain decimal digits it is written with, or not at all: a
    // blank field stays blank, and the block is refused.
    void capcodes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("empty") << "" << QByteArray("0000000");
        QTest::newRow("123") << "123" << QByteArray("0000123");
        QTest::newRow("leading zeros") << "0012345" << QByteArray("0012345");
        QTest::newRow("seven digits") << "9999999" << QByteArray("9999999");
        QTest::newRow("letters") << "12a" << QByteArray("       ");
        QTest::newRow("plus sign") << "+123" << QByteArray("       ");
        QTest::newRow("minus sign") << "-1" << QByteArray("       ");
        QTest::newRow("hexadecimal") << "0x10" << QByteArray("       ");
        QTest::newRow("dollar hexadecimal") << "$10" << QByteArray("       ");
        QTest::newRow("exponent") << "1e3" << QByteArray("       ");
        QTest::newRow("blank inside") << "12 34" << QByteArray("       ");
        QTest::newRow("blank around") << " 123" << QByteArray("       ");
        QTest::newRow("eight digits") << "12345678" << QByteArray("       ");
        QTest::newRow("full-width digits")
            << QString::fromUtf8("\uFF11\uFF12") << QByteArray("       ");
    }
    void capcodes() {
        QFETCH(QString, text);
        QFETCH(QByteArray, sent);
        SiteSettings s = KnownPage();
        s.level1Capcode = text;
        QStringList refusals;
        QCOMPARE(SendBlock(s, ZoneLampList::Defaults(), &refusals).mid(15, 7), sent);
        QCOMPARE(refusals.size(), sent.trimmed().isEmpty() ? 1 : 0);
        if (!refusals.isEmpty())
            QVERIFY2(refusals[0].startsWith(
                         "General page: the Level 1 pager escalation capcode is " +
                         (text.size() > 7 && text.toUInt() ? text : "\"" + text + "\"")),
                     qPrintable(refusals[0]));
    }

    // IDs (bytes 41 to 64) and names (66 to 193) for the zone lamp lists a technician meets.
    void zoneLamps_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QByteArray>("ids");
        QTest::addColumn<QByteArray>("names");
        const QByteArray blank(16, ' ');
        QTest::newRow("three entries")
            << QStringList{"Hall=7", "Lobby=12", "Stairs=300"}
            << QByteArray("007012300000000000000000")
            << Pad16("Hall") + Pad16("Lobby") + Pad16("Stairs") + blank.repeated(5);
        QByteArray firstEight;
        QStringList ten;
        for (int i = 0; i < 10; ++i) {
            ten << QStringLiteral("Z%1=%2").arg(i).arg(i + 1);
            if (i < 8)
                firstEight += Pad16("Z" + QByteArray::number(i));
        }
        QTest::newRow("ten entries") << ten << QByteArray("001002003004005006007008") << firstEight;
        QTest::newRow("empty list") << QStringList{} << QByteArray(24, '0') << blank.repeated(8);
        QTest::newRow("empty ids") << QStringList{"B=", "C"} << QByteArray(24, '0')
                                   << Pad16("B") + Pad16("C") + blank.repeated(6);
        QTest::newRow("ids at the ends of three digits")
            << QStringList{"A=0", "B=999", "C=000", "D=07"}
            << QByteArray("000999000007000000000000")
            << Pad16("A") + Pad16("B") + Pad16("C") + Pad16("D") + blank.repeated(4);
        QTest::newRow("empty and Windows-1252 names")
            << QStringList{"=2", QString::fromUtf8("Caf\u00e9=3"), QString::fromUtf8("\u20acuro=4")}
            << QByteArray("002003004000000000000000")
            << blank + Pad16("Caf\xe9") + Pad16("\x80uro") + blank.repeated(5);
    }
    void zoneLamps() {
        QFETCH(QStringList, entries);
        QFETCH(QByteArray, ids);
        QFETCH(QByteArray, names);
        QStringList refusals;
        const QByteArray block = SendBlock(KnownPage(), ZoneLampList(entries), &refusals);
        QCOMPARE(refusals, QStringList());
        QCOMPARE(block.size(), kGeneralSendBlockSize);
        QCOMPARE(block.mid(41, 24), ids);
        QCOMPARE(block[65], '\r');
        QCOMPARE(block.mid(66, 128), names);
        QCOMPARE(block[194], '\r');
    }

    void unreadableClockRefusedBeforeAnyByte_data() {
        QTest::addColumn<QString>("hour");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("date");
        QTest::newRow("empty hour") << ""
                                    << "05"
                                    << "12/14/24";
        // One stray letter spoils the whole text; 5s is not read as 5. Unlike a bad capcode or
        // zone ID, which goes out as zeros, a bad clock value stops the send.
        QTest::newRow("letters in second") << "03"
                                           << "5s"
                                           << "12/14/24";
        // Month 13 and day 45 are digits in the right layout but form no date.
        QTest::newRow("no date") << "03"
                                 << "05"
                                 << "13/45/24";
    }
    void unreadableClockRefusedBeforeAnyByte() {
        QFETCH(QString, hour);
        QFETCH(QString, second);
        QFETCH(QString, date);
        SiteSettings s = KnownPage();
        s.currentHour = hour, s.currentSecond = second, s.currentDate = date;
        const auto values = BuildGeneralSendValues(s, ZoneLampList::Defaults(), kUsDate);
        QVERIFY(!values);
        // Only the opening quote and the common wording are checked, so the same test serves hour,
        // second and date.
        QVERIFY2(values.message().startsWith(u'\'') && values.message().contains("is not a valid"),
                 qPrintable(values.message()));
    }

    // A send at a moment of the system clock carries that moment, whatever the date layout;
    // the other values stay those of the page.
    void valuesAtMoment_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("layout");
        const QDate day(2024, 12, 14);
        QTest::newRow("midnight") << QDateTime(day, QTime(0, 0, 0)) << "%m/%d/%y";
        QTest::newRow("noon") << QDateTime(day, QTime(12, 30, 15)) << "%m/%d/%y";
        QTest::newRow("last second") << QDateTime(day, QTime(23, 59, 59)) << "%m/%d/%y";
        // Day 2 and month 1 could both be months, so a layout read in the wrong order would give
        // another valid date and be caught by the comparison.
        QTest::newRow("day first") << QDateTime(QDate(2031, 1, 2), QTime(1, 2, 3)) << "%d.%m.%Y";
        QTest::newRow("year first") << QDateTime(QDate(2000, 2, 29), QTime(13, 0, 0)) << "%Y-%m-%d";
        // The layout shows only two year digits, yet the full 2099 must come back.
        QTest::newRow("last year")
            << QDateTime(QDate(2099, 12, 31), QTime(11, 59, 0)) << "%y/%m/%d";
    }
    void valuesAtMoment() {
        QFETCH(QDateTime, now);
        QFETCH(QString, layout);
        const auto dateLayout = ShortDateLayout::FromStrftime(layout);
        QVERIFY(dateLayout);
        SiteSettings page = KnownPage();
        page.currentHour = "junk"; // the moment's texts replace whatever the page held
        page.currentDate = "";
        const auto values = GeneralSendValuesAt(page, ZoneLampList::Defaults(), now, *dateLayout);
        QVERIFY2(values, qPrintable(values.message()));
        QCOMPARE(values->currentHour24, unsigned(now.time().hour()));
        QCOMPARE(values->currentMinute, unsigned(now.time().minute()));
        QCOMPARE(values->currentSecond, unsigned(now.time().second()));
        QCOMPARE(values->year, unsigned(now.date().year()));
        QCOMPARE(values->month, unsigned(now.date().month()));
        QCOMPARE(values->day, unsigned(now.date().day()));
        // The six clock fields were compared above. They are now zeroed in both structs, so that
        // one comparison covers the values that must still come from the page.
        GeneralSendValues rest = *values;
        GeneralSendValues known =
            *BuildGeneralSendValues(KnownPage(), ZoneLampList::Defaults(), kUsDate);
        // The loop runs over pointers so that it clears the two structs themselves and not copies
        // of them.
        for (GeneralSendValues* v : {&rest, &known})
            v->currentHour24 = v->currentMinute = v->currentSecond = v->year = v->month = v->day =
                0;
        QCOMPARE(rest, known);
    }

    void receivedBlock() {
        // Received layout: version 4 bytes, fault hours 2, momentary seconds 2, arm and disarm
        // time 4 each, two capcodes of 7, eight IDs of 3 and one last byte. The length is given
        // because the text holds NULs, and the literal is split after them because a digit right
        // behind \0 would be read as part of the escape.
        const QByteArray block("0102"
                               "01"
                               "02"
                               "18"
                               "30"
                               "07"
                               "15"
                               "0012345"
                               "0000000"
                               "001\0\0\0"
                               "007040050060070999"
                               "x",
                               55);
        const ReceivedGeneral r = DecodeGeneralBlock(block);
        QCOMPARE(r.Version(), QString("1.2"));
        QCOMPARE(r.faultHours, 1);
        QCOMPARE(r.momentarySeconds, 2);
        QCOMPARE(r.armHour24, 18);
        QCOMPARE(r.armMinute, 30);
        QCOMPARE(r.disarmHour24, 7);
        QCOMPARE(r.disarmMinute, 15);
        QCOMPARE(r.level1Capcode, QString("0012345"));
        // Seven zeros mean no capcode and become empty text, while 0012345 keeps its leading
        // zeros. In the same way, the ID of three NULs below becomes empty text.
        QCOMPARE(r.level2Capcode, QString());
        const std::array<QString, 8> ids{"001", "", "007", "040", "050", "060", "070", "999"};
        QCOMPARE(r.zoneIds, ids);

        SiteSettings s;
        // These values are set first so that the checks at the end can tell an untouched field
        // from an overwritten one.
        s.comPort = 4, s.stationText = "9", s.currentHour = "11";
        ApplyReceivedGeneral(r, s);
        QCOMPARE(s.armHour, 6);
        QCOMPARE(s.armItem, kItemPM);
        QCOMPARE(s.disarmHour, 7);
        QCOMPARE(s.disarmItem, kItemAM);
        QCOMPARE(s.level1Capcode, QString("0012345"));
        QCOMPARE(s.comPort, 4); // the load leaves the port, station and clock alone
        QCOMPARE(s.stationText, QString("9"));
        QCOMPARE(s.currentHour, QString("11"));
    }

    // A controller's block has digits in its two-digit numbers; its capcodes, zone lamp IDs
    // and last byte may hold anything.
    void wellFormedBlock_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("wellFormed");
        const QByteArray numbers("0102010218300715");
        const QByteArray rest = QByteArray("0012345") + "0000000" + "001" + QByteArray(21, '0');
        QTest::newRow("digits") << numbers + rest + "\r" << true;
        QTest::newRow("blank and letter capcodes, NUL IDs, NUL last")
            << numbers + "       " + "ABCDEFG" + QByteArray(24, '\0') + QByteArray(1, '\0') << true;
        // An unused lamp is padded whole, with blanks or with NULs; anything else in an ID is
        // noise, which would read as another ID.
        const QByteArray capcodes = QByteArray("0012345") + "0000000";
        auto ids = [&](const QByteArray& second) {
            return numbers + capcodes + "001" + second + QByteArray(18, '0') + "\r";
        };
        QTest::newRow("blank ID") << ids("   ") << true;
        QTest::newRow("NUL ID") << ids(QByteArray(3, '\0')) << true;
        QTest::newRow("letter in an ID") << ids("0A2") << false;
        QTest::newRow("CR in an ID") << ids("00\r") << false;
        QTest::newRow("NUL after digits") << ids(QByteArray("00\0", 3)) << false;
        QTest::newRow("digit after NUL") << ids(QByteArray("\0"
                                                           "02",
                                                           3))
                                         << false;
        QTest::newRow("blank among digits") << ids(" 02") << false;
        QTest::newRow("blank and NUL") << ids(QByteArray(" \0 ", 3)) << false;
        QTest::newRow("digit among blanks") << ids(" 2 ") << false;
        QTest::newRow("blank in the version") << " 2 3" + numbers.mid(4) + rest + "\r" << false;
        QTest::newRow("letter in the fault window")
            << numbers.left(4) + "1x" + numbers.mid(6) + rest + "\r" << false;
        QTest::newRow("CR in the disarm minute") << numbers.left(15) + "\r" + rest + "\r" << false;
        QTest::newRow("54 bytes") << numbers + rest << false;
    }
    void wellFormedBlock() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, wellFormed);
        QCOMPARE(IsWellFormedGeneralBlock(bytes), wellFormed);
    }

    void versions_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("version");
        QTest::newRow("0102") << QByteArray("0102") << "1.2";
        // Each half is read as a number, so leading zeros go but 10 stays 10 and does not turn
        // into 1.1.
        QTest::newRow("0110") << QByteArray("0110") << "1.10";
        QTest::newRow(" 2 3") << QByteArray(" 2 3") << "2.3";
        // Letters make the half 0 here; they are not read by their low bits as in the device
        // record.
        QTest::newRow("no digits") << QByteArray("xx07") << "0.7";
    }
    void versions() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, version);
        // Four version bytes and 51 filler digits make up the 55-byte block.
        const QByteArray block = bytes + QByteArray(51, '0');
        QCOMPARE(DecodeGeneralBlock(block).Version(), version);
    }

    void receivedHoursAndCapcodes_data() {
        QTest::addColumn<QByteArray>("hour");
        QTest::addColumn<int>("shownHour");
        QTest::addColumn<int>("item");
        QTest::addColumn<QByteArray>("capcode");
        QTest::addColumn<QString>("shownCapcode");
        // The reverse of the send conversion: 0 shows as 12 AM, 12 as 12 PM, and later hours lose
        // 12, so 18 shows as 6 PM.
        QTest::newRow("00 is 12 AM")
            << QByteArray("00") << 12 << kItemAM << QByteArray("0000000") << "";
        QTest::newRow("12 is 12 PM")
            << QByteArray("12") << 12 << kItemPM << QByteArray("0012345") << "0012345";
        QTest::newRow("18 is 6 PM")
            << QByteArray("18") << 6 << kItemPM << QByteArray("       ") << "";
        // The capcode ends at the first NUL and is not padded back to seven digits.
        QTest::newRow("07 is 7 AM")
            << QByteArray("07") << 7 << kItemAM << QByteArray("12\0\0\0\0\0", 7) << "12";
        // A blank in front of the hour digit is accepted, whereas a capcode of letters shows as
        // empty.
        QTest::newRow("letters") << QByteArray(" 9") << 9 << kItemAM << QByteArray("ABCDEFG") << "";
    }
    void receivedHoursAndCapcodes() {
        QFETCH(QByteArray, hour);
        QFETCH(int, shownHour);
        QFETCH(int, item);
        QFETCH(QByteArray, capcode);
        QFETCH(QString, shownCapcode);
        // Only the arm hour and the level 1 capcode vary. The closing 25 zeros cover the eight IDs
        // and the last byte.
        QByteArray block = QByteArray("0102"
                                      "01"
                                      "02") +
                           hour +
                           "00"
                           "0600" +
                           capcode + "0000000" + QByteArray(25, '0');
        // Guards the test data: an hour or capcode of the wrong width would shift the fields
        // behind it.
        QCOMPARE(block.size(), kGeneralBlockSize);
        SiteSettings s;
        ApplyReceivedGeneral(DecodeGeneralBlock(block), s);
        QCOMPARE(s.armHour, shownHour);
        QCOMPARE(s.armItem, item);
        QCOMPARE(s.level1Capcode, shownCapcode);
    }

    void zoneNames_data() {
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("name");
        QTest::newRow("padded") << QByteArray("Hall            ") << "Hall";
        QTest::newRow("all blank") << QByteArray(16, ' ') << "";
        // The name ends at the NUL, which drops the junk, and then the tab, blanks and control
        // byte around Lobby are stripped.
        QTest::newRow("blanks and controls around")
            << QByteArray("\t Lobby \x01\0junk junk", 16) << "Lobby";
        QTest::newRow("sixteen, no NUL") << QByteArray("ABCDEFGHIJKLMNOP") << "ABCDEFGHIJKLMNOP";
        // Fewer than 16 bytes are accepted and taken as they are.
        QTest::newRow("short read") << QByteArray("Gate") << "Gate";
        QTest::newRow("code page")
            << QByteArray("Caf\xe9           ") << QString::fromUtf8("Caf\u00e9");
    }
    void zoneNames() {
        QFETCH(QByteArray, field);
        QFETCH(QString, name);
        QCOMPARE(DecodeZoneName(field), name);
    }

    // A list of six grows to eight; IDs are kept as received text; names then replace the
    // names and keep the IDs.
    void zoneIdsThenNames() {
        ZoneLampList zones(QStringList{"A=1", "B=2", "C=3", "D=4", "E=5", "F=6"});
        // The two added entries are named after their zero-based position, Zone6 and Zone7. An
        // empty ID is stored as empty, which gives "Zone7=" with nothing behind the sign.
        ApplyZoneIds({"007", "010", "020", "030", "040", "050", "060", ""}, zones);
        QCOMPARE(zones.entries(), (QStringList{"A=007", "B=010", "C=020", "D=030", "E=040", "F=050",
                                               "Zone6=060", "Zone7="}));
        // An empty received name replaces the old one too: B=010 turns into =010 and does not keep
        // its B.
        ApplyZoneNames({"Hall", "", "C", "D", "E", "F", "G", "H"}, zones);
        QCOMPARE(zones.entries(), (QStringList{"Hall=007", "=010", "C=020", "D=030", "E=040",
                                               "F=050", "G=060", "H="}));
    }
};

// Runs the tests without an application object, which is enough here because nothing waits for
// events.
QTEST_APPLESS_MAIN(TestGeneralBlock)
#include "test_generalblock.moc"
