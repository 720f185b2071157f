#include "DeviceCsv.h"
#include "DeviceCsvCheck.h"

#include "model/DeviceColumns.h"
#include "model/SlotText.h"

namespace qn520 {

using namespace csv;

namespace {

// The one value of a column taken from parsed into slot; of the zone lamps, the bits that no
// cell names (`carried` lacks them) are kept.
void TakeColumn(DeviceSlot& slot, const DeviceSlot& parsed, DeviceColumn column,
                SlotNumber carried) {
    auto flag = [&](SlotNumber bits) {
        slot.deviceFlags = SlotNumber((slot.deviceFlags & ~bits) | (parsed.deviceFlags & bits));
    };
    switch (column) {
    case DeviceColumn::Slot:
        break;
    case DeviceColumn::DeviceId:
        slot.deviceId = parsed.deviceId;
        break;
    case DeviceColumn::Type:
        flag(kTypeMomentary | kTypeFollower | kTypeLatching);
        break;
    case DeviceColumn::Active:
        flag(kFlagActive);
        break;
    case DeviceColumn::Egress:
        flag(kFlagEgress);
        break;
    case DeviceColumn::Priority:
        flag(kFlagEmergency);
        break;
    case DeviceColumn::DomeId:
        slot.domeId = parsed.domeId;
        break;
    case DeviceColumn::DomeLight:
        flag(kFlagDomeEnabled);
        break;
    case DeviceColumn::Outputs:
        slot.outputFlags = parsed.outputFlags;
        break;
    case DeviceColumn::ZoneLamps:
        slot.zoneMask = decltype(slot.zoneMask)((slot.zoneMask & ~unsigned(carried)) |
                                                (parsed.zoneMask & carried));
        break;
    case DeviceColumn::Capcode:
        StoreField(slot.capcode, FieldValue(parsed.capcode));
        break;
    case DeviceColumn::Text:
        StoreField(slot.text, FieldValue(parsed.text));
        break;
    }
}

// Checks the given cells of one slot; the problems of those columns only.
DeviceSlot CheckCells(const DeviceSlot& slot, int index,
                      const std::vector<std::pair<DeviceColumn, QString>>& cells,
                      const ZoneNames& names, std::vector<CsvProblem>& problems) {
    std::array<int, kDeviceColumnCount> where;
    for (int c = 0; c < kDeviceColumnCount; ++c)
        where[std::size_t(c)] = c;
    CsvRow row;
    row.line = 1;
    for (int c = 0; c < kDeviceColumnCount; ++c)
        row.fields << QString();
    // The other columns hold values the check takes without a word.
    row.fields[int(DeviceColumn::Slot)] = QString::number(index);
    row.fields[int(DeviceColumn::DeviceId)] = QStringLiteral("1");
    row.fields[int(DeviceColumn::Priority)] = DevicePriorityNames().value(0);
    for (DeviceColumn c : {DeviceColumn::Active, DeviceColumn::Egress, DeviceColumn::DomeLight})
        row.fields[int(c)] = YesNo(false);
    row.fields[int(DeviceColumn::DomeId)] = QStringLiteral("0");
    for (const auto& [column, text] : cells)
        row.fields[int(column)] = text;
    DeviceTable parsed;
    DeviceCsvImport checked;
    ProblemList found(checked);
    // No column of other bits: a cell edit keeps the slot's bits that no named column carries.
    RowChecker checker(where, -1, names, parsed, found);
    checker.Check(row);
    DeviceSlot result = slot;
    for (const auto& [column, text] : cells) {
        bool refused = false;
        for (const CsvProblem& problem : checked.problems) {
            if (problem.column == int(column) + 1) {
                problems.push_back(problem);
                refused = true;
            }
        }
        if (!refused)
            TakeColumn(result, parsed[index], column, names.Carried());
    }
    return result;
}

// Cells of a zone lamp column copied from the table are separated by ", ".
QString ZoneCell(const QString& cell) {
    if (cell.contains(QChar(kZoneSeparator)))
        return cell;
    return cell.split(QStringLiteral(", ")).join(QChar(kZoneSeparator));
}

} // namespace

Result<DeviceSlot> SetDeviceCell(const DeviceSlot& slot, int index, DeviceColumn column,
                                 const QString& text, const ZoneLampList& zones) {
    if (column == DeviceColumn::Slot)
        return Failure{QStringLiteral("The slot of a device cannot be changed here; copy the "
                                      "device to the other slot instead."),
                       0};
    if (index < 1 || index > kLastSlot)
        return Failure{QStringLiteral("Slot %1 is not one of 1 to %2.").arg(index).arg(kLastSlot),
                       0};
    const ZoneNames names(zones);
    std::vector<CsvProblem> problems;
    const DeviceSlot changed = CheckCells(slot, index, {{column, text}}, names, problems);
    if (!problems.empty()) {
        QString message = problems.front().message;
        message[0] = message[0].toUpper();
        return Failure{message + u'.', 0};
    }
    return changed;
}

QString ZoneLampsCellText(SlotNumber mask, const ZoneLampList& zones) {
    return ZoneNames(zones).Text(mask);
}

DevicePaste PasteDeviceRows(const QString& text, const std::vector<int>& targets,
                            const DeviceTable& table, const ZoneLampList& zones) {
    DevicePaste paste;
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty()) {
        paste.problems << QStringLiteral("There is nothing to paste.");
        return paste;
    }
    // The columns of the cells: named by a header line, else the overview's order. The first
    // line is a header only when every cell of it names a column: a device whose text is
    // "Egress" is a row. The export's "Other Bits" and the zone matrix's zone lamp headings,
    // which a paste does not take, count as names.
    std::vector<std::optional<DeviceColumn>> columns;
    const QStringList first = lines.first().split(u'\t');
    QStringList ignored{kOtherBitsColumn};
    for (int zone = 0; zone < ZoneMatrixZoneCount(zones); ++zone)
        ignored << ZoneMatrixZoneHeading(zones, zone);
    bool header = false, notHeader = false;
    for (const QString& cell : first) {
        const QString name = cell.trimmed();
        std::optional<DeviceColumn> column;
        for (int c = 0; c < kDeviceColumnCount; ++c)
            if (name.compare(DeviceColumnNames()[c], Qt::CaseInsensitive) == 0)
                column = DeviceColumn(c);
        header = header || column.has_value();
        notHeader = notHeader ||
                    (!column && !name.isEmpty() && !ignored.contains(name, Qt::CaseInsensitive));
        columns.push_back(column);
    }
    header = header && !notHeader;
    int firstRow = 0;
    if (header) {
        lines.removeFirst();
        firstRow = 1;
    } else {
        columns.clear();
        for (int c = 0; c < kDeviceColumnCount; ++c)
            columns.push_back(DeviceColumn(c));
    }
    if (lines.size() > qsizetype(targets.size())) {
        paste.problems << QStringLiteral("%1 rows are pasted into %2 selected rows; select as "
                                         "many rows as are pasted.")
                              .arg(lines.size())
                              .arg(targets.size());
        return paste;
    }
    const ZoneNames names(zones);
    for (qsizetype r = 0; r < lines.size(); ++r) {
        const int index = targets[std::size_t(r)];
        const QStringList cells = lines[r].split(u'\t');
        std::vector<std::pair<DeviceColumn, QString>> values;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            if (c >= qsizetype(columns.size())) {
                paste.problems << QStringLiteral("Row %1, column %2: there is no column here "
                                                 "to paste into")
                                      .arg(r + 1 + firstRow)
                                      .arg(c + 1);
                continue;
            }
            // The slot column says where the row came from; the row goes where it is pasted.
            if (!columns[std::size_t(c)] || *columns[std::size_t(c)] == DeviceColumn::Slot)
                continue;
            const DeviceColumn column = *columns[std::size_t(c)];
            values.emplace_back(column,
                                column == DeviceColumn::ZoneLamps ? ZoneCell(cells[c]) : cells[c]);
        }
        std::vector<CsvProblem> problems;
        const DeviceSlot slot = CheckCells(table[index], index, values, names, problems);
        for (const CsvProblem& problem : problems) {
            // The problem's column is the overview's; the paste's column is where it stood.
            const DeviceColumn column = DeviceColumn(problem.column - 1);
            qsizetype at = 0;
            while (at < qsizetype(columns.size()) && columns[std::size_t(at)] != column)
                ++at;
            paste.problems << QStringLiteral("Row %1, column %2 (%3): %4")
                                  .arg(r + 1 + firstRow)
                                  .arg(at + 1)
                                  .arg(DeviceColumnName(column), problem.message);
        }
        paste.changes.emplace_back(index, slot);
    }
    if (!paste.ok())
        paste.changes.clear();
    return paste;
}

} // namespace qn520
