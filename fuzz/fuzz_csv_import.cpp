// Any bytes imported as a spreadsheet file of devices: either a clean refusal, every problem
// naming a line of the file and no table, or a table that exports to a file which imports
// back to the same table and exports to the same bytes again. Slot 0, which no row can name,
// always keeps the current table's values.
#include "FuzzCheck.h"
#include "config/DeviceCsv.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace qn520;

namespace {

// Zone lamps as a site has them: a name given twice, one with a blank and one without a name,
// a separator and an escape inside names, one that looks like a formula, and two entries alike.
const ZoneLampList& Zones() {
    static const ZoneLampList zones(QStringList{"Lobby=001", "Ward A=002", "Ward A=003", "=004",
                                                "Stairs; east=005", "Kitchen=006", "Back\\;=007",
                                                "+Roof=008", "Gate=009", "Gate=009"});
    return zones;
}

const DeviceTable& Current() {
    static const DeviceTable current = [] {
        DeviceTable table;
        table[0].deviceId = 99;
        table[7].deviceId = 7;
        return table;
    }();
    return current;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const DeviceCsvImport imported = ImportDeviceCsv(bytes, Zones(), Current());
    if (!imported.ok()) {
        FUZZ_CHECK(!imported.problems.empty());
        FUZZ_CHECK(!imported.ProblemsText().isEmpty());
        const qsizetype lines = bytes.count('\n') + bytes.count('\r') + 1;
        for (const CsvProblem& problem : imported.problems) {
            FUZZ_CHECK(problem.line >= 1 && problem.line <= lines);
            FUZZ_CHECK(problem.column >= 0);
            FUZZ_CHECK(!problem.message.isEmpty());
        }
        return 0;
    }
    FUZZ_CHECK(imported.problems.empty());
    const DeviceTable& table = *imported.table;
    FUZZ_CHECK(table[0] == Current()[0]);

    const QByteArray exported = ExportDeviceCsv(table, Zones());
    const DeviceCsvImport again = ImportDeviceCsv(exported, Zones(), Current());
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(*again.table == table);
    FUZZ_CHECK(ExportDeviceCsv(*again.table, Zones()) == exported);
    return 0;
}
