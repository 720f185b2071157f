/*
 * Checks how CompareConfigurations turns two configurations into rows of item, first text and
 * second text, and how such rows and single slot values are written as text. Site() builds the
 * same baseline for both sides; a test then changes one or both copies and compares the whole
 * returned list, so a missing, extra or reordered row fails. The single changes are driven by a
 * table whose first column is a function that edits the second side. The remaining tests cover
 * what one edit to one side cannot show: changes on both sides, zone lists of unequal length and
 * the text helpers.
 */
#include "model/ConfigCompare.h"
#include "model/SlotText.h"

#include <QTest>

#include <functional>

using namespace qn520;

// Lets the test table hold a function in a QVariant, for addColumn and QFETCH. The macro
// specialises a Qt template, so it has to stay at global scope, outside the unnamed namespace, and
// before the first use.
Q_DECLARE_METATYPE(std::function<void(Configuration&)>)

namespace {

using Change = std::function<void(Configuration&)>;

// A small site: two used slots and named zone lamps.
Configuration Site() {
    Configuration c = Configuration::Blank();
    c.settings.faultHours = 4;
    c.settings.armHour = 11, c.settings.armMinute = 30, c.settings.armItem = kItemAM;
    c.settings.level1Capcode = "12345";
    c.zones = ZoneLampList(QStringList{"East Wing=7", "Lobby=105", "Exits=3"});
    DeviceSlot& s = c.devices[5];
    s.deviceId = 258;
    s.deviceFlags = kTypeFollower | kFlagActive;
    s.outputFlags = kOutputSound;
    s.domeId = 12;
    // Bit 0 is the first zone lamp: this lights East Wing and Lobby, but not Exits.
    s.zoneMask = 0b011;
    StoreField(s.text, "Room 214");
    StoreField(s.capcode, "1234567");
    // An ID past 16 bits, 589825, in a high slot. It is equal on both sides, so it must never add
    // a row.
    c.devices[300].deviceId = 9 * 65536 + 1;
    return c;
}

} // namespace

// Qt Test runs each private slot as a test, except that singleChanges_data only fills the table:
// singleChanges then runs once per row. The two are paired by name, so they must be renamed
// together.
class TestConfigCompare : public QObject {
    Q_OBJECT
private slots:
    void sameConfigurationHasNoDifference() {
        QCOMPARE(CompareConfigurations(Site(), Site()), QList<Difference>());
    }

