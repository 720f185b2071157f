/*
 * Turns the bytes of a spreadsheet file into rows of text, and guards cells that would run as
 * formulas. AsUtf8 settles the encoding, Delimiter finds the separator in that UTF-8, and a
 * RowReader made with it feeds libcsv, whose callbacks gather fields into current_ and finished
 * rows into rows_. Read and the callbacks share startLine_ and ended_, which is how a row keeps
 * the line it began on.
 */
#include "CsvDialect.h"

#include "model/CodePage.h"

#include <QStringDecoder>

#include <algorithm>

namespace qn520::csv {

bool LooksLikeFormula(QStringView value) {
    // Each pass peels one apostrophe: "'=1" counts as a formula because "=1" does, so it is
    // exported as "''=1" and comes back as "'=1". "'abc" does not count and passes through
    // unchanged both ways.
    while (!value.isEmpty()) {
        const QChar c = value.front();
        if (c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r')
            return true;
        if (c != u'\'')
            return false;
        value = value.sliced(1);
    }
    return false;
}

QString Neutralised(const QString& value) {
    return LooksLikeFormula(value) ? u'\'' + value : value;
}

QString Restored(const QString& cell) {
    return cell.startsWith(u'\'') && LooksLikeFormula(QStringView(cell).sliced(1)) ? cell.mid(1)
                                                                                   : cell;
}

bool RowReader::Read(QByteArrayView bytes) {
    int line = 0;
    bool inRow = false;
    for (qsizetype pos = 0; pos < bytes.size();) {
        qsizetype end = pos;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        const bool content = end > pos;
        // CR LF is taken as one line end; counted as two, it would put every later line number
        // out.
        if (end < bytes.size())
            end += (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1;
        ++line;
        if (!inRow)
            startLine_ = line;
        ended_ = false;
        const auto length = std::size_t(end - pos);
        // libcsv stops early on an error, so a short count means failure, reported on the line
        // being parsed.
        if (csv_parse(&parser_, bytes.data() + pos, length, &Field, &RowEnd, this) != length) {
            problem_ = CsvProblem{line, 0, ParseError(csv_error(&parser_))};
            return false;
        }
        if (ended_)
            inRow = false;
        else if (content)
            inRow = true;
        pos = end;
    }
    // Finishing also delivers a last row that has no line break after it.
    if (csv_fini(&parser_, &Field, &RowEnd, this) != 0) {
        problem_ =
            CsvProblem{startLine_, 0,
                       QStringLiteral("a quoted field is not closed: a quotation mark is missing")};
        return false;
    }
    return true;
}

QString RowReader::ParseError(int error) {
    if (error == CSV_EPARSE)
        return QStringLiteral(
            "a quotation mark stands where it may not. A field that holds a quotation "
            "mark, a separator or a line break must be enclosed in quotation marks, and "
            "each quotation mark inside it doubled");
    return QString::fromUtf8(csv_strerror(error));
}

void RowReader::Field(void* bytes, std::size_t length, void* data) {
    auto* self = static_cast<RowReader*>(data);
    self->current_.fields.append(
        bytes ? QString::fromUtf8(static_cast<const char*>(bytes), qsizetype(length)) : QString());
}

void RowReader::RowEnd(int, void* data) {
    auto* self = static_cast<RowReader*>(data);
    self->current_.line = self->startLine_;
    const bool empty = std::all_of(self->current_.fields.cbegin(), self->current_.fields.cend(),
                                   [](const QString& f) { return f.trimmed().isEmpty(); });
    // A row of nothing but blanks is dropped here, yet current_ is still reset so its fields do
    // not run into the next row.
    if (!empty)
        self->rows_.push_back(std::move(self->current_));
    self->current_ = CsvRow{};
    self->ended_ = true;
}

QByteArray AsUtf8(QByteArrayView bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes[0] == '\xFF' ? QStringConverter::Utf16LE
                                                : QStringConverter::Utf16BE);
        return QString(utf16(bytes)).toUtf8();
    }
    if (bytes.startsWith(kUtf8Bom))
        bytes = bytes.sliced(kUtf8Bom.size());
    QStringDecoder utf8(QStringConverter::Utf8);
    // The decoder works only when its result becomes a QString, so this must come before
    // hasError() is asked.
    const QString text = utf8(bytes);
    if (utf8.hasError())
        return FromAnsi(bytes).toUtf8();
    return bytes.toByteArray();
}

char Delimiter(QByteArrayView utf8) {
    qsizetype begin = 0;
    while (begin < utf8.size() && (utf8[begin] == '\r' || utf8[begin] == '\n'))
        ++begin;
    qsizetype end = begin;
    while (end < utf8.size() && utf8[end] != '\r' && utf8[end] != '\n')
        ++end;
    const QByteArrayView header = utf8.sliced(begin, end - begin);
    // The order decides: a header holding both a comma and a semicolon is split at commas.
    for (char c : {',', ';', '\t'})
        if (header.contains(c))
            return c;
    return ',';
}

} // namespace qn520::csv
