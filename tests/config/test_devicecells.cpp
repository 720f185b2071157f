/*
 * Checks three ways of changing devices in a table: one cell through SetDeviceCell, pasted rows
 * through PasteDeviceRows and one edit over several slots through ApplyBulkEdit. The slots under
 * test start from Base() and the three zone lamps of Zones(), so an expected value reads as Base()
 * with a change. Qt Test runs a test function once for each row its _data partner adds, and QFETCH
 * finds the columns by name, so names and types must agree in both. The paste and the bulk edit
 * hand back changes and problems; the tests write the changes into the table themselves before
 * they compare.
 */
#include "TestSlots.h"
#include "config/DeviceBulkEdit.h"
#include "config/DeviceCsv.h"
#include "model/SlotText.h"

#include <QTest>

using namespace qn520;

// QTest::addColumn and QFETCH need the type known to Qt's meta-type system. The macro specialises
// a Qt template, so it has to stand outside any namespace and before the type is first used as a
// column.
Q_DECLARE_METATYPE(qn520::DeviceSlot)

namespace {

// A name stands for the bit of its place in the list: Lobby is 0b001, Ward A 0b010 and Exits
// 0b100. The masks expected below rest on this order, and on there being no fourth entry, since
// setCell() uses bit 3 as a zone lamp without a name.
ZoneLampList Zones() {
    return ZoneLampList(QStringList{"Lobby=001", "Ward A=002", "Exits=003"});
}

DeviceSlot Base() {
    // No field is zero or empty, so a change that spills into another field or clears it shows
    // when whole slots are compared. The ID 258, the text and the masks of 1 are repeated as plain
    // values in paste_data() and bulkEdit_data(); a new value here has to be carried over there.
    return MakeSlot(258, kTypeFollower | kFlagActive, kOutputSound, 12, 0b001, "1234567",
                    QStringLiteral("Room 214"));
}

} // namespace

