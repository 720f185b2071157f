// qn520-bench-editing: the document's steps with all 300 slots used: "Edit Selected" over 300
// devices and its undo, a paste of 300 rows from a spreadsheet, and the memory 100 undo steps
// of whole-table changes hold.

#include "BenchMessages.h"
#include "BenchTiming.h"
#include "config/DeviceBulkEdit.h"
#include "doc/SiteDocument.h"
#include "model/CodePage.h"
#include "model/DeviceColumns.h"
#include "ui/AllDevicesPage.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTableView>

#include <cstdio>
#include <unistd.h>

using namespace qn520;

namespace {

// Fills slots 1 to kLastSlot and leaves slot 0 as Initialise sets it. The variant goes into both
// the id and the text, so two variants differ in every used slot: slot 5 gets id 1005 in variant 1
// and 2005 in variant 2. With 300 slots the id ranges of two variants never overlap.
DeviceTable FullTable(int variant) {
    DeviceTable table;
    table.Initialise();
    for (int i = 1; i <= kLastSlot; ++i) {
        table[i].deviceId = 1000 * variant + i;
        // Only the low three bits are used (slot 13 gets 5), so bit 3 of the edit's zonesOn is
        // clear in every device beforehand.
        table[i].zoneMask = std::uint16_t(i % 8);
        StoreField(table[i].text, ToAnsi(QStringLiteral("Room %1 Bed A %2").arg(i).arg(variant)));
    }
    return table;
}

// The second field of statm counts resident pages, so 25600 pages of 4096 bytes give 100 MiB. A
// file that cannot be opened, or a missing field, gives 0.
double ResidentMiB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bench::StopAtMessageBoxes("qn520-bench-editing");
    SiteDocument doc(Configuration{SiteSettings{}, ZoneLampList::Defaults(), FullTable(1)},
                     nullptr);
    AllDevicesPage page(doc, [] { return SiteSettings{}; });
    page.resize(900, 600);
    // The view is found by its object name, which must match the name the page gives it.
    auto* view = page.findChild<QTableView*>(QStringLiteral("DeviceView"));
    view->selectAll();
    std::printf("selected: %zu devices\n", page.SelectedSlots().size());

    DeviceBulkEdit edit;
    // The new text and an id start outside the 1001 to 1300 of FullTable(1) make the edit a real
    // change for the devices.
    edit.textPattern = QStringLiteral("Room {n} Bed B");
    edit.zonesOn = 0b1010;
    edit.firstDeviceId = 5001;
    // The table's columns are measured again at each change only while it is on screen.
    auto editAndUndo = [&](const char* where) {
        // Each edit starts from the table before it, so that it changes all 300 devices.
        const auto [editMin, editMedian] = bench::Time(
            20,
            [&] {
                while (doc.canUndo())
                    doc.Undo();
                // EditSelected works on the current selection, so it is made anew instead of
                // relying on it to outlast the undo.
                view->selectAll();
            },
            [&] { page.EditSelected(edit); });
        const auto [undoMin, undoMedian] = bench::Time(
            20,
            [&] {
                // The measured Undo takes the edit back, so each round must apply one again first.
                view->selectAll();
                page.EditSelected(edit);
            },
            [&] { doc.Undo(); });
        std::printf("Edit Selected, 300 devices, %s: min %.2f ms, median %.2f ms\n", where, editMin,
                    editMedian);
        std::printf("its undo, %s: min %.2f ms, median %.2f ms\n", where, undoMin, undoMedian);
    };
    editAndUndo("table not on screen");
    page.show();
    editAndUndo("table on screen");
    // The paste below is therefore measured with the table off screen.
    page.hide();

    // Each row's cells by column, so that the rows follow the table's column order.
    QStringList lines = {DeviceColumnNames().join(u'\t')};
    for (int i = 1; i <= kLastSlot; ++i) {
        // The list starts with one empty cell per column, because set() assigns by index and does
        // not append.
        QStringList cells(kDeviceColumnCount);
        auto set = [&cells](DeviceColumn column, const QString& text) {
            cells[int(column)] = text;
        };
        set(DeviceColumn::Slot, QString::number(i));
        set(DeviceColumn::DeviceId, QString::number(7000 + i));
        set(DeviceColumn::Text, QStringLiteral("Pasted room %1").arg(i));
        set(DeviceColumn::Type, QStringLiteral("Follower"));
        set(DeviceColumn::Active, QStringLiteral("yes"));
        set(DeviceColumn::Egress, QStringLiteral("no"));
        set(DeviceColumn::Priority, QStringLiteral("Normal"));
        set(DeviceColumn::DomeId, QStringLiteral("1"));
        set(DeviceColumn::DomeLight, QStringLiteral("no"));
        set(DeviceColumn::Outputs, QStringLiteral("Sound, Relay 2"));
        set(DeviceColumn::ZoneLamps, QStringLiteral("Zone0, Zone3"));
        set(DeviceColumn::Capcode, QStringLiteral("1234"));
        lines << cells.join(u'\t');
    }
    // Header and rows form 301 lines, with tabs between cells and a newline after each line, the
    // last included.
    QGuiApplication::clipboard()->setText(lines.join(u'\n') + u'\n');
    const auto [pasteMin, pasteMedian] = bench::Time(
        20,
        [&] {
            // Starting again from FullTable(1) keeps every paste a full change, from ids 1001 to
            // 1300 to ids 7001 to 7300. It also leaves nothing to undo, which is why canUndo after
            // the last round tells whether the paste was taken.
            doc.Reset(Configuration{SiteSettings{}, ZoneLampList::Defaults(), FullTable(1)});
            page.Refresh();
            view->selectAll();
        },
        [&] { page.DeviceViewPaste(); });
    std::printf("paste of 300 rows: min %.2f ms, median %.2f ms (undo steps: %s)\n", pasteMin,
                pasteMedian, doc.canUndo() ? "1" : "none - the paste was refused");

    // The paste's undo step goes before the first reading, so that the growth belongs to the 100
    // steps alone.
    doc.Reset(Configuration{SiteSettings{}, ZoneLampList::Defaults(), FullTable(1)});
    const double before = ResidentMiB();
    // Variants run from 2 to 101, so that each step differs from the table before it, the first
    // one from the variant 1 just set.
    for (int step = 0; step < 100; ++step)
        doc.SetTable(FullTable(step + 2), QStringLiteral("Import CSV"));
    const double after = ResidentMiB();
    int undone = 0;
    // Counts the steps really held. The memory was read before this loop, so undoing does not
    // alter the figure.
    while (doc.canUndo()) {
        doc.Undo();
        ++undone;
    }
    std::printf("100 whole-table steps: resident %.1f -> %.1f MiB (+%.1f MiB); %d undone\n", before,
                after, after - before, undone);
    return 0;
}
