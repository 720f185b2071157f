#pragma once

#include "model/DeviceColumns.h"
#include "model/DeviceTable.h"
#include "model/Result.h"
#include "model/ZoneLampList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace qn520 {

// The device table as a spreadsheet file, the form a spreadsheet opens without questions:
// UTF-8 with a byte-order mark, comma-separated, CR LF, a header row of the overview's column
// names (DeviceColumnNames), then one row per used slot from 1 to 300 in slot order with the
// texts the Device Data page shows: flags as "yes" and "no", types and priorities as words,
// outputs as "Sound, Relay 2", zone lamps by name separated by ";" (a ";" or "\" inside a
// name escaped by a "\"; zone lamps whose entries are alike by their numbers, "Zone lamp 5"),
// and a last column "Other Bits" with the flag bits no named column carries ("Type 0x80,
// Output 0x100") and the zone lamp bits no name stands for, past the list's end or past its
// eighth zone lamp ("Zone 0x300"), so that every bit comes back. A field is quoted when it holds a
// comma, a quotation mark, a tab, a line break or blanks at either end; one that a spreadsheet
// would take for a formula (it begins with "=", "+", "-", "@", a tab or a carriage return) gets a
// leading apostrophe, which the import takes off again.
QByteArray ExportDeviceCsv(const DeviceTable& table, const ZoneLampList& zones);

// The file of ExportDeviceCsv when its own import (into the same zone lamps) gives every used
// slot back with the values it has; otherwise nothing to write, and the message "Nothing was
// exported: ..." with a line per slot and problem ("Slot 5: the dome ID "300" is not a number
// from 0 to 255"), code EINVAL. Values that a file holds but a spreadsheet row does not take
// (a device ID outside 1 to 16777215, a dome ID above 255, a capcode that is not digits, flag
// words past three digits) are refused so.
Result<QByteArray> CheckedDeviceCsv(const DeviceTable& table, const ZoneLampList& zones);

// A spreadsheet file of 300 devices has some 30 KB: a file above this size is refused before
// it is read, and an import keeps at most this many problems (it counts the rest).
inline constexpr qint64 kMaxDeviceCsvBytes = 1024 * 1024;
inline constexpr std::size_t kMaxCsvProblems = 1000;

// The file's bytes for ImportDeviceCsv: "Cannot read <path>: <reason>" when it cannot be read
// or is larger than kMaxDeviceCsvBytes (code EFBIG), which is told before reading it.
Result<QByteArray> ReadDeviceCsvFile(const QString& path);

// One thing wrong in a file to import.
struct CsvProblem {
    int line = 0;   // the file's line on which the row begins, from 1
    int column = 0; // the field's place in its row, from 1; 0 when the whole row or file is meant
    QString message;

    // "Line 4, column 12 (Text): the text has 27 characters; a device text holds at most 25"
    QString Text() const;
    bool operator==(const CsvProblem&) const = default;
};

// The outcome of an import: the new table when the whole file is right, else every problem
// found, in file order, and no table.
struct DeviceCsvImport {
    std::optional<DeviceTable> table;
    std::vector<CsvProblem> problems; // the first kMaxCsvProblems
    std::size_t problemsNotKept = 0;  // those past them

    bool ok() const { return table.has_value(); }
    // The problems one a line; past `limit` lines (all when negative) a last line says how
    // many more there are.
    QString ProblemsText(int limit = -1) const;
};

// Reads a spreadsheet file of devices into a new table: every slot 1 to 300 that no row names
// is free and holds a new window's values; slot 0, which no row can name, is taken from
// `current`. The file is checked whole before anything is taken, so a file with any problem
// gives no table at all.
//
// Read as a spreadsheet writes it back: UTF-8 with or without a byte-order mark (a file that
// is no UTF-8 is read as Windows-1252, a UTF-16 one by its mark), fields quoted or not, lines
// ending in CR LF, LF or CR, commas, or semicolons or tabs when the header row is separated by
// them. The header row names the columns in any order, case and blanks aside; every column of
// the overview must be there and other columns are ignored. Empty rows are skipped.
//
// Refused: a slot outside 1 to 300 or given twice, a device ID outside 1 to 16777215 (what the
// three octets of a device record carry), a word or yes/no that is none of the page's, a dome
// ID outside 0 to 255, an output other than "Sound" and "Relay 1" to "Relay 6", a zone lamp
// name that is not in `zones`, that stands for several of them or that is past the eighth (a
// controller holds eight), a capcode that is not up to 7 digits, a text longer than 25
// characters or with a character that Windows-1252 cannot hold or a NUL, "Other Bits" that a
// named column carries or that make a flag word larger than a device record carries (999), a
// file above kMaxDeviceCsvBytes.
DeviceCsvImport ImportDeviceCsv(QByteArrayView bytes, const ZoneLampList& zones,
                                const DeviceTable& current);

// The text of one overview column of the slot at index read by the rules of an import: the
// slot with that one value changed (every other value and the bytes behind the text and
// capcode kept), or why the value is refused. Zone lamps are named as the import names them,
// separated by ";"; outputs by ",". The Slot column cannot be changed.
Result<DeviceSlot> SetDeviceCell(const DeviceSlot& slot, int index, DeviceColumn column,
                                 const QString& text, const ZoneLampList& zones);

// The text of the zone lamps of a mask as SetDeviceCell and the import read it back.
QString ZoneLampsCellText(SlotNumber mask, const ZoneLampList& zones);

// Rows pasted from a spreadsheet: tab-separated lines. When every cell of the first line is
// empty or names a column of the overview, the file's "Other Bits" or a zone lamp's heading of
// the zone matrix (case and blanks aside) it is a header and the cells go into the columns it
// names (the others are ignored);
// otherwise the first line is a row too and the cells go into the overview's columns in
// order, from the first. Row i goes into the slot targets[i]; rows beyond the targets are
// refused. The whole paste is checked first: any problem, and there are no slots.
struct DevicePaste {
    std::vector<std::pair<int, DeviceSlot>> changes;
    // "Row 2, column 3 (Type): the type "Sticky" is none of Momentary, Follower and Latching"
    QStringList problems;

    bool ok() const { return problems.isEmpty(); }
};
DevicePaste PasteDeviceRows(const QString& text, const std::vector<int>& targets,
                            const DeviceTable& table, const ZoneLampList& zones);

} // namespace qn520