    // Each single change on the second side gives exactly one row with the texts the pages
    // show; changes that a controller would store the same give none.
    void singleChanges_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("item"); // empty: no difference
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // The expected texts pass through QString(const char*), which reads UTF-8; the zone name
        // row with characters outside ASCII relies on that.
        auto row = [](const char* name, Change change, const char* item, const char* first,
                      const char* second) {
            QTest::newRow(name) << change << QString(item) << QString(first) << QString(second);
        };
        row(
            "fault window", [](Configuration& c) { c.settings.faultHours = 6; },
            "Fault Window in Hours", "4", "6");
        row(
            "momentary time", [](Configuration& c) { c.settings.momentarySeconds = 10; },
            "Momentary Time in Sec.", "2", "10");
        // Only the AM/PM item changes; hour and minute stay, yet the time is one row, not one per
        // field.
        row(
            "arm time across noon", [](Configuration& c) { c.settings.armItem = kItemPM; },
            "Egress Arm Time", "11:30 AM", "11:30 PM");
        row(
            "disarm minute", [](Configuration& c) { c.settings.disarmMinute = 5; },
            "Egress Disarm Time", "6:00 AM", "6:05 AM");
        row(
            "level 1 capcode", [](Configuration& c) { c.settings.level1Capcode = ""; },
            "Pager Escalation Capcode Level 1", "12345", "");
        row(
            "capcode with leading zeros",
            [](Configuration& c) { c.settings.level1Capcode = "0012345"; }, "", "", "");
        // What a send refuses compares as it is shown: never the same as a controller's value.
        row(
            "capcode with a letter", [](Configuration& c) { c.settings.level1Capcode = "12345a"; },
            "Pager Escalation Capcode Level 1", "12345", "12345a");
        row(
            "capcode with a sign", [](Configuration& c) { c.settings.level1Capcode = "+12345"; },
            "Pager Escalation Capcode Level 1", "12345", "+12345");
        // 0x3039 is 12345 in decimal, so a number parser that accepts a base prefix would wrongly
        // find both sides equal.
        row(
            "capcode in hexadecimal", [](Configuration& c) { c.settings.level1Capcode = "0x3039"; },
            "Pager Escalation Capcode Level 1", "12345", "0x3039");
        row(
            "capcode of eight digits",
            [](Configuration& c) { c.settings.level1Capcode = "12345000"; },
            "Pager Escalation Capcode Level 1", "12345", "12345000");
        // A failed conversion that yields 0 would make "12a" look like the empty capcode, because
        // zero and empty count as the same (next row).
        row(
            "level 2 capcode of letters against empty",
            [](Configuration& c) { c.settings.level2Capcode = "12a"; },
            "Pager Escalation Capcode Level 2", "", "12a");
        row(
            "level 2 capcode of zeros against empty",
            [](Configuration& c) { c.settings.level2Capcode = "0000000"; }, "", "", "");
        row(
            "level 2 capcode", [](Configuration& c) { c.settings.level2Capcode = "7654321"; },
            "Pager Escalation Capcode Level 2", "", "7654321");
        // Indexes into the list start at 0, the lamp numbers in the item texts at 1: entry 1 is
        // Zone Lamp 2.
        row(
            "zone name", [](Configuration& c) { c.zones.setName(1, "Foyer"); }, "Zone Lamp 2 Name",
            "Lobby", "Foyer");
        row(
            "zone name with the field's padding",
            [](Configuration& c) { c.zones.setName(1, "Lobby  "); }, "", "", "");
        // A controller gives " Lobby" back as "Lobby": a send refuses it, and it differs.
        row(
            "zone name a controller does not give back",
            [](Configuration& c) { c.zones.setName(1, " Lobby"); }, "Zone Lamp 2 Name", "Lobby",
            " Lobby");
        row(
            "zone name Windows-1252 cannot hold",
            [](Configuration& c) { c.zones.setName(1, QString::fromUtf8("L\u00f6bby\u2603")); },
            "Zone Lamp 2 Name", "Lobby", "Löbby☃");
        row(
            "zone ID", [](Configuration& c) { c.zones.setValue(0, "8"); }, "Zone Lamp 1 ID", "7",
            "8");
        row(
            "zone ID with leading zeros", [](Configuration& c) { c.zones.setValue(0, "007"); }, "",
            "", "");
        row(
            "zone ID of letters", [](Configuration& c) { c.zones.setValue(2, "abc"); },
            "Zone Lamp 3 ID", "3", "abc");
        // Cut to its last three digits this would be 003, equal to the baseline's 3; the full text
        // has to be compared.
        row(
            "zone ID of four digits", [](Configuration& c) { c.zones.setValue(2, "1003"); },
            "Zone Lamp 3 ID", "3", "1003");
        row(
            "zone ID in hexadecimal", [](Configuration& c) { c.zones.setValue(2, "0x3"); },
            "Zone Lamp 3 ID", "3", "0x3");
        row(
            "device ID", [](Configuration& c) { c.devices[5].deviceId = 259; },
            "Device 5: Device ID", "258", "259");
        // The flags are replaced as a whole, so the active bit is set again to keep the change to
        // the type alone.
        row(
            "device type",
            [](Configuration& c) { c.devices[5].deviceFlags = kTypeLatching | kFlagActive; },
            "Device 5: Device Type", "Follower", "Latching");
        row(
            "active", [](Configuration& c) { c.devices[5].deviceFlags &= ~kFlagActive; },
            "Device 5: Device is Active", "yes", "no");
        row(
            "egress", [](Configuration& c) { c.devices[5].deviceFlags |= kFlagEgress; },
            "Device 5: Device is Egress", "no", "yes");
        row(
            "priority", [](Configuration& c) { c.devices[5].deviceFlags |= kFlagEmergency; },
            "Device 5: Device Priority", "Normal", "Emergency");
        row(
            "dome ID", [](Configuration& c) { c.devices[5].domeId = 13; },
            "Device 5: Dome Light ID", "12", "13");
        row(
            "dome light", [](Configuration& c) { c.devices[5].deviceFlags |= kFlagDomeEnabled; },
            "Device 5: Enable Dome Light", "no", "yes");
        row(
            "sound", [](Configuration& c) { c.devices[5].outputFlags = 0; },
            "Device 5: Enable Sound", "yes", "no");
        // The relay bits follow each other from kOutputRelay1 up, so a shift by n is relay n + 1.
        row(
            "relay", [](Configuration& c) { c.devices[5].outputFlags |= kOutputRelay1 << 2; },
            "Device 5: Relay 3", "no", "yes");
        row(
            "last relay", [](Configuration& c) { c.devices[5].outputFlags |= kOutputRelay1 << 5; },
            "Device 5: Relay 6", "no", "yes");
        row(
            "output bit no control shows",
            [](Configuration& c) { c.devices[5].outputFlags |= 0x80; },
            "Device 5: Device Output, other bits", "none", "0x80");
        row(
            "high output bits", [](Configuration& c) { c.devices[5].outputFlags |= 0x8100; },
            "Device 5: Device Output, other bits", "none", "0x8100");
        row(
            "device flag bit no control shows",
            [](Configuration& c) { c.devices[5].deviceFlags |= 0x80; },
            "Device 5: Device Type, other bits", "none", "0x80");
        // Follower outranks Momentary, so the shown type stays Follower and gives no row. The
        // momentary bit would go unnoticed if it were not listed among the other bits.
        row(
            "type bit outranked by the shown type",
            [](Configuration& c) { c.devices[5].deviceFlags |= kTypeMomentary; },
            "Device 5: Device Type, other bits", "none", "0x01");
        row(
            "zone lamp bit", [](Configuration& c) { c.devices[5].zoneMask = 0b001; },
            "Device 5: Zone Lamp Lobby", "yes", "no");
        // Hexadecimal texts widen with the value: two digits for 0x80, four for 0x8100, eight
        // here.
        row(
            "outputs past 16 bits", [](Configuration& c) { c.devices[5].outputFlags |= 0x10000; },
            "Device 5: Device Output, other bits", "none", "0x00010000");
        // 12 + 65536 = 65548. The low 16 bits are still 12, so a comparison narrowed to them would
        // miss the change.
        row(
            "dome light ID past 16 bits", [](Configuration& c) { c.devices[5].domeId += 65536; },
            "Device 5: Dome Light ID", "12", "65548");
        row(
            "zone lamp bit past 16 bits",
            [](Configuration& c) { c.devices[5].zoneMask |= 1u << 16; },
            "Device 5: Zone Lamp Zone lamp 17", "no", "yes");
        // The list has three lamps, so bit 10 has no name and shows by its number, 10 + 1 = 11.
        row(
            "zone lamp bit without a lamp",
            [](Configuration& c) { c.devices[5].zoneMask |= 1u << 10; },
            "Device 5: Zone Lamp Zone lamp 11", "no", "yes");
        row(
            "capcode", [](Configuration& c) { StoreField(c.devices[5].capcode, "7654321"); },
            "Device 5: Pager Capcode", "1234567", "7654321");
        row(
            "text", [](Configuration& c) { StoreField(c.devices[5].text, "Room 215"); },
            "Device 5: Text for Device", "Room 214", "Room 215");
        // "Room 214" takes bytes 0 to 7; byte 20 lies behind its end and is not part of the text.
        row(
            "bytes behind the text", [](Configuration& c) { c.devices[5].text[20] = 'x'; }, "", "",
            "");
        // A device ID of 0 makes the slot free. One row then sums up the slot, in place of a row
        // for each field that differs.
        row(
            "slot used on one side", [](Configuration& c) { c.devices[5].deviceId = 0; },
            "Device 5", "ID 258, Room 214", "free");
        // Slot 6 is free on both sides, so what its other fields hold does not count.
        row(
            "free slot holding values", [](Configuration& c) { c.devices[6].domeId = 9; }, "", "",
            "");
    }
    void singleChanges() {
        QFETCH(Change, change);
        QFETCH(QString, item);
        QFETCH(QString, first);
        QFETCH(QString, second);
        Configuration other = Site();
        change(other);
        // The changed copy goes second, so the "first" column always holds the baseline's text.
        const QList<Difference> found = CompareConfigurations(Site(), other);
        if (item.isEmpty()) {
            QCOMPARE(found, QList<Difference>());
            return;
        }
        QCOMPARE(found, (QList<Difference>{{item, first, second}}));
    }

    // Hour 0 and hour 12 with AM are both midnight for the controller: no difference; the row
    // of a real difference shows each side as its page does.
    void midnightInBothForms() {
        Configuration first = Site(), second = Site();
        first.settings.armHour = 0, first.settings.armItem = kItemAM;
        second.settings.armHour = 12, second.settings.armItem = kItemAM;
        QCOMPARE(CompareConfigurations(first, second), QList<Difference>());
        // With PM, hour 12 is noon, so the times now differ by half a day. The first side keeps
        // its hour as entered, 0:30 and not 12:30.
        second.settings.armItem = kItemPM;
        QCOMPARE(CompareConfigurations(first, second),
                 (QList<Difference>{{"Egress Arm Time", "0:30 AM", "12:30 PM"}}));
    }

    // A type that changes with bits no control shows: both rows, each side's own other bits.
    void typeAndOtherBits() {
        Configuration first = Site(), second = Site();
        // Follower is the shown type, which leaves 0x01 for Momentary and 0x200: together 0x0201.
        // On the second side Momentary is itself the shown type, so nothing is left over. Both
        // sides lose the active flag, so it gives no row.
        first.devices[5].deviceFlags = kTypeMomentary | kTypeFollower | 0x200;
        second.devices[5].deviceFlags = kTypeMomentary;
        QCOMPARE(CompareConfigurations(first, second),
                 (QList<Difference>{{"Device 5: Device Type", "Follower", "Momentary"},
                                    {"Device 5: Device Type, other bits", "0x0201", "none"}}));
    }

    // Lists of different lengths compare entry by entry; a missing entry shows as "(none)".
    void zoneListsOfDifferentLengths() {
        Configuration other = Site();
        // The entry splits at "=" into name and ID, hence two rows for one added lamp.
        other.zones.append("Garden=9");
        QCOMPARE(CompareConfigurations(Site(), other),
                 (QList<Difference>{{"Zone Lamp 4 Name", "(none)", "Garden"},
                                    {"Zone Lamp 4 ID", "(none)", "9"}}));
    }

    void differencesAsText() {
        const QList<Difference> rows = {{"Device 5: Text for Device", "a\tb", "c"},
                                        {"Fault Window in Hours", "4", "6"}};
        // A tab inside a value becomes a space, since it would otherwise start a new column.
        QCOMPARE(DifferencesAsText(rows), QStringLiteral("Item\tTool\tController\n"
                                                         "Device 5: Text for Device\ta b\tc\n"
                                                         "Fault Window in Hours\t4\t6\n"));
        // The two names replace the default column headings; without differences the header line
        // still appears.
        QCOMPARE(DifferencesAsText({}, "site.ini", "other.ini"),
                 QStringLiteral("Item\tsite.ini\tother.ini\n"));
    }

    void slotTexts() {
        QCOMPARE(DeviceTypeText(0), QString());
        QCOMPARE(DeviceTypeText(kTypeMomentary | kTypeLatching), QStringLiteral("Latching"));
        QCOMPARE(OutputsText(kOutputSound | (kOutputRelay1 << 1) | (kOutputRelay1 << 5)),
                 QStringLiteral("Sound, Relay 2, Relay 6"));
        QCOMPARE(OutputsText(0), QString());
        const ZoneLampList zones(QStringList{"East=1", "=2"});
        // Bits 0, 1 and 3 are set. Lamp 1 has a name, lamp 2 has an empty one and lamp 4 is past
        // the end of the list; the last two both fall back to their number.
        QCOMPARE(ZoneLampsText(0b1011, zones, ";"), QStringLiteral("East;Zone lamp 2;Zone lamp 4"));
        QCOMPARE(TimeText(12, 5, kItemPM), QStringLiteral("12:05 PM"));
        QCOMPARE(DeviceIdText(0), QString());
    }
};

// Runs the tests without a GUI application object. The Q_OBJECT class is defined in a source file,
// so its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestConfigCompare)
#include "test_configcompare.moc"
