// The zone matrix model: a row per used device, a check box column per zone lamp, and a
// check changed as one "Edit Device N" step that touches that one bit of the device.
#include "TestSlots.h"
#include "ui/ZoneMatrixModel.h"

#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <memory>

using namespace qn520;

class TestZoneMatrixModel : public QObject {
    Q_OBJECT
    SiteDocument doc_;
    std::unique_ptr<ZoneMatrixModel> model_;

    QModelIndex zoneCell(int slot, int zone) const {
        return model_->index(model_->rowOf(slot), ZoneMatrixModel::columnOf(zone));
    }
    QStringList header() const {
        QStringList texts;
        for (int c = 0; c < model_->columnCount(); ++c)
            texts << model_->headerData(c, Qt::Horizontal).toString();
        return texts;
    }

private slots:
    // Slots 3 and 20 used, slot 0 used but never listed; three zone lamps, one without an ID.
    // Slot 3 lights the first and the third zone lamp and has bit 9, which has no zone lamp.
    void init() {
        DeviceTable& table = doc_.tableStorage();
        table = DeviceTable();
        table.Initialise();
        table[3] = MakeSlot(100, kTypeLatching, kOutputSound, 1, 0b1000000101, "", "Room 214");
        table[20] = MakeSlot(9, kTypeFollower, 0, 1, 0b010, "", QStringLiteral("K\u00fcche"));
        table[0] = MakeSlot(5, kTypeFollower, 0, 1, 0, "", "never listed");
        doc_.zoneLampStorage() = ZoneLampList(QStringList{"East Wing=001", "Lobby=", "Exits=003"});
        doc_.undoStack().clear();
        model_ = std::make_unique<ZoneMatrixModel>(doc_);
    }
    void cleanup() { model_.reset(); }

    // Rows are the used devices in slot order, the device's own columns first, then the zone
    // lamps by name and ID; only the zone lamps' cells are check boxes.
    void rowsAndColumns() {
        QCOMPARE(model_->rowCount(), 2);
        QCOMPARE(model_->slotAt(0), 3);
        QCOMPARE(model_->slotAt(1), 20);
        QCOMPARE(header(), (QStringList{"Slot", "Device ID", "Text", "East Wing (001)", "Lobby",
                                        "Exits (003)"}));
        const QModelIndex row = model_->index(model_->rowOf(20), 0);
        QCOMPARE(row.siblingAtColumn(0).data().toString(), QStringLiteral("20"));
        QCOMPARE(row.siblingAtColumn(1).data().toString(), QStringLiteral("9"));
        QCOMPARE(row.siblingAtColumn(2).data().toString(), QStringLiteral("K\u00fcche"));
        for (int c = 0; c < model_->columnCount(); ++c) {
            const bool zone = c >= kZoneMatrixLeadCount;
            QCOMPARE(bool(model_->flags(row.siblingAtColumn(c)) & Qt::ItemIsUserCheckable), zone);
            QCOMPARE(row.siblingAtColumn(c).data(Qt::CheckStateRole).isValid(), zone);
            QCOMPARE(row.siblingAtColumn(c).data(ZoneMatrixModel::kSlotRole).toInt(), 20);
        }
    }

    // A check mark for each bit of a zone lamp; zoneMask has 16 bits, so a 17th zone lamp
    // gets no column.
    void checksFollowTheBits() {
        const QList<QPair<int, QList<bool>>> rows = {{3, {true, false, true}},
                                                     {20, {false, true, false}}};
        for (const auto& [slot, checked] : rows)
            for (int zone = 0; zone < 3; ++zone)
                QCOMPARE(zoneCell(slot, zone).data(Qt::CheckStateRole).toInt(),
                         int(checked[zone] ? Qt::Checked : Qt::Unchecked));
        ZoneLampList many;
        for (int i = 0; i < 17; ++i)
            many.append(QStringLiteral("Zone%1=000").arg(i));
        doc_.zoneLampStorage() = many;
        model_->Refresh();
        QCOMPARE(model_->columnCount(), kZoneMatrixLeadCount + ZoneLampList::kMaskBits);
    }

