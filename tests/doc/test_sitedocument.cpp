/*
 * Drives one SiteDocument through its setters and its undo stack and compares the whole
 * configuration after every kind of change, its undo and its redo. The helper Apply makes a change
 * and hands back the configuration it should lead to, built beside the document, so a test needs
 * no expected values of its own. The remaining tests follow the state that hangs on the position
 * in the undo stack: whether the document is modified, which file or version its caption names,
 * and whether it stands at a load that broke off. Every test function makes a fresh document, so
 * no steps carry over from one to the next.
 */
#include "TestSlots.h"
#include "doc/SiteDocument.h"

#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

using namespace qn520;

namespace {

// One value for each way of changing the document that Apply knows; the test tables pass these
// values as row data.
enum class Change { Slot, Slots, Table, ZoneLamps, Settings, Replace, Record };

// The id goes into the slot's name as well, so slots made with different ids never compare equal,
// and a slot left at the wrong index shows up in a comparison.
DeviceSlot Room(int id) {
    return MakeSlot(id, kTypeFollower | kFlagActive, kOutputSound, 1, 0b1, "123",
                    QStringLiteral("Room %1").arg(id));
}

// Makes the change on doc; returns the configuration it should give.
Configuration Apply(SiteDocument& doc, Change change) {
    // A copy taken before the change: the cases below alter it by hand and the document by its
    // setter, and the caller compares the two.
    Configuration after = doc.configuration();
    switch (change) {
    case Change::Slot:
        after.devices[5] = Room(5);
        doc.SetSlot(5, Room(5), QStringLiteral("Edit Device 5"));
        break;
    case Change::Slots: {
        // Pairs of table index and new slot: indexes 1 to 12 get the ids 101 to 112. All twelve go
        // in by one call and must make one undo step. Index 2 may already hold Room(2), as in
        // steps(), and the undo has to bring that back, not a blank slot.
        std::vector<std::pair<int, DeviceSlot>> changes;
        for (int i = 1; i <= 12; ++i) {
            changes.emplace_back(i, Room(100 + i));
            after.devices[i] = Room(100 + i);
        }
        doc.SetSlots(changes, QStringLiteral("Edit Selected (12 devices)"));
        break;
    }
    case Change::Table:
        // Starts from a fresh table, not from the copy, so a device set earlier has to disappear
        // with this step and return with its undo.
        after.devices = DeviceTable();
        after.devices.Initialise();
        after.devices[300] = Room(9);
        doc.SetTable(after.devices, QStringLiteral("Import CSV"));
        break;
    case Change::ZoneLamps:
        after.zones.replace(2, QStringLiteral("Lobby=042"));
        doc.SetZoneLamps(after.zones, QStringLiteral("Edit Zone Lamp"));
        break;
    case Change::Settings:
        after.settings.faultHours = 9;
        doc.SetSettings(after.settings, QStringLiteral("Edit General"));
        break;
    case Change::Replace:
        after = Configuration::Blank();
        // The clock is left out of the expected settings because the document does not count it as
        // a value. Station, zone lamps and device 1 are then set so that the step touches all
        // three parts.
        after.settings = SiteDocument::WithoutClock(after.settings);
        after.settings.station = 7;
        after.zones = ZoneLampList(QStringList{"A=1"});
        after.devices[1] = Room(1);
        doc.Replace(after, QStringLiteral("Load from File"));
        break;
    case Change::Record: {
        // Must be copied before the storage is written: the two lines after it change the document
        // directly, and Record is only told the states before and after.
        const Configuration before = doc.configuration();
        doc.tableStorage()[40] = Room(40);
        // Also makes a second Record on the same document a real change: slot 40 then already
        // holds Room(40), but the list grows by another line.
        doc.zoneLampStorage().append(QStringLiteral("Extra=009"));
        after = doc.configuration();
        doc.Record(before, after, QStringLiteral("Load from QN520"));
        break;
    }
    }
    return after;
}

} // namespace

