/*
 * Writes a device table as a spreadsheet file that the import can read back. Export builds the
 * bytes row by row, with the named columns first and then one column for the flag bits they do not
 * carry. ExportDeviceCsv returns these bytes unchecked. CheckedDeviceCsv imports them again and
 * compares slot by slot, and gives a failure naming the slots if anything would come back changed.
 */
#include "CsvDialect.h"
#include "DeviceCsv.h"
#include "DeviceCsvCheck.h"

#include "model/DeviceColumns.h"
#include "model/SlotText.h"

#include <cerrno>
#include <map>

namespace qn520 {
namespace {

using namespace csv;

// The need for quotes is judged on the neutralised value, since that is what gets written. Blanks
// at the ends are quoted too, so that they count as part of the value.
QString CsvField(const QString& cell) {
    const QString value = Neutralised(cell);
    const bool quote = value.contains(u',') || value.contains(u'"') || value.contains(u'\r') ||
                       value.contains(u'\n') || value.contains(u'\t') ||
                       (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!quote)
        return value;
    // A quotation mark inside is doubled: 5" bell is written as "5"" bell".
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

void AppendRow(QByteArray& out, const QStringList& fields) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += CsvField(fields[i]).toUtf8();
    }
    // Export() counts these line ends to keep track of lines, so the two must change together.
    out += "\r\n";
}

// The bits no named column carries: "Type 0x80, Output 0x100, Zone 0x300"; empty when there
// are none.
QString OtherBitsText(const DeviceSlot& slot, const ZoneNames& names) {
    QStringList parts;
    // Only the digits are put in upper case; the "0x" stays as it is, because
    // RowChecker::OtherBits() looks for a small x.
    auto add = [&parts](const char* what, unsigned bits) {
        if (bits != 0)
            parts << QString::fromLatin1(what) + QStringLiteral(" 0x") +
                         QString::number(bits, 16).toUpper();
    };
    add("Type", OtherDeviceBits(slot.deviceFlags));
    add("Output", OtherOutputBits(slot.outputFlags));
    // The counterpart of ZoneNames::Text(), which writes the carried bits. With three zone lamps
    // listed, a mask of 0x305 gives 0x300 here, and the names of the first and third lamp there.
    add("Zone", slot.zoneMask & ~unsigned(names.Carried()));
    return parts.join(QStringLiteral(", "));
}

// The file; `lines`, when given, receives the line each slot's row begins on.
QByteArray Export(const DeviceTable& table, const ZoneLampList& zones, std::map<int, int>* lines) {
    // The byte order mark lets a spreadsheet program recognise the text as UTF-8.
    QByteArray out = kUtf8Bom.toByteArray();
    AppendRow(out, DeviceColumnNames() + QStringList{kOtherBitsColumn});
    const ZoneNames names(zones);
    QStringList fields;
    int line = 2;
    for (int index : ListedSlots(table, false)) {
        if (lines)
            lines->emplace(line, index);
        fields.clear();
        for (int c = 0; c < kDeviceColumnCount; ++c)
            fields << (DeviceColumn(c) == DeviceColumn::ZoneLamps
                           ? names.Text(table[index].zoneMask)
                           : DeviceColumnText(DeviceColumn(c), index, table[index], zones));
        fields << OtherBitsText(table[index], names);
        // Marks where this row begins, so only its own line ends are counted. A text with one CR
        // LF inside gives two, and the next row begins two lines further on.
        const qsizetype start = out.size();
        AppendRow(out, fields);
        // A line break inside a quoted text continues the row on the next line.
        line += int(QByteArrayView(out).sliced(start).count("\r\n"));
    }
    return out;
}

// Whether the import gave back the slot as the table holds it; the bytes behind a text's NUL
// are no value of it.
bool SameValues(const DeviceSlot& a, const DeviceSlot& b) {
    // Two unused slots are equal whatever their other fields hold.
    return a.used() == b.used() &&
           (!a.used() || (a.deviceId == b.deviceId && a.outputFlags == b.outputFlags &&
                          a.deviceFlags == b.deviceFlags && a.domeId == b.domeId &&
                          a.zoneMask == b.zoneMask && FieldValue(a.text) == FieldValue(b.text) &&
                          FieldValue(a.capcode) == FieldValue(b.capcode)));
}

} // namespace

QByteArray ExportDeviceCsv(const DeviceTable& table, const ZoneLampList& zones) {
    return Export(table, zones, nullptr);
}

Result<QByteArray> CheckedDeviceCsv(const DeviceTable& table, const ZoneLampList& zones) {
    std::map<int, int> lines;
    QByteArray bytes = Export(table, zones, &lines);
    // The table goes in as the current one, so slot 0 of the result is a copy of its own, and the
    // comparison below can begin at slot 1.
    const DeviceCsvImport back = ImportDeviceCsv(bytes, zones, table);
    QStringList problems;
    auto slotOf = [&lines](int line) {
        auto at = lines.upper_bound(line);
        return at == lines.begin() ? 0 : std::prev(at)->second;
    };
    for (const CsvProblem& problem : back.problems)
        problems << QStringLiteral("Slot %1: %2").arg(slotOf(problem.line)).arg(problem.message);
    if (back.problemsNotKept > 0)
        problems << QStringLiteral("... and %1 more").arg(back.problemsNotKept);
    // Only a result without problems has a table to compare with.
    if (back.ok())
        for (int i = 1; i <= kLastSlot; ++i)
            if (!SameValues(table[i], (*back.table)[i]))
                problems << QStringLiteral("Slot %1: an import would give it other values").arg(i);
    if (problems.isEmpty())
        return bytes;
    return Failure{QStringLiteral("Nothing was exported: an import of the spreadsheet file would "
                                  "not give these devices back as they are; change them, then "
                                  "export again.\n") +
                       problems.join(u'\n'),
                   EINVAL};
}

} // namespace qn520
