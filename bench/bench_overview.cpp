// qn520-bench-overview [repetitions]
// Times the device overview with all 300 slots used: the All Devices tab's filter on one typed
// character and its sort by each column, the export and the import of the spreadsheet file,
// and the site report as PDF. Prints the minimum and the median of each over the repetitions
// (default 25; 5 for the PDF).

#include "BenchMessages.h"
#include "BenchTiming.h"
#include "config/DeviceCsv.h"
#include "model/CodePage.h"
#include "model/Configuration.h"
#include "model/DeviceColumns.h"
#include "model/SlotText.h"
#include "report/SiteReport.h"
#include "ui/DeviceTableModel.h"

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>

using namespace qn520;

namespace {

// Every used slot gets values worked out from its number, so each run measures the same data. Slot
// 0 stays as Blank() leaves it.
Configuration FullSite() {
    Configuration c = Configuration::Blank();
    c.zones =
        ZoneLampList(QStringList{"East Wing=001", "West Wing=002", "Lobby=003", "Caf\u00e9=004",
                                 "Stairs=005", "Garden=006", "Office=007", "Kitchen=008"});
    for (int i = 1; i <= kLastSlot; ++i) {
        DeviceSlot& s = c.devices[i];
        s.deviceId = 0x010000 + i;
        // Gives 1 to 127 and never 0: slot 126 gets 127 and slot 127 starts again at 1.
        s.outputFlags = std::uint16_t(1 + (i % 127));
        // The three patterns have different periods, so the flags mix: slot 15 has type 0, is odd
        // and so has egress, and as a multiple of 5 has emergency too.
        s.deviceFlags = std::uint16_t(DeviceTypeFlag(i % 3) | kFlagActive |
                                      (i % 2 ? kFlagEgress : 0) | (i % 5 ? 0 : kFlagEmergency));
        // Wraps at 256, so slot 256 gets 0 and slot 300 gets 44.
        s.domeId = std::uint16_t(i % 256);
        s.zoneMask = std::uint16_t(i % 256);
        StoreField(s.capcode, QByteArray::number(1000000 + i));
        // The comma and the quotes make the CSV export quote and escape this cell, and the
        // accented letter takes the code page conversion along.
        StoreField(s.text, ToAnsi(QStringLiteral("Room %1 caf\u00e9, \"north\"").arg(i)));
    }
    return c;
}

using Figure = std::pair<double, double>; // minimum and median in ms
using qn520::bench::Time;

// Expects the minimum first and the median second, in the order that Time returns them.
void Print(const char* what, Figure f) {
    std::printf("%-44s min %8.3f ms   median %8.3f ms\n", what, f.first, f.second);
}

[[noreturn]] void Fail(const QString& message) {
    std::fprintf(stderr, "qn520-bench-overview: %s\n", qPrintable(message));
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    // The platform is chosen when QApplication is constructed, so the default must be set before
    // that. A value from the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::StopAtMessageBoxes("qn520-bench-overview");
    // A word that is no number reads as 0 and is raised to 1, so there is at least one round.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    Configuration site = FullSite();

    DeviceTableModel model(site.devices, site.zones);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(DeviceTableModel::kSortRole);
    proxy.setSortCaseSensitivity(Qt::CaseInsensitive);
    // Column -1 makes the proxy match the filter against all columns.
    proxy.setFilterKeyColumn(-1);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.sort(int(DeviceColumn::Slot));
    // With no filter set, each slot must be listed, or the figures would describe a smaller table.
    if (proxy.rowCount() != kLastSlot)
        Fail(QStringLiteral("%1 rows listed, not %2").arg(proxy.rowCount()).arg(kLastSlot));

    // The first typed character, from an empty filter, one that no cell holds: every cell of
    // every row is looked at.
    int shown = 0;
    Print("filter on one typed character",
          Time(
              repetitions, [&] { proxy.setFilterFixedString(QString()); },
              [&] {
                  proxy.setFilterFixedString(QStringLiteral("q"));
                  // Reading the count inside the measured step makes sure the filtered rows are
                  // worked out before the clock stops.
                  shown = proxy.rowCount();
              }));
    // A kept row would mean that a cell matched, and the search of that row could have ended
    // early.
    if (shown != 0)
        Fail(QStringLiteral("the filter kept %1 rows").arg(shown));
    // The sorts below need all rows back.
    proxy.setFilterFixedString(QString());

    Figure worstSort;
    for (int c = 0; c < kDeviceColumnCount; ++c) {
        // Sorting by another column first, 1 for column 0 and 0 for the others, keeps the measured
        // sort from finding its rows already in order.
        const Figure f = Time(
            repetitions, [&] { proxy.sort(c == 0 ? 1 : 0, Qt::AscendingOrder); },
            [&] {
                proxy.sort(c, Qt::DescendingOrder);
                shown = proxy.index(0, c).data().toString().size();
            });
        // Columns are compared by median, and the minimum printed is that of the same column. The
        // pair starts at zero, so the first measured column replaces it.
        if (f.second > worstSort.second)
            worstSort = f;
    }
    // The 12 is fixed text and must follow kDeviceColumnCount if that changes.
    Print("sort by a column (slowest of the 12)", worstSort);

    QByteArray csv;
    Print("export CSV",
          Time(
              repetitions, [] {}, [&] { csv = ExportDeviceCsv(site.devices, site.zones); }));
    DeviceCsvImport imported;
    Print("import CSV", Time(
                            repetitions, [] {},
                            [&] { imported = ImportDeviceCsv(csv, site.zones, site.devices); }));
    // The table is dereferenced only once ok() holds, so the order of the two tests matters.
    // Comparing the exported bytes checks both directions at once.
    if (!imported.ok() || ExportDeviceCsv(*imported.table, site.zones) != csv)
        Fail(QStringLiteral("the import did not give back the exported table: ") +
             imported.ProblemsText(5));

    // The largest file an import reads: rows that are all wrong, up to the size limit.
    QByteArray bad = csv.left(csv.indexOf('\n') + 1);
    const QByteArray badRow = "1,0,Follower,maybe,no,Normal,999,no,Relay 9,Nowhere,12A,x\r\n";
    // The size is tested before a row is added, so the file never passes the limit and ends less
    // than one row (59 bytes) short of it.
    while (bad.size() + badRow.size() <= kMaxDeviceCsvBytes)
        bad += badRow;
    DeviceCsvImport refused;
    Print("import CSV of 1 MB of bad rows",
          Time(
              std::max(1, repetitions / 5), [] {},
              [&] { refused = ImportDeviceCsv(bad, site.zones, site.devices); }));
    // The list must be filled exactly to its cap, which shows that the rows were read and that
    // collecting problems stops there.
    if (refused.ok() || refused.problems.size() != kMaxCsvProblems)
        Fail(QStringLiteral("the bad file kept %1 problems").arg(refused.problems.size()));

    QTemporaryDir dir;
    if (!dir.isValid())
        Fail(QStringLiteral("no temporary folder"));
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    Print("site report as PDF (document, layout, file)",
          Time(
              std::max(1, repetitions / 5), [] {},
              [&] {
                  // Building the document is part of the measured step, and each round writes to
                  // the same path.
                  const auto document = SiteReportDocument(site, pdf, QDateTime::currentDateTime());
                  if (const Result<> written = WriteReportPdf(*document, pdf); !written)
                      Fail(written.message());
              }));
    return 0;
}
