/*
 * Reads a spreadsheet file of devices and turns it into a complete device table, or into a list of
 * problems. ReadDeviceCsvFile fetches the bytes under a size limit. ImportDeviceCsv then decodes
 * them, splits them into rows, finds the columns by the header row and hands each further row to a
 * RowChecker. Problems in the file or its header end the import early, while those in the rows are
 * gathered together. The result holds a table only when there was no problem at all, so a file is
 * taken whole or not at all.
 */
#include "CsvDialect.h"
#include "DeviceCsv.h"
#include "DeviceCsvCheck.h"
#include "FileAccess.h"

#include "model/DeviceColumns.h"

#include <QFileInfo>

#include <cerrno>

namespace qn520 {

using namespace csv;

namespace {

// The size is rounded up, so a file one byte over the limit is not shown with the limit's own
// figure.
QString TooLargeText(qint64 size) {
    return QStringLiteral("the file has %1 KB; a spreadsheet file of devices has at most %2 KB "
                          "(300 devices take some 30 KB), so it is not one")
        .arg((size + 1023) / 1024)
        .arg(kMaxDeviceCsvBytes / 1024);
}

} // namespace

Result<QByteArray> ReadDeviceCsvFile(const QString& path) {
    const QFileInfo info(path);
    // Looked at before reading, so that a huge file is not loaded just to be refused. A path that
    // is no regular file goes on to ReadWholeFile().
    if (info.isFile() && info.size() > kMaxDeviceCsvBytes)
        return Failure{QStringLiteral("Cannot read %1: %2").arg(path, TooLargeText(info.size())),
                       EFBIG};
    const Result<QByteArray> bytes = ReadWholeFile(path);
    if (!bytes)
        return Failure{QStringLiteral("Cannot read %1: %2").arg(path, bytes.message()),
                       bytes.code()};
    if (bytes->size() > kMaxDeviceCsvBytes) // grown since it was looked at
        return Failure{QStringLiteral("Cannot read %1: %2").arg(path, TooLargeText(bytes->size())),
                       EFBIG};
    return bytes;
}

QString CsvProblem::Text() const {
    // Column 0 stands for a problem of the whole line. The message is filled in last, so that a
    // "%1" in a cell it quotes is not taken for a place to fill.
    if (column > 0)
        return QStringLiteral("Line %1, column %2: %3").arg(line).arg(column).arg(message);
    return QStringLiteral("Line %1: %2").arg(line).arg(message);
}

// A negative limit shows all problems that were kept. With 5 kept, 2 only counted and a limit of
// 3, the text has three problems and "... and 4 more".
QString DeviceCsvImport::ProblemsText(int limit) const {
    QStringList lines;
    const std::size_t all = problems.size() + problemsNotKept;
    for (const CsvProblem& problem : problems) {
        if (limit >= 0 && lines.size() == limit)
            break;
        lines << problem.Text();
    }
    if (all > std::size_t(lines.size()))
        lines << QStringLiteral("... and %1 more").arg(all - std::size_t(lines.size()));
    return lines.join(u'\n');
}

DeviceCsvImport ImportDeviceCsv(QByteArrayView bytes, const ZoneLampList& zones,
                                const DeviceTable& current) {
    DeviceCsvImport result;
    // Checked here as well, because the bytes need not come from ReadDeviceCsvFile().
    if (bytes.size() > kMaxDeviceCsvBytes) {
        result.problems.push_back({1, 0, TooLargeText(bytes.size())});
        return result;
    }
    const QByteArray utf8 = AsUtf8(bytes);
    RowReader reader(Delimiter(utf8));
    if (!reader.Read(utf8)) {
        result.problems.push_back(reader.problem());
        return result;
    }
    std::vector<CsvRow>& rows = reader.rows();
    // Done for the header too, and before any name or value is compared.
    for (CsvRow& row : rows)
        for (QString& field : row.fields)
            field = Restored(field);
    // Has to come before rows.front() below, which needs a row.
    if (rows.empty()) {
        result.problems.push_back(
            {1, 0,
             QStringLiteral("the file is empty; it must begin with a row of the column names (%1)")
                 .arg(DeviceColumnNames().join(QStringLiteral(", ")))});
        return result;
    }

    // Where each column stands in the rows.
    const CsvRow& header = rows.front();
    // -1 marks a column not found yet. The columns may stand in any order, and headings that match
    // no name are passed over.
    std::array<int, kDeviceColumnCount> where;
    where.fill(-1);
    for (int at = 0; at < header.fields.size(); ++at) {
        const QString name = header.fields[at].trimmed();
        for (int c = 0; c < kDeviceColumnCount; ++c) {
            if (name.compare(DeviceColumnNames()[c], Qt::CaseInsensitive) != 0)
                continue;
            // The first of two equal columns keeps its place; the second is reported, which ends
            // the import below.
            if (where[std::size_t(c)] >= 0)
                result.problems.push_back({header.line, at + 1,
                                           QStringLiteral("the column %1 is given twice (also "
                                                          "column %2)")
                                               .arg(Quoted(DeviceColumnNames()[c]))
                                               .arg(where[std::size_t(c)] + 1)});
            else
                where[std::size_t(c)] = at;
        }
    }
    // Optional, so its absence is no problem; -1 tells the RowChecker to skip it.
    int otherBitsAt = -1;
    for (int at = 0; at < header.fields.size() && otherBitsAt < 0; ++at)
        if (header.fields[at].trimmed().compare(kOtherBitsColumn, Qt::CaseInsensitive) == 0)
            otherBitsAt = at;
    QStringList missing;
    for (int c = 0; c < kDeviceColumnCount; ++c)
        if (where[std::size_t(c)] < 0)
            missing << Quoted(DeviceColumnNames()[c]);
    if (!missing.isEmpty())
        result.problems.push_back(
            {header.line, 0,
             QStringLiteral("the header row lacks the column%1 %2; it must name all of %3")
                 .arg(missing.size() > 1 ? QStringLiteral("s") : QString(),
                      missing.join(QStringLiteral(", ")),
                      DeviceColumnNames().join(QStringLiteral(", ")))});
    // The rows must not be checked with a column missing: RowChecker would use its -1 as an index
    // into the fields.
    if (!result.problems.empty())
        return result;

    // Starts from a fresh table, not from the current one, so a slot without a row in the file
    // does not keep its present device. Slot 0 cannot be given by a row, as these count from 1,
    // and is carried over.
    DeviceTable table;
    table.Initialise();
    table[0] = current[0];
    // The checker holds references to these objects, so they have to outlive it.
    const ZoneNames names(zones);
    ProblemList problems(result);
    RowChecker checker(where, otherBitsAt, names, table, problems);
    for (std::size_t r = 1; r < rows.size(); ++r)
        checker.Check(rows[r]);
    if (result.problems.empty())
        result.table = table;
    return result;
}

} // namespace qn520