    // Checking or unchecking a cell is one step named after the device; it changes that bit
    // alone (bit 9, beyond the zone lamps, stays), Undo puts the bit back, and a check set
    // as it already is makes no step.
    void toggleIsOneStep_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("zone");
        QTest::addColumn<int>("mask");
        QTest::newRow("check") << 3 << 1 << 0b1000000111;
        QTest::newRow("uncheck") << 3 << 2 << 0b1000000001;
        QTest::newRow("uncheck the only one") << 20 << 1 << 0;
    }
    void toggleIsOneStep() {
        QFETCH(int, slot);
        QFETCH(int, zone);
        QFETCH(int, mask);
        const DeviceSlot before = doc_.table()[slot];
        const QModelIndex cell = zoneCell(slot, zone);
        const bool wasChecked = cell.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        QSignalSpy changed(model_.get(), &QAbstractItemModel::dataChanged);
        QVERIFY(
            model_->setData(cell, wasChecked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(doc_.table()[slot].zoneMask, mask);
        DeviceSlot expected = before;
        expected.zoneMask = std::uint16_t(mask);
        QCOMPARE(doc_.table()[slot], expected);
        QCOMPARE(doc_.undoStack().count(), 1);
        QCOMPARE(doc_.undoText(), QStringLiteral("Edit Device %1").arg(slot));
        // The view is told through the page's refresh after the document's change.
        model_->Refresh();
        QVERIFY(changed.count() >= 1);
        QCOMPARE(zoneCell(slot, zone).data(Qt::CheckStateRole).toInt() == Qt::Checked, !wasChecked);

        QVERIFY(
            model_->setData(cell, wasChecked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(doc_.undoStack().count(), 1);
        doc_.Undo();
        QCOMPARE(doc_.table()[slot], before);
    }

    // A list of ten zone lamps, as a file may bring: a controller holds eight, so the ninth
    // and tenth can be cleared where a device lights them, but not checked.
    void zoneLampsPastTheEighthOnlyCleared_data() {
        QTest::addColumn<int>("zone");
        QTest::addColumn<bool>("on");        // the device lights it
        QTest::addColumn<bool>("checkable"); // the cell takes a change
        QTest::newRow("the eighth, off") << 7 << false << true;
        QTest::newRow("the ninth, off") << 8 << false << false;
        QTest::newRow("the ninth, on") << 8 << true << true;
        QTest::newRow("the tenth, off") << 9 << false << false;
    }
    void zoneLampsPastTheEighthOnlyCleared() {
        QFETCH(int, zone);
        QFETCH(bool, on);
        QFETCH(bool, checkable);
        QStringList entries;
        for (int i = 1; i <= 10; ++i)
            entries << QStringLiteral("Z%1=%2").arg(i).arg(i);
        doc_.zoneLampStorage() = ZoneLampList(entries);
        doc_.tableStorage()[3].zoneMask = std::uint16_t(on ? 1u << zone : 0u);
        model_->Refresh();
        QCOMPARE(model_->columnCount(), kZoneMatrixLeadCount + 10);
        const QModelIndex cell = zoneCell(3, zone);
        QCOMPARE(bool(model_->flags(cell) & Qt::ItemIsUserCheckable), checkable);
        QCOMPARE(model_->setData(cell, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole),
                 checkable);
        QCOMPARE(doc_.table()[3].zoneMask, std::uint16_t(checkable == on ? 0u : 1u << zone));
        QCOMPARE(doc_.undoStack().count(), checkable ? 1 : 0);
        if (!checkable)
            QVERIFY2(cell.data(Qt::ToolTipRole).toString().contains("a controller holds eight"),
                     qPrintable(cell.data(Qt::ToolTipRole).toString()));
    }

    // The leading columns take no check, and a check goes nowhere but into the document.
    void otherCellsRefused() {
        QVERIFY(!model_->setData(model_->index(0, 0), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!model_->setData(zoneCell(3, 1), QStringLiteral("x"), Qt::EditRole));
        QCOMPARE(doc_.undoStack().count(), 0);
    }

    // With the same rows and zone lamps a refresh tells of changed cells and keeps the model
    // (a view keeps its current cell); a device added or a zone lamp removed resets it.
    void refresh() {
        QSignalSpy reset(model_.get(), &QAbstractItemModel::modelReset);
        QSignalSpy headers(model_.get(), &QAbstractItemModel::headerDataChanged);
        doc_.zoneLampStorage().setName(1, QStringLiteral("Hall"));
        model_->Refresh();
        QCOMPARE(reset.count(), 0);
        QCOMPARE(headers.count(), 1);
        QCOMPARE(model_->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Hall"));
        doc_.tableStorage()[7] = MakeSlot(70, kTypeFollower, 0, 1, 0, "", "Seven");
        model_->Refresh();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model_->rowOf(7), 1);
        doc_.zoneLampStorage() = ZoneLampList(QStringList{"East Wing=001"});
        model_->Refresh();
        QCOMPARE(reset.count(), 2);
        QCOMPARE(model_->columnCount(), kZoneMatrixLeadCount + 1);
    }
};

QTEST_MAIN(TestZoneMatrixModel)
#include "test_zonematrixmodel.moc"