class TestDeviceCells : public QObject {
    Q_OBJECT
private slots:
    // One cell changed: the slot after it, or the refusal's words.
    void setCell_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("text");
        QTest::addColumn<DeviceSlot>("expected"); // unused when refused
        QTest::addColumn<QString>("refusal");
        using C = DeviceColumn;
        DeviceSlot s = Base();
        // Applies one change to a fresh Base(), so the rows cannot affect one another. An expected
        // slot built this way also states that every other field stays as it was.
        auto with = [](auto change) {
            DeviceSlot slot = Base();
            change(slot);
            return slot;
        };
        // The blanks around 77 are dropped before the number is read. A Text cell is not trimmed
        // like this: the rows on blanks below expect a refusal instead.
        QTest::newRow("device id")
            << int(C::DeviceId) << " 77 " << with([](DeviceSlot& x) { x.deviceId = 77; }) << "";
        QTest::newRow("device id too big")
            << int(C::DeviceId) << "16777216" << s << "is not a number from 1 to 16777215";
        QTest::newRow("device id empty") << int(C::DeviceId) << "" << s << "device ID is empty";
        // The word is matched without regard to case. The type bit is exchanged, not added:
        // Follower goes and Latching comes, while the active flag in the same deviceFlags stays.
        QTest::newRow("type") << int(C::Type) << "latching" << with([](DeviceSlot& x) {
            x.deviceFlags = kTypeLatching | kFlagActive;
        }) << "";
        QTest::newRow("type unknown")
            << int(C::Type) << "Sticky" << s << "the type \"Sticky\" is none of";
        QTest::newRow("active off")
            << int(C::Active) << "no" << with([](DeviceSlot& x) { x.deviceFlags = kTypeFollower; })
            << "";
        QTest::newRow("egress bad") << int(C::Egress) << "maybe" << s << "must be yes or no";
        QTest::newRow("priority") << int(C::Priority) << "Emergency"
                                  << with([](DeviceSlot& x) { x.deviceFlags |= kFlagEmergency; })
                                  << "";
        QTest::newRow("dome id") << int(C::DomeId) << "255"
                                 << with([](DeviceSlot& x) { x.domeId = 255; }) << "";
        QTest::newRow("dome id too big")
            << int(C::DomeId) << "256" << s << "is not a number from 0 to 255";
        // The cell gives the whole set of outputs, so Sound, which is on in Base(), goes off
        // because the list leaves it out. The relay bits follow one another: Relay 6 is the bit of
        // Relay 1 moved up by five.
        QTest::newRow("outputs") << int(C::Outputs) << "Relay 1, Relay 6"
                                 << with([](DeviceSlot& x) {
                                        x.outputFlags =
                                            std::uint16_t(kOutputRelay1 | (kOutputRelay1 << 5));
                                    })
                                 << "";
        QTest::newRow("output unknown")
            << int(C::Outputs) << "Relay 7" << s << "the output \"Relay 7\" is none of";
        // The order of the names in the cell does not matter: Exits gives 0b100 and Lobby 0b001,
        // together 0b101.
        QTest::newRow("zone lamps") << int(C::ZoneLamps) << "Exits;Lobby"
                                    << with([](DeviceSlot& x) { x.zoneMask = 0b101; }) << "";
        QTest::newRow("zone lamp unknown")
            << int(C::ZoneLamps) << "Roof" << s << "there is no zone lamp \"Roof\"";
        QTest::newRow("zone lamp without an entry")
            << int(C::ZoneLamps) << "Lobby;Zone lamp 16" << s
            << "there is no zone lamp \"Zone lamp 16\"; the zone lamps are Lobby, Ward A, Exits";
        QTest::newRow("capcode") << int(C::Capcode) << "42"
                                 << with([](DeviceSlot& x) { StoreField(x.capcode, "42"); }) << "";
        QTest::newRow("capcode letters")
            << int(C::Capcode) << "12a" << s << "is not up to 7 digits";
        QTest::newRow("text") << int(C::Text) << QStringLiteral("K\u00fcche")
                              << with([](DeviceSlot& x) {
                                     // The literal is split because a hexadecimal escape takes in
                                     // every hex digit that follows it, and the c of "che" is one.
                                     // In Windows-1252 the letter is the single byte 0xFC.
                                     StoreField(x.text, "K\xfc"
                                                        "che");
                                 })
                              << "";
        QTest::newRow("text too long") << int(C::Text) << QString(26, u'x') << s << "at most 25";
        QTest::newRow("text not in the code page")
            << int(C::Text) << QStringLiteral("Room \u4e2d") << s << "Windows-1252";
        // As the import takes them: a configuration file would give the text back otherwise.
        QTest::newRow("text with a blank at the end")
            << int(C::Text) << "Room 214 " << s << "the text begins or ends with a blank";
        QTest::newRow("text in quotation marks")
            << int(C::Text) << "\"Room 214\"" << s << "the text is enclosed in quotation marks";
        QTest::newRow("text with a line break")
            << int(C::Text) << "Room\n214" << s << "the text holds a line break";
        QTest::newRow("text with a tab inside")
            << int(C::Text) << "Room\t214"
            << with([](DeviceSlot& x) { StoreField(x.text, "Room\t214"); }) << "";
        // The bits of zone lamps that no name stands for stay as they are.
        QTest::newRow("zone lamps, a bit past the list kept")
            << int(C::ZoneLamps) << "Ward A" << with([](DeviceSlot& x) { x.zoneMask = 0b1010; })
            << "";
        QTest::newRow("slot") << int(C::Slot) << "9" << s << "cannot be changed";
    }
    void setCell() {
        QFETCH(int, column);
        QFETCH(QString, text);
        QFETCH(DeviceSlot, expected);
        QFETCH(QString, refusal);
        DeviceSlot slot = Base();
        // Bit 3 is set in the slot and in the expectation for every row, so a row of another
        // column also proves that the mask is left alone. For "Ward A" the mask goes from 0b1001
        // to 0b1010: bit 0 is cleared, bit 1 set and bit 3 kept.
        slot.zoneMask = 0b1001; // Lobby, and a zone lamp the list does not have
        expected.zoneMask = decltype(expected.zoneMask)(expected.zoneMask | 0b1000);
        const Result<DeviceSlot> result =
            SetDeviceCell(slot, 5, DeviceColumn(column), text, Zones());
        // An empty refusal marks a row that must be taken. A refused row gives only a part of the
        // message, so it need not repeat the whole sentence.
        if (refusal.isEmpty()) {
            QVERIFY2(result.ok(), qPrintable(result ? QString() : result.message()));
            QCOMPARE(*result, expected);
        } else {
            QVERIFY(!result.ok());
            QVERIFY2(result.message().contains(refusal, Qt::CaseInsensitive),
                     qPrintable(result.message()));
        }
    }

    // The bytes behind a shorter text stay as they were.
    void bytesBehindKept() {
        DeviceSlot slot = Base();
        StoreField(slot.text, "A long room name here");
        const Result<DeviceSlot> result =
            SetDeviceCell(slot, 5, DeviceColumn::Text, "Hall", Zones());
        QVERIFY(result.ok());
        // The expectation starts from the slot with the long text, not from Base(), so whatever
        // StoreField leaves behind "Hall" is in it too and takes part in the comparison.
        DeviceSlot expected = slot;
        StoreField(expected.text, "Hall");
        QCOMPARE(*result, expected);
    }

    // Pasted rows: matched by a header or by order; any bad cell and nothing changes.
    void paste_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("ids");       // device IDs of slots 10, 11 after it
        QTest::addColumn<QStringList>("texts");    // texts of slots 10, 11 after it
        QTest::addColumn<QStringList>("problems"); // what each problem begins with
        // The cells are placed by the names above them: Text stands before Device ID here. The
        // header uses up no slot, so the two rows below it go to slots 10 and 11.
        QTest::newRow("by header")
            << "Text\tDevice ID\nBed A\t501\nBed B\t502\n"
            << QList<int>{501, 502} << QStringList{"Bed A", "Bed B"} << QStringList{};
        // Without a header the cells count from the Slot column on. The 3 does not choose a slot:
        // the row goes to slot 10, the first one selected. Fewer rows than selected slots are
        // allowed, and slot 11 keeps its 258.
        QTest::newRow("by order, slot column ignored")
            << "3\t601\tBed C\tFollower\tyes\tno\tNormal\t1\tno\tSound\tLobby, Exits\t\r\n"
            << QList<int>{601, 258} << QStringList{"Bed C", "Room 214"} << QStringList{};
        QTest::newRow("header of another case, the export's Other Bits ignored")
            << "other bits\t TEXT \t\nType 0x80\tHall\t\n"
            << QList<int>{258, 258} << QStringList{"Hall", "Room 214"} << QStringList{};
        QTest::newRow("rows copied from the zone matrix, its zone lamps ignored")
            << "Slot\tDevice ID\tText\tLobby (001)\tWard A (002)\tExits (003)\n"
               "3\t501\tBed A\tyes\tno\tno\n"
            << QList<int>{501, 258} << QStringList{"Bed A", "Room 214"} << QStringList{};
        // A first line is a header only when every cell of it names a column.
        QTest::newRow("data row with a text that names a column")
            << "3\t601\tEgress\tFollower\tyes\tno\tNormal\t1\tno\tSound\tLobby\t\n"
               "4\t602\tyes\tFollower\tyes\tno\tNormal\t1\tno\tSound\tLobby\t\n"
            << QList<int>{601, 602} << QStringList{"Egress", "yes"} << QStringList{};
        QTest::newRow("data row with a text that names a column, few cells")
            << "3\t603\tText\tLatching\tno\tyes\tEmergency\t2\tyes\t\t\t\n"
            << QList<int>{603, 258} << QStringList{"Text", "Room 214"} << QStringList{};
        // "Notes" names no column, so the first line is read as data by order. Its second cell,
        // "Text", then stands in the Device ID column and is no number, and neither is "Hall" in
        // the row below.
        QTest::newRow("partial header is data")
            << "Notes\tText\nanything\tHall\n"
            << QList<int>{258, 258} << QStringList{"Room 214", "Room 214"}
            << QStringList{"Row 1, column 2 (Device ID)", "Row 2, column 2 (Device ID)"};
        // Rows are counted from the first pasted line, header included, so the 0 stands in row 2.
        // The good cells beside the bad ones are not applied either: slot 11 keeps 258, not 7.
        QTest::newRow("bad cells listed")
            << "Device ID\tType\n0\tFollower\n7\tSticky\n"
            << QList<int>{258, 258} << QStringList{"Room 214", "Room 214"}
            << QStringList{"Row 2, column 1 (Device ID)", "Row 3, column 2 (Type)"};
        QTest::newRow("texts a configuration file would give back otherwise")
            << "Text\n Bed A\n'Bed B'\n"
            << QList<int>{258, 258} << QStringList{"Room 214", "Room 214"}
            << QStringList{"Row 2, column 1 (Text): the text begins or ends with a blank",
                           "Row 3, column 1 (Text): the text is enclosed in quotation marks"};
        QTest::newRow("too many rows")
            << "1\n2\n3\n"
            << QList<int>{258, 258} << QStringList{"Room 214", "Room 214"}
            << QStringList{"3 rows are pasted into 2 selected rows"};
        QTest::newRow("too many cells")
            << "Text\nHall\tExtra\n"
            << QList<int>{258, 258} << QStringList{"Room 214", "Room 214"}
            << QStringList{"Row 2, column 2"};
    }
    void paste() {
        QFETCH(QString, text);
        QFETCH(QList<int>, ids);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, problems);
        DeviceTable table;
        table.Initialise();
        table[10] = Base();
        table[11] = Base();
        const DevicePaste paste = PasteDeviceRows(text, {10, 11}, table, Zones());
        // The counts are compared first because the loop indexes paste.problems by the length of
        // the expected list. QCOMPARE leaves the function on a mismatch, so the index cannot run
        // past the end.
        QCOMPARE(paste.problems.size(), problems.size());
        for (int i = 0; i < problems.size(); ++i)
            QVERIFY2(paste.problems[i].startsWith(problems[i]), qPrintable(paste.problems[i]));
        // The changes are written even where problems are expected. Those rows expect 258 and
        // "Room 214" in both slots, so a paste that reported problems and still changed a device
        // ID or a text would fail below.
        for (const auto& [index, slot] : paste.changes)
            table[index] = slot;
        QCOMPARE(paste.ok(), problems.isEmpty());
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(table[10 + i].deviceId, ids[i]);
            QCOMPARE(SlotText(table[10 + i]), texts[i]);
        }
    }

    // One change to many devices: what each of slots 10, 11, 12 holds after it, or the
    // problems.
    void bulkEdit_data() {
        // Picks the edit that the switch in bulkEdit() builds. A row with another edit needs a
        // case of its own there, or the edit stays as constructed.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<int>>("zoneMasks");
        QTest::addColumn<QList<int>>("outputs");
        QTest::addColumn<QStringList>("problems");
        const QStringList kept = {"Room 214", "Room 214", "Room 214"};
        // Both numbers run with the place in the selection: the IDs from 401 and {n} from 7, so
        // slot 12 gets 403 and "Room 9 Bed A".
        QTest::newRow("numbered ids and texts")
            << 0 << QList<int>{401, 402, 403}
            << QStringList{"Room 7 Bed A", "Room 8 Bed A", "Room 9 Bed A"} << QList<int>{1, 1, 1}
            << QList<int>{1, 1, 1} << QStringList{};
        // Starting from 0b001, switching 0b110 on and 0b001 off gives the mask 0b110. The outputs
        // go from Sound alone to 0b100 in the same way.
        QTest::newRow("zone lamps and outputs added and removed")
            << 1 << QList<int>{258, 258, 258} << kept << QList<int>{0b110, 0b110, 0b110}
            << QList<int>{0b100, 0b100, 0b100} << QStringList{};
        // Slot 10 would get 16777215, which is still allowed; the next two run past it. Slot 10
        // keeps 258 all the same, as one refused device stops the whole edit.
        QTest::newRow("device ids past the last")
            << 2 << QList<int>{258, 258, 258} << kept << QList<int>{1, 1, 1} << QList<int>{1, 1, 1}
            << QStringList{"Slot 11: the device ID 16777216", "Slot 12: the device ID 16777217"};
        // A controller holds eight zone lamps: the ninth can be removed, never added.
        QTest::newRow("the ninth zone lamp added")
            << 4 << QList<int>{258, 258, 258} << kept << QList<int>{1, 1, 1} << QList<int>{1, 1, 1}
            << QStringList{"Zone lamp 9 cannot be given to a device: a controller holds eight "
                           "zone lamps"};
        QTest::newRow("the ninth zone lamp removed")
            << 5 << QList<int>{258, 258, 258} << kept << QList<int>{1, 1, 1} << QList<int>{1, 1, 1}
            << QStringList{};
        // The pattern has 24 characters besides {n}, and the numbers 10 to 12 add two, which makes
        // 26. A number of one digit would give 25 and fit.
        QTest::newRow("texts too long")
            << 3 << QList<int>{258, 258, 258} << kept << QList<int>{1, 1, 1} << QList<int>{1, 1, 1}
            << QStringList{"Slot 10: The text has 26", "Slot 11: The text has 26",
                           "Slot 12: The text has 26"};
    }
    void bulkEdit() {
        QFETCH(int, kind);
        QFETCH(QList<int>, ids);
        QFETCH(QStringList, texts);
        QFETCH(QList<int>, zoneMasks);
        QFETCH(QList<int>, outputs);
        QFETCH(QStringList, problems);
        DeviceTable table;
        table.Initialise();
        for (int i = 10; i <= 12; ++i)
            table[i] = Base();
        DeviceBulkEdit edit;
        switch (kind) {
        case 0:
            edit.firstDeviceId = 401;
            edit.textPattern = QStringLiteral("Room {n} Bed A");
            edit.firstNumber = 7;
            break;
        case 1:
            edit.zonesOn = 0b110;
            edit.zonesOff = 0b001;
            edit.outputsOn = 0b100;
            edit.outputsOff = kOutputSound;
            break;
        case 2:
            edit.firstDeviceId = 16777215;
            break;
        case 3:
            edit.textPattern = QStringLiteral("A much longer text {n} here");
            edit.firstNumber = 10;
            break;
        case 4:
            edit.zonesOn = 1u << 8;
            break;
        case 5:
            // The bit has to be in the table before the edit, or there would be nothing to remove.
            // Each mask then goes from 0b100000001 back to 1.
            for (int i = 10; i <= 12; ++i)
                table[i].zoneMask |= 1u << 8;
            edit.zonesOff = 1u << 8;
            break;
        }
        const DevicePaste result = ApplyBulkEdit(edit, {10, 11, 12}, table, Zones());
        QCOMPARE(result.problems.size(), problems.size());
        for (int i = 0; i < problems.size(); ++i)
            QVERIFY2(result.problems[i].startsWith(problems[i]), qPrintable(result.problems[i]));
        for (const auto& [index, slot] : result.changes)
            table[index] = slot;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(table[10 + i].deviceId, ids[i]);
            QCOMPARE(SlotText(table[10 + i]), texts[i]);
            QCOMPARE(int(table[10 + i].zoneMask), zoneMasks[i]);
            QCOMPARE(int(table[10 + i].outputFlags), outputs[i]);
        }
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in a source file, and it has to follow the class.
QTEST_GUILESS_MAIN(TestDeviceCells)
#include "test_devicecells.moc"
