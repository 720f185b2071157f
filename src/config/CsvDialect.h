#pragma once

#include "DeviceCsv.h"

#include <csv.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <vector>

// The forms in which a spreadsheet program writes and reads a file of rows: the text encoding,
// the separator, the quoting of fields and the defence against cells taken for formulas.
// Shared by the writing, the reading and the pasting of the device table.

namespace qn520::csv {

inline constexpr QByteArrayView kUtf8Bom = "\xEF\xBB\xBF";

// A cell a spreadsheet would run as a formula: one that begins with "=", "+", "-", "@", a tab
// or a carriage return; or one that begins with an apostrophe before such a cell, so that
// taking one apostrophe off on import gives back exactly what was exported.
bool LooksLikeFormula(QStringView value);

// The usual defence: a leading apostrophe, which a spreadsheet shows as text and hides.
QString Neutralised(const QString& value);
// The cell as exported before Neutralised: one leading apostrophe before a formula taken off.
QString Restored(const QString& cell);

struct CsvRow {
    int line = 0;
    QStringList fields;
};

// The rows as libcsv finds them, each with the line on which it begins. The parser is fed one
// line at a time, so a row that begins on a line is known to begin there even when a quoted
// field carries it over several lines.
class RowReader {
public:
    explicit RowReader(char delimiter) {
        // Strict: quotation marks must pair as a spreadsheet writes them, so that a quote left
        // open is reported rather than taking the rest of the file into one field.
        csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI);
        csv_set_delim(&parser_, static_cast<unsigned char>(delimiter));
        // Blanks are part of a field: a text may begin or end with them.
        csv_set_space_func(&parser_, [](unsigned char) { return 0; });
    }
    ~RowReader() { csv_free(&parser_); }
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // False when the parser gave up (out of memory); problem_ then says so.
    bool Read(QByteArrayView bytes);

    std::vector<CsvRow>& rows() { return rows_; }
    const CsvProblem& problem() const { return problem_; }

private:
    static QString ParseError(int error);
    static void Field(void* bytes, std::size_t length, void* data);
    static void RowEnd(int, void* data);

    csv_parser parser_{};
    std::vector<CsvRow> rows_;
    CsvRow current_;
    int startLine_ = 1;
    bool ended_ = false;
    CsvProblem problem_;
};

// The file as UTF-8 without a byte-order mark.
QByteArray AsUtf8(QByteArrayView bytes);

// The separator of the header row: a comma, else a semicolon or a tab where the row has one.
char Delimiter(QByteArrayView utf8);

} // namespace qn520::csv