class TestSiteDocument : public QObject {
    Q_OBJECT
private slots:
    // Each step: the state after it, after its undo (the start again) and after its redo.
    void steps_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("parts");
        QTest::newRow("slot") << Change::Slot << "Edit Device 5" << int(SiteDocument::Table);
        QTest::newRow("slots") << Change::Slots << "Edit Selected (12 devices)"
                               << int(SiteDocument::Table);
        QTest::newRow("table") << Change::Table << "Import CSV" << int(SiteDocument::Table);
        QTest::newRow("zone lamps")
            << Change::ZoneLamps << "Edit Zone Lamp" << int(SiteDocument::ZoneLamps);
        QTest::newRow("settings") << Change::Settings << "Edit General"
                                  << int(SiteDocument::Settings);
        QTest::newRow("replace") << Change::Replace << "Load from File"
                                 << int(SiteDocument::Settings | SiteDocument::ZoneLamps |
                                        SiteDocument::Table);
        // Settings is missing here because this change writes only to the table and the zone lamp
        // storage.
        QTest::newRow("record") << Change::Record << "Load from QN520"
                                << int(SiteDocument::ZoneLamps | SiteDocument::Table);
    }
    void steps() {
        QFETCH(Change, change);
        QFETCH(QString, name);
        QFETCH(int, parts);
        SiteDocument doc;
        // Gives the document one step and a device before the change under test. The undo must
        // therefore return to this state and not to an empty document, and the count afterwards is
        // 2.
        doc.SetSlot(2, Room(2), QStringLiteral("Edit Device 2"));
        const Configuration start = doc.configuration();
        // Created after the first step, so it holds only signals of the change under test and of
        // its undo and redo.
        QSignalSpy changed(&doc, &SiteDocument::changed);
        const Configuration after = Apply(doc, change);
        QCOMPARE(doc.configuration(), after);
        QCOMPARE(doc.undoStack().count(), 2);
        QCOMPARE(doc.undoText(), name);
        QVERIFY(!changed.isEmpty());
        // A change may send more than one signal; the last one has to name exactly the parts that
        // changed.
        QCOMPARE(int(changed.last().at(0).value<SiteDocument::Parts>()), parts);
        doc.Undo();
        QCOMPARE(doc.configuration(), start);
        QCOMPARE(doc.redoText(), name);
        QCOMPARE(int(changed.last().at(0).value<SiteDocument::Parts>()), parts);
        doc.Redo();
        QCOMPARE(doc.configuration(), after);
    }

    // The document stands at a load that broke off only as long as that step is the last one
    // done: an undo or another step ends it, a redo or an undo back to it brings it back.
    // Whole steps never count.
    void brokenOffStep_data() {
        QTest::addColumn<Change>("next");
        QTest::newRow("slot") << Change::Slot;
        QTest::newRow("settings") << Change::Settings;
        QTest::newRow("zone lamps") << Change::ZoneLamps;
        QTest::newRow("whole load") << Change::Record;
    }
    void brokenOffStep() {
        QFETCH(Change, next);
        SiteDocument doc;
        QVERIFY(!doc.isBrokenOff());
        // A load recorded without the last argument counts as whole, so the document does not
        // stand at a broken-off load after it.
        Apply(doc, Change::Record);
        QVERIFY(!doc.isBrokenOff());
        // Taken after the whole load, so undoing the broken-off one leads back to that load's
        // result, with slot 7 as it was.
        const Configuration before = doc.configuration();
        doc.tableStorage()[7] = Room(7);
        doc.Record(before, doc.configuration(), QStringLiteral("Load from QN520"),
                   SiteDocument::Completeness::BrokenOff);
        QVERIFY(doc.isBrokenOff());
        doc.Undo();
        QVERIFY(!doc.isBrokenOff());
        QCOMPARE(doc.configuration(), before);
        doc.Redo();
        QVERIFY(doc.isBrokenOff());
        Apply(doc, next);
        QVERIFY(!doc.isBrokenOff());
        // Takes back only the step made by Apply; the broken-off load is the last step done again.
        doc.Undo();
        QVERIFY(doc.isBrokenOff());
    }

    // A change to the same value is no step.
    void noChangeNoStep() {
        SiteDocument doc;
        doc.SetSlot(3, doc.table()[3], QStringLiteral("Edit Device 3"));
        doc.SetTable(doc.table(), QStringLiteral("Import CSV"));
        doc.SetZoneLamps(doc.zoneLamps(), QStringLiteral("Edit Zone Lamp"));
        doc.Record(doc.configuration(), doc.configuration(), QStringLiteral("Load from QN520"));
        QCOMPARE(doc.undoStack().count(), 0);
        QVERIFY(!doc.isModified());
    }

    // Typing into one settings field is one step; changing it back removes the step.
    void settingsMerge() {
        SiteDocument doc;
        SiteSettings s = doc.settings();
        // Three calls with the same step text, 2, 12 and 18 hours, leave a single step that holds
        // the last value.
        for (int hours : {1 + 1, 12, 18}) {
            s.faultHours = hours;
            doc.SetSettings(s, QStringLiteral("Edit General"));
        }
        QCOMPARE(doc.undoStack().count(), 1);
        QCOMPARE(doc.settings().faultHours, 18);
        // Back to the default the document started with: the merged step would now lead from a
        // value to the same value, so it goes and the count drops from 1 to 0.
        s.faultHours = SiteSettings().faultHours;
        doc.SetSettings(s, QStringLiteral("Edit General"));
        QCOMPARE(doc.undoStack().count(), 0);
        QVERIFY(!doc.isModified());
    }

    // The clock is not a value of the configuration: it changes nothing.
    void clockIsNoChange() {
        SiteDocument doc;
        SiteSettings s = doc.settings();
        s.currentHour = QStringLiteral("11");
        s.currentDate = QStringLiteral("16/12/2026");
        doc.SetSettings(s, QStringLiteral("Edit General"));
        QCOMPARE(doc.undoStack().count(), 0);
    }

    // Saved, changed, undone back to the saved state: clean again; redone: modified.
    void cleanState() {
        SiteDocument doc;
        QSignalSpy caption(&doc, &SiteDocument::captionChanged);
        QVERIFY(!doc.isModified());
        QCOMPARE(doc.Caption("Tool"), QStringLiteral("Tool"));
        doc.SetSlot(1, Room(1), QStringLiteral("Edit Device 1"));
        QVERIFY(doc.isModified());
        QCOMPARE(doc.Caption("Tool"), QStringLiteral("Tool*"));
        doc.MarkSaved(QStringLiteral("/tmp/site/North Wing.ini"));
        QVERIFY(!doc.isModified());
        QCOMPARE(doc.Caption("Tool"), QStringLiteral("Tool - North Wing.ini"));
        QCOMPARE(doc.DisplayName(), QStringLiteral("North Wing.ini"));
        doc.SetSlot(2, Room(2), QStringLiteral("Edit Device 2"));
        QCOMPARE(doc.Caption("Tool"), QStringLiteral("Tool - North Wing.ini*"));
        doc.Undo();
        QVERIFY(!doc.isModified());
        // Goes back past the save: the stack is at its start, but the saved state includes device
        // 1, so the document counts as modified. The redo returns to the saved position.
        doc.Undo();
        QVERIFY(doc.isModified());
        doc.Redo();
        QVERIFY(!doc.isModified());
        // The caption text changes at six calls above: two edits, the save, two undos and the
        // redo. The check sets only a lower bound.
        QVERIFY(caption.count() >= 5);
    }

    // A version opened from the site book: no file, clean, named in the caption and the
    // question; a save names the file again.
    void versionHasNoFile() {
        SiteDocument doc;
        doc.MarkSaved(QStringLiteral("/tmp/site/site.ini"));
        // Leaves an unsaved change, so the clean state checked below must come from MarkVersion
        // itself.
        doc.SetSlot(2, Room(2), QStringLiteral("Edit Device 2"));
        doc.MarkVersion(QStringLiteral("north.ini@1a2b3c4"));
        QVERIFY(doc.filePath().isEmpty());
        QVERIFY(!doc.isModified());
        QCOMPARE(doc.Caption("Tool"), QStringLiteral("Tool - north.ini@1a2b3c4"));
        QCOMPARE(doc.DisplayName(), QStringLiteral("north.ini@1a2b3c4"));
        doc.SetSlot(3, Room(3), QStringLiteral("Edit Device 3"));
        QCOMPARE(doc.Caption("Tool"), QStringLiteral("Tool - north.ini@1a2b3c4*"));
        doc.MarkSaved(QStringLiteral("/tmp/site/copy.ini"));
        QCOMPARE(doc.Caption("Tool"), QStringLiteral("Tool - copy.ini"));
    }

    // The Com Port is not kept: a change of it alone is no step.
    void comPortIsNoStep() {
        SiteDocument doc;
        SiteSettings settings = doc.settings();
        settings.comPort = 5;
        doc.SetSettings(settings, QStringLiteral("Edit General"));
        QVERIFY(!doc.canUndo());
        QVERIFY(!doc.isModified());
        // The settings still carry Com Port 5; the changed hours alone make this a step.
        settings.faultHours = 9;
        doc.SetSettings(settings, QStringLiteral("Edit General"));
        QVERIFY(doc.canUndo());
    }

    // Reset: no history, no file, clean.
    void reset() {
        SiteDocument doc;
        doc.SetSlot(1, Room(1), QStringLiteral("Edit Device 1"));
        doc.MarkSaved(QStringLiteral("a.ini"));
        // Now there is history, a file name and an unsaved change, so Reset has something to clear
        // for each check below.
        doc.SetSlot(2, Room(2), QStringLiteral("Edit Device 2"));
        doc.Reset(Configuration::Blank());
        QVERIFY(!doc.canUndo());
        QVERIFY(!doc.isModified());
        QVERIFY(doc.filePath().isEmpty());
        QCOMPARE(doc.table()[1], Configuration::Blank().devices[1]);
    }

    // At least 100 steps can be taken back.
    void hundredSteps() {
        SiteDocument doc;
        const Configuration start = doc.configuration();
        // The indexes run from 2 to 151, a different slot for every edit, so no edit repeats an
        // earlier slot.
        for (int i = 1; i <= 150; ++i)
            doc.SetSlot(1 + i % 300, Room(i), QStringLiteral("Edit Device %1").arg(i));
        int undone = 0;
        // Counts until nothing is left to undo, so a stack that dropped its oldest steps would
        // give fewer than 150 and would not get back to the start.
        while (doc.canUndo()) {
            doc.Undo();
            ++undone;
        }
        QCOMPARE(undone, 150);
        QCOMPARE(doc.configuration(), start);
    }
};

// Runs the tests with a QCoreApplication only, so the document has to work without a GUI.
QTEST_GUILESS_MAIN(TestSiteDocument)
#include "test_sitedocument.moc"
