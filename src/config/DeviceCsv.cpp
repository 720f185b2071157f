/*
 * Turns a device table into CSV and back, and checks single cells and pasted rows by the same
 * rules. An import goes from raw bytes to UTF-8, to rows from RowReader, to a map of header names
 * to columns, and then row by row through RowChecker into a fresh table that is handed over only
 * when no problem was found. Single cells and pastes reach the same checks through a made-up row
 * in CheckCells. ZoneNames writes and reads the zone lamp names, and its two directions must stay
 * in step, as must Neutralised and Restored.
 */
#include "DeviceCsv.h"

#include "FileAccess.h"

#include "model/CodePage.h"
#include "model/DeviceColumns.h"
#include "model/SlotText.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <csv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>

namespace qn520 {
namespace {

// Written at the start of an export so that a spreadsheet reads the file as UTF-8. AsUtf8 takes it
// off again, as it would otherwise stick to the first column name and keep it from matching.
constexpr QByteArrayView kUtf8Bom = "\xEF\xBB\xBF";
// Stands between the names in one zone lamp cell. ZoneNames::Text writes its escaped form as a
// literal, so a change here needs one there too.
constexpr char kZoneSeparator = ';';
// The three octets of a device record's ID.
constexpr std::int32_t kMaxDeviceId = 0xFFFFFF;
// Zero is allowed in a file or a cell, so only this upper bound is checked.
constexpr int kMaxDomeId = 255;
// The column of the flag bits that no named column carries; a file may leave it out.
const QString kOtherBitsColumn = QStringLiteral("Other Bits");

// ---- Writing -------------------------------------------------------------------------------

// A cell a spreadsheet would run as a formula: one that begins with "=", "+", "-", "@", a tab
// or a carriage return; or one that begins with an apostrophe before such a cell, so that
// taking one apostrophe off on import gives back exactly what was exported.
bool LooksLikeFormula(QStringView value) {
    // Each round either decides or drops one leading apostrophe, so "''=1" counts as a formula and
    // "'abc" does not. An empty value, or one of apostrophes alone, runs out and is no formula.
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

// The usual defence: a leading apostrophe, which a spreadsheet shows as text and hides.
QString Neutralised(const QString& value) {
    return LooksLikeFormula(value) ? u'\'' + value : value;
}

// Takes one apostrophe off only where Neutralised would have put one: "'=1" gives "=1" and "''=1"
// gives "'=1", while "'abc" was exported unchanged and stays so.
QString Restored(const QString& cell) {
    return cell.startsWith(u'\'') && LooksLikeFormula(QStringView(cell).sliced(1)) ? cell.mid(1)
                                                                                   : cell;
}

QString CsvField(const QString& cell) {
    // The apostrophe goes on before the quoting, so it lands inside the quotation marks and is
    // read back as part of the value.
    const QString value = Neutralised(cell);
    // The comma, the quotation mark and line breaks need quoting for the row to parse. Tabs and
    // blanks at either end are quoted too, since a program reading the file might split or trim
    // there.
    const bool quote = value.contains(u',') || value.contains(u'"') || value.contains(u'\r') ||
                       value.contains(u'\n') || value.contains(u'\t') ||
                       (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!quote)
        return value;
    // Inner quotation marks are doubled before the outer pair goes on, or the outer ones would be
    // doubled as well: a"b becomes "a""b".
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
    out += "\r\n";
}

// ---- Reading the rows ----------------------------------------------------------------------

struct CsvRow {
    // Counted from 1 over the lines of the file, blank ones included, so that a problem points to
    // the line an editor shows.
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
    // The parser holds a buffer that libcsv allocates. It is freed here once; a copied reader
    // would free the same buffer again, hence no copies.
    ~RowReader() { csv_free(&parser_); }
    RowReader(const RowReader&) = delete;
    RowReader& operator=(const RowReader&) = delete;

    // False when the parser gave up (out of memory); problem_ then says so.
    bool Read(QByteArrayView bytes) {
        // line counts the physical lines; inRow tells whether a row begun on an earlier line is
        // still open.
        int line = 0;
        bool inRow = false;
        for (qsizetype pos = 0; pos < bytes.size();) {
            qsizetype end = pos;
            while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
                ++end;
            // Tells whether the line holds anything but its line break. A blank line outside a row
            // opens none, while one inside a quoted field leaves the row open.
            const bool content = end > pos;
            // The line break goes to the parser with its line, and CR LF counts as one; taken as
            // two lines it would throw the numbers off.
            if (end < bytes.size())
                end += (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2
                                                                                                : 1;
            ++line;
            if (!inRow)
                startLine_ = line;
            // RowEnd sets this during csv_parse, so it must be cleared before each line to tell
            // whether the row closed on this one.
            ended_ = false;
            const auto length = std::size_t(end - pos);
            // csv_parse returns how many bytes it took; fewer than given means it stopped at an
            // error. The problem names the line being read, not the one where the row began.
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
        // Closing the parser hands over a last row that has no line break. It fails when a
        // quotation mark is still open, and then the line where that row began is the useful one,
        // as the parser has read on to the end.
        if (csv_fini(&parser_, &Field, &RowEnd, this) != 0) {
            problem_ = CsvProblem{
                startLine_, 0,
                QStringLiteral("a quoted field is not closed: a quotation mark is missing")};
            return false;
        }
        return true;
    }

    // Not const, because ImportDeviceCsv takes the export's apostrophes off in place. The rows are
    // complete once Read has returned true.
    std::vector<CsvRow>& rows() { return rows_; }
    const CsvProblem& problem() const { return problem_; }

private:
    static QString ParseError(int error) {
        if (error == CSV_EPARSE)
            return QStringLiteral(
                "a quotation mark stands where it may not. A field that holds a quotation "
                "mark, a separator or a line break must be enclosed in quotation marks, and "
                "each quotation mark inside it doubled");
        return QString::fromUtf8(csv_strerror(error));
    }
    // libcsv passes a pointer into its own buffer, which it uses again for the next field, so the
    // text is copied out at once. data is the reader given to csv_parse.
    static void Field(void* bytes, std::size_t length, void* data) {
        auto* self = static_cast<RowReader*>(data);
        self->current_.fields.append(
            bytes ? QString::fromUtf8(static_cast<const char*>(bytes), qsizetype(length))
                  : QString());
    }
    static void RowEnd(int, void* data) {
        auto* self = static_cast<RowReader*>(data);
        self->current_.line = self->startLine_;
        // Rows whose fields are all blank are dropped: a line of bare separators below the data
        // brings neither a row nor a problem.
        const bool empty = std::all_of(self->current_.fields.cbegin(), self->current_.fields.cend(),
                                       [](const QString& f) { return f.trimmed().isEmpty(); });
        if (!empty)
            self->rows_.push_back(std::move(self->current_));
        // Reset after a move and after a drop alike, so that no field of this row runs on into the
        // next.
        self->current_ = CsvRow{};
        self->ended_ = true;
    }

    csv_parser parser_{};
    std::vector<CsvRow> rows_;
    CsvRow current_;
    int startLine_ = 1;
    bool ended_ = false;
    CsvProblem problem_;
};

// The file as UTF-8 without a byte-order mark.
QByteArray AsUtf8(QByteArrayView bytes) {
    // A byte-order mark decides first: FF FE means the low octet comes first, FE FF the high one.
    // Left as UTF-16, the text would reach the parser with a zero octet beside each ASCII
    // character.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes[0] == '\xFF' ? QStringConverter::Utf16LE
                                                : QStringConverter::Utf16BE);
        return QString(utf16(bytes)).toUtf8();
    }
    if (bytes.startsWith(kUtf8Bom))
        bytes = bytes.sliced(kUtf8Bom.size());
    // A trial decoding: if any octets are not valid UTF-8, the whole file is taken to be in the
    // ANSI code page instead. An octet 0xE9 followed by a plain letter is such a case, as it opens
    // a sequence that is not completed.
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError())
        return FromAnsi(bytes).toUtf8();
    return bytes.toByteArray();
}

// The separator of the header row: a comma, else a semicolon or a tab where the row has one.
char Delimiter(QByteArrayView utf8) {
    // Line breaks before the header are passed over, as the parser skips blank lines too. An empty
    // file leaves an empty header and falls to the comma.
    qsizetype begin = 0;
    while (begin < utf8.size() && (utf8[begin] == '\r' || utf8[begin] == '\n'))
        ++begin;
    qsizetype end = begin;
    while (end < utf8.size() && utf8[end] != '\r' && utf8[end] != '\n')
        ++end;
    const QByteArrayView header = utf8.sliced(begin, end - begin);
    // The order decides: a header with a comma is split at commas even where it also holds a
    // semicolon. The rows below are not looked at, because there semicolons stand between zone
    // lamps within one cell.
    for (char c : {',', ';', '\t'})
        if (header.contains(c))
            return c;
    return ',';
}

// ---- Checking the values -------------------------------------------------------------------

QString Quoted(const QString& text) {
    return u'"' + text + u'"';
}

// A whole number of plain decimal digits, blanks around it allowed.
std::optional<qint64> Digits(const QString& text) {
    const QString t = text.trimmed();
    // Twelve digits at most keep the conversion well inside 64 bits, so it cannot overflow;
    // callers check the range. A sign is no digit, so "-5" and "+5" both give nothing.
    if (t.isEmpty() || t.size() > 12)
        return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return t.toLongLong();
}

// The item of a word among the page's words, case aside.
std::optional<int> WordItem(const QString& text, const QStringList& words) {
    const QString t = text.trimmed();
    // The position is the answer, so the order of the words matters to callers: RowChecker::Flags
    // reads item 1 as "yes" and as the emergency priority.
    for (int i = 0; i < words.size(); ++i)
        if (t.compare(words[i], Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

// "neither A nor B", "none of A, B and C"
QString NoneOf(const QStringList& words) {
    if (words.size() == 2)
        return QStringLiteral("neither %1 nor %2").arg(words[0], words[1]);
    // words must not be empty, as the last one is set apart after the "and".
    return QStringLiteral("none of %1 and %2")
        .arg(words.first(words.size() - 1).join(QStringLiteral(", ")), words.last());
}

// The names of the zone lamps in the file: each bit's name as the pages show it, or, where
// two zone lamps share that name, the entry as the Device Data page lists it ("Ward A=002").
class ZoneNames {
public:
    explicit ZoneNames(const ZoneLampList& zones) {
        // Three steps work out the labels. Each bit first gets its plain name; a listed lamp whose
        // name occurs more than once then gets its full entry; entries that are still alike give
        // way to numbers.
        for (int bit = 0; bit < ZoneLampList::kMaskBits; ++bit)
            names_[std::size_t(bit)] = ZoneLampLabel(bit, zones).trimmed();
        for (int bit = 0; bit < ZoneLampList::kMaskBits; ++bit) {
            const QString& name = names_[std::size_t(bit)];
            // Entries "Ward A=002" and "Ward A=003" share the name Ward A, so both keep the whole
            // entry as their label, while a name that occurs once stays short.
            const bool shared = std::count(names_.begin(), names_.end(), name) > 1;
            labels_[std::size_t(bit)] =
                shared && bit < zones.count() ? zones.at(bit).trimmed() : name;
        }
        // Zone lamps whose entries are alike too go by their numbers.
        const auto entries = labels_;
        // Counted in the copy, as labels_ changes on the way: once the first of two alike had
        // become "Zone lamp 1", the second would look unique and keep the shared entry.
        for (int bit = 0; bit < ZoneLampList::kMaskBits; ++bit)
            if (std::count(entries.begin(), entries.end(), entries[std::size_t(bit)]) > 1)
                labels_[std::size_t(bit)] = QStringLiteral("Zone lamp %1").arg(bit + 1);
        // Only listed lamps go in, and no more than the mask has bits. The rest of entries_ stays
        // empty, which Find cannot match because Mask passes over empty names.
        for (int i = 0; i < std::min(zones.count(), int(ZoneLampList::kMaskBits)); ++i) {
            entries_[std::size_t(i)] = zones.at(i).trimmed();
            known_ << labels_[std::size_t(i)];
        }
    }

    // The labels separated by ";", a ";" or "\\" inside a label escaped by a "\\".
    QString Text(std::uint16_t mask) const {
        QStringList parts;
        for (int bit = 0; bit < ZoneLampList::kMaskBits; ++bit) {
            if (!(mask & (1u << bit)))
                continue;
            QString label = labels_[std::size_t(bit)];
            // Backslashes are doubled first; done after the semicolons, this would double the
            // escapes just added. A lamp named A;B is written as A\;B, which SplitNames turns back
            // into A;B.
            label.replace(u'\\', QStringLiteral("\\\\"));
            label.replace(QChar(kZoneSeparator), QStringLiteral("\\;"));
            parts << label;
        }
        return parts.join(QChar(kZoneSeparator));
    }

    // The mask of the names separated by ";". A name is looked for among the labels, then
    // among the plain names, each time with case first; a label or name that several zone
    // lamps carry stands for the first of them not yet named in the cell. What cannot be
    // found is added to `problems`.
    std::uint16_t Mask(const QString& cell, QStringList& problems) const {
        // Only a name that fits exactly one lamp sets a bit; none or several add a problem and
        // leave the mask as it is. An empty cell gives 0, stray separators are passed over, and a
        // lamp named twice sets its bit once.
        std::uint16_t mask = 0;
        for (const QString& part : SplitNames(cell)) {
            const QString name = part.trimmed();
            if (name.isEmpty())
                continue;
            const QList<int> bits = Find(name);
            if (bits.size() == 1)
                mask |= std::uint16_t(1u << bits.front());
            else if (bits.size() > 1)
                problems << QStringLiteral("the zone lamp %1 is ambiguous: zone lamps %2 and %3 "
                                           "both go by it. Give them names apart, export the "
                                           "file again and make the changes there")
                                .arg(Quoted(name))
                                .arg(bits[0] + 1)
                                .arg(bits[1] + 1);
            else if (known_.isEmpty())
                problems << QStringLiteral("there is no zone lamp %1; the list of zone lamps "
                                           "is empty")
                                .arg(Quoted(name));
            else
                problems << QStringLiteral("there is no zone lamp %1; the zone lamps are %2")
                                .arg(Quoted(name), known_.join(QStringLiteral(", ")));
        }
        return mask;
    }

private:
    // The names of a cell: split at each ";" that no "\\" escapes, the escapes taken off.
    static QStringList SplitNames(const QString& cell) {
        // Starts with one empty part, so parts.back() exists from the first character on and a
        // cell without a separator comes back whole.
        QStringList parts(1);
        for (qsizetype i = 0; i < cell.size(); ++i) {
            const QChar c = cell[i];
            // A backslash escapes only another backslash or the separator; before anything else,
            // or at the end of the cell, it stands for itself. So A\;B;C\D gives the names A;B and
            // C\D.
            const bool escape = c == u'\\' && i + 1 < cell.size() &&
                                (cell[i + 1] == u'\\' || cell[i + 1] == QChar(kZoneSeparator));
            if (escape)
                parts.back() += cell[++i];
            else if (c == QChar(kZoneSeparator))
                parts.append(QString());
            else
                parts.back() += c;
        }
        return parts;
    }

    // The zone lamps a name stands for: those whose label it is, else those whose entry or
    // plain name it is, each time with case first. More than one means the name is ambiguous.
    QList<int> Find(const QString& name) const {
        // The first kind of name and case that matches at all ends the search, so an exact label
        // is not made ambiguous by a looser match. With lamps Ward and ward, "Ward" finds one and
        // "WARD" finds both.
        for (const auto* names : {&labels_, &entries_, &names_})
            for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
                QList<int> bits;
                for (int bit = 0; bit < ZoneLampList::kMaskBits; ++bit)
                    if ((*names)[std::size_t(bit)].compare(name, cs) == 0)
                        bits << bit;
                if (!bits.isEmpty())
                    return bits;
            }
        return {};
    }

    // Like the two arrays below, indexed by the bit in the zone mask. Plain names may repeat; Text
    // writes the labels instead.
    std::array<QString, ZoneLampList::kMaskBits> names_;
    std::array<QString, ZoneLampList::kMaskBits> labels_;
    std::array<QString, ZoneLampList::kMaskBits> entries_; // "name=ID" of the listed ones
    QStringList known_;
};

// The outputs of "Sound, Relay 2", case aside; unknown parts are added to `unknown`.
std::uint16_t OutputMask(const QString& cell, QStringList& unknown) {
    std::uint16_t mask = 0;
    // Empty parts are passed over, so an empty cell means no outputs and a comma at the end does
    // no harm.
    for (const QString& part : cell.split(u',')) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        bool known = false;
        // Each name comes from OutputsText for that bit alone, so reading follows the names as
        // they are shown. Bit 0 is tried along with the kRelayCount bits above it, hence the "<=".
        for (int bit = 0; bit <= kRelayCount && !known; ++bit) {
            const std::uint16_t flag = std::uint16_t(1u << bit);
            if (name.compare(OutputsText(flag), Qt::CaseInsensitive) == 0) {
                mask |= flag;
                known = true;
            }
        }
        if (!known)
            unknown << name;
    }
    return mask;
}

// The bits no named column carries: "Type 0x80, Output 0x0100"; empty when there are none.
QString OtherBitsText(const DeviceSlot& slot) {
    QStringList parts;
    // Only the digits are put in capitals; the prefix must stay "0x", since OtherBits looks for it
    // in small letters. There are no leading zeros: output bits 0x100 come out as "Output 0x100".
    if (const auto bits = OtherDeviceBits(slot.deviceFlags))
        parts << QStringLiteral("Type 0x") + QString::number(bits, 16).toUpper();
    if (const auto bits = OtherOutputBits(slot.outputFlags))
        parts << QStringLiteral("Output 0x") + QString::number(bits, 16).toUpper();
    return parts.join(QStringLiteral(", "));
}

// The problem with a device text, if any.
std::optional<QString> TextProblem(const QString& text) {
    // Any other control character (a tab, a line break) is held and sent as it is.
    if (text.contains(QChar(0)))
        return QStringLiteral("the text holds a NUL character, which would end it");
    // size() counts UTF-16 units, so a character outside the basic plane counts as two here.
    // Windows-1252 has no such character, so it would be refused in any case.
    if (text.size() > kTextMaxChars)
        return QStringLiteral("the text has %1 characters; a device text holds at most %2")
            .arg(text.size())
            .arg(kTextMaxChars);
    // A text that comes back the same from the code page has lost nothing on the way. The loop
    // below runs only for one that did not, to name the first character at fault.
    if (FromAnsi(ToAnsi(text)) == text)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is tested as one character, since half of one would make an unreadable
        // message. The step at the end of the loop then passes over its second half.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString one = text.mid(i, n);
        if (FromAnsi(ToAnsi(one)) != one)
            return QStringLiteral("the text holds %1, a character that Windows-1252, the "
                                  "controller's code page, does not have")
                .arg(Quoted(one));
        i += n - 1;
    }
    return std::nullopt;
}

// The problems of an import, kept up to a number a person reads; the rest are counted.
class ProblemList {
public:
    explicit ProblemList(DeviceCsvImport& result) : result_(result) {}
    void Add(CsvProblem problem) {
        // Past the limit only the count grows, and ProblemsText adds it to its last line.
        if (result_.problems.size() < kMaxCsvProblems)
            result_.problems.push_back(std::move(problem));
        else
            ++result_.problemsNotKept;
    }

private:
    DeviceCsvImport& result_;
};

// Checks the rows below the header and fills the table.
class RowChecker {
public:
    // where gives each DeviceColumn its position in a row. Its entries must be 0 or more, as Cell
    // uses them as indexes; otherBitsAt may be -1 for no such column. The other arguments are kept
    // by reference and must outlive the checker.
    RowChecker(const std::array<int, kDeviceColumnCount>& where, int otherBitsAt,
               const ZoneNames& zones, DeviceTable& table, ProblemList& problems)
        : where_(where), otherBitsAt_(otherBitsAt), zones_(zones), table_(table),
          problems_(problems) {}

    // A row is checked to its end even when its slot or another cell is bad, so one import shows
    // all its problems. Bad cells may leave other values in the slot, which is why ImportDeviceCsv
    // drops the table on any problem and CheckCells takes only columns without one.
    void Check(const CsvRow& row) {
        row_ = &row;
        DeviceSlot slot;
        // Called once for each row, since it also records the number for the search for
        // duplicates; a second call would report the row as its own double.
        const std::optional<int> index = Slot();
        slot.deviceId = DeviceId();
        slot.deviceFlags = Flags();
        slot.domeId = DomeId();
        QStringList unknown;
        slot.outputFlags = OutputMask(Cell(DeviceColumn::Outputs), unknown);
        for (const QString& name : unknown)
            Add(DeviceColumn::Outputs,
                QStringLiteral("the output %1 is none of Sound and Relay 1 to Relay %2")
                    .arg(Quoted(name))
                    .arg(kRelayCount));
        QStringList zoneProblems;
        slot.zoneMask = zones_.Mask(Cell(DeviceColumn::ZoneLamps), zoneProblems);
        for (const QString& problem : zoneProblems)
            Add(DeviceColumn::ZoneLamps, problem);

        const QString capcode = Cell(DeviceColumn::Capcode).trimmed();
        // An empty capcode is allowed. The digits are handed on as text and not as a number, so
        // the leading zeros of "0012" are not lost here.
        if (capcode.size() > kCapcodeMaxChars || (!capcode.isEmpty() && !Digits(capcode)))
            Add(DeviceColumn::Capcode, QStringLiteral("the pager capcode %1 is not up to %2 digits")
                                           .arg(Quoted(capcode))
                                           .arg(kCapcodeMaxChars));
        StoreField(slot.capcode, ToAnsi(capcode));
        // Not trimmed, unlike the capcode: blanks at either end belong to the text.
        const QString text = Cell(DeviceColumn::Text);
        if (const auto problem = TextProblem(text))
            Add(DeviceColumn::Text, *problem);
        StoreField(slot.text, ToAnsi(text));

        // Comes after the flags and outputs are set, because OtherBits adds to them and compares
        // with what they were.
        OtherBits(slot);
        // A row without a valid slot number, or with one given before, has no place to go; the
        // first row of a slot is the one that stands.
        if (index)
            table_[*index] = slot;
    }

private:
    QString Cell(DeviceColumn column) const {
        // A row may be shorter than the header. The cells it lacks count as empty, and each
        // column's own check decides whether empty will do.
        const int at = where_[std::size_t(column)];
        return at < row_->fields.size() ? row_->fields[at] : QString();
    }
    void Add(DeviceColumn column, const QString& message) {
        AddAt(where_[std::size_t(column)], message);
    }
    // Positions count from 0 but problem columns from 1, because 0 in a problem means the whole
    // line. CheckCells relies on this to match problems to columns.
    void AddAt(int at, const QString& message) { problems_.Add({row_->line, at + 1, message}); }

    std::optional<int> Slot() {
        const QString cell = Cell(DeviceColumn::Slot);
        const auto index = Digits(cell);
        // Checked before the number is narrowed to int. Slot 0 is kept out, as ImportDeviceCsv
        // fills it from the current table.
        if (!index || *index < 1 || *index > kLastSlot) {
            Add(DeviceColumn::Slot, QStringLiteral("the slot %1 is not a number from 1 to %2")
                                        .arg(Quoted(cell.trimmed()))
                                        .arg(kLastSlot));
            return std::nullopt;
        }
        const auto [first, added] = firstLine_.try_emplace(int(*index), row_->line);
        if (!added) {
            Add(DeviceColumn::Slot, QStringLiteral("slot %1 is given twice (first on line %2)")
                                        .arg(*index)
                                        .arg(first->second));
            return std::nullopt;
        }
        return int(*index);
    }

    std::int32_t DeviceId() {
        const QString cell = Cell(DeviceColumn::DeviceId).trimmed();
        const auto id = Digits(cell);
        if (cell.isEmpty())
            Add(DeviceColumn::DeviceId,
                QStringLiteral("the device ID is empty; every device needs one from 1 to %1")
                    .arg(kMaxDeviceId));
        else if (!id || *id < 1 || *id > kMaxDeviceId)
            Add(DeviceColumn::DeviceId,
                QStringLiteral("the device ID %1 is not a number from 1 to %2")
                    .arg(Quoted(cell))
                    .arg(kMaxDeviceId));
        // Cut to the range before it is narrowed to 32 bits: 99999999999 becomes 16777215, and a
        // cell that is no number gives 0. Either way a problem has been added above.
        return id ? std::int32_t(std::clamp<qint64>(*id, 0, kMaxDeviceId)) : 0;
    }

    std::uint16_t Flags() {
        std::uint16_t flags = 0;
        const QString type = Cell(DeviceColumn::Type).trimmed();
        // An empty type is accepted and sets no type bit; the priority and the yes-or-no columns
        // below have no such exception.
        if (!type.isEmpty()) {
            if (const auto item = WordItem(type, DeviceTypeNames()))
                flags |= DeviceTypeFlag(*item);
            else
                Add(DeviceColumn::Type, QStringLiteral("the type %1 is %2")
                                            .arg(Quoted(type), NoneOf(DeviceTypeNames())));
        }
        const QString priority = Cell(DeviceColumn::Priority);
        if (const auto item = WordItem(priority, DevicePriorityNames()))
            flags |= *item == 1 ? kFlagEmergency : 0;
        else
            Add(DeviceColumn::Priority,
                QStringLiteral("the priority %1 is %2")
                    .arg(Quoted(priority.trimmed()), NoneOf(DevicePriorityNames())));
        // "No" first and "yes" second, so that item 1 means the flag is set.
        const QStringList yesNo = {YesNo(false), YesNo(true)};
        for (auto [column, flag] : {std::pair{DeviceColumn::Active, kFlagActive},
                                    std::pair{DeviceColumn::Egress, kFlagEgress},
                                    std::pair{DeviceColumn::DomeLight, kFlagDomeEnabled}}) {
            const QString cell = Cell(column);
            if (const auto item = WordItem(cell, yesNo))
                flags |= *item == 1 ? flag : 0;
            else
                Add(column, QStringLiteral("%1 is %2; it must be yes or no")
                                .arg(DeviceColumnName(column), Quoted(cell.trimmed())));
        }
        return flags;
    }

    // The optional column of the bits no named column carries, added to the slot's flags.
    void OtherBits(DeviceSlot& slot) {
        // -1 means the header has no such column. A row too short to reach it, or a blank cell,
        // adds nothing either.
        if (otherBitsAt_ < 0 || otherBitsAt_ >= row_->fields.size())
            return;
        const QString cell = row_->fields[otherBitsAt_].trimmed();
        if (cell.isEmpty())
            return;
        // The flags as the named columns gave them. The last check wants the bits this cell adds
        // to be just those that no named column carries, and the type to stay the same. The Active
        // bit, say, is refused here where the Active column says no; where it says yes the bit
        // adds nothing and passes.
        const std::uint16_t namedType = slot.deviceFlags, namedOutputs = slot.outputFlags;
        for (const QString& part : cell.split(u',')) {
            // simplified() brings runs of blanks down to one, so " Type  0x80" splits into exactly
            // two words.
            const QStringList words = part.simplified().split(u' ');
            bool ok = words.size() == 2 && words[1].startsWith(QStringLiteral("0x"));
            // toUInt sets ok to false for anything but hexadecimal digits and for numbers beyond
            // 32 bits; the next line narrows that to the 16 bits of a flag word.
            const uint bits = ok ? words[1].mid(2).toUInt(&ok, 16) : 0;
            ok = ok && bits <= 0xFFFF;
            if (ok && words[0].compare(QStringLiteral("Type"), Qt::CaseInsensitive) == 0)
                slot.deviceFlags |= std::uint16_t(bits);
            else if (ok && words[0].compare(QStringLiteral("Output"), Qt::CaseInsensitive) == 0)
                slot.outputFlags |= std::uint16_t(bits);
            else
                ok = false;
            if (!ok) {
                AddAt(otherBitsAt_, QStringLiteral("%1 is not \"Type 0x..\" or \"Output 0x..\" "
                                                   "with hexadecimal bits")
                                        .arg(Quoted(part.trimmed())));
                return;
            }
        }
        // Bits a named column carries belong there: the named columns would not show them.
        if (OtherDeviceBits(slot.deviceFlags) != std::uint16_t(slot.deviceFlags & ~namedType) ||
            OtherOutputBits(slot.outputFlags) != std::uint16_t(slot.outputFlags & ~namedOutputs) ||
            DeviceTypeItem(slot.deviceFlags) != DeviceTypeItem(namedType))
            AddAt(otherBitsAt_, QStringLiteral("%1 holds bits that the named columns carry; "
                                               "give them there")
                                    .arg(Quoted(cell)));
    }

    std::uint16_t DomeId() {
        const QString cell = Cell(DeviceColumn::DomeId);
        const auto id = Digits(cell);
        // No test for numbers below 0 is needed, as Digits takes no sign. An empty cell is
        // refused, so 0 must be written out.
        if (!id || *id > kMaxDomeId) {
            Add(DeviceColumn::DomeId, QStringLiteral("the dome ID %1 is not a number from 0 to %2")
                                          .arg(Quoted(cell.trimmed()))
                                          .arg(kMaxDomeId));
            return 0;
        }
        return std::uint16_t(*id);
    }

    const std::array<int, kDeviceColumnCount>& where_;
    int otherBitsAt_;
    const ZoneNames& zones_;
    DeviceTable& table_;
    ProblemList& problems_;
    // Set at the start of Check and meant for use while it runs; the helpers read their row
    // through it.
    const CsvRow* row_ = nullptr;
    std::map<int, int> firstLine_; // slot: the line that first gave it
};

} // namespace

QByteArray ExportDeviceCsv(const DeviceTable& table, const ZoneLampList& zones) {
    QByteArray out = kUtf8Bom.toByteArray();
    AppendRow(out, DeviceColumnNames() + QStringList{kOtherBitsColumn});
    // Built once for all rows, as its constructor counts each label among all the others.
    const ZoneNames names(zones);
    QStringList fields;
    for (int index : ListedSlots(table, false)) {
        fields.clear();
        // The cells follow the order of the names in the header row, with the other bits last.
        // Zone lamps go through names.Text, which escapes the labels in the way Mask reads them
        // back.
        for (int c = 0; c < kDeviceColumnCount; ++c)
            fields << (DeviceColumn(c) == DeviceColumn::ZoneLamps
                           ? names.Text(table[index].zoneMask)
                           : DeviceColumnText(DeviceColumn(c), index, table[index], zones));
        fields << OtherBitsText(table[index]);
        AppendRow(out, fields);
    }
    return out;
}

QString TooLargeText(qint64 size) {
    // The size is rounded up to whole KB, so 1025 bytes are given as 2 KB; rounded down, a file
    // just over the limit could be shown with the very size that is allowed.
    return QStringLiteral("the file has %1 KB; a spreadsheet file of devices has at most %2 KB "
                          "(300 devices take some 30 KB), so it is not one")
        .arg((size + 1023) / 1024)
        .arg(kMaxDeviceCsvBytes / 1024);
}

Result<QByteArray> ReadDeviceCsvFile(const QString& path) {
    const QFileInfo info(path);
    // Looked at before reading, so that a huge file is refused without being loaded. A path that
    // is no regular file is left to ReadWholeFile and its message.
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
    // Column 0 marks a problem of the whole line or file, such as missing header columns or a file
    // that is too large.
    if (column > 0)
        return QStringLiteral("Line %1, column %2: %3").arg(line).arg(column).arg(message);
    return QStringLiteral("Line %1: %2").arg(line).arg(message);
}

QString DeviceCsvImport::ProblemsText(int limit) const {
    QStringList lines;
    const std::size_t all = problems.size() + problemsNotKept;
    for (const CsvProblem& problem : problems) {
        // A negative limit lists all the problems kept; a limit of 0 leaves only the last line
        // with the count.
        if (limit >= 0 && lines.size() == limit)
            break;
        lines << problem.Text();
    }
    // Counts both the problems over the limit and those ProblemList did not keep: 40 kept and 5
    // not, with a limit of 10, give ten lines and "... and 35 more".
    if (all > std::size_t(lines.size()))
        lines << QStringLiteral("... and %1 more").arg(all - std::size_t(lines.size()));
    return lines.join(u'\n');
}

// Size, parsing and header are stages that each end the import when they fail, since the next one
// needs their result. The rows are then all checked, and result.table is set only for a file
// without problems.
DeviceCsvImport ImportDeviceCsv(QByteArrayView bytes, const ZoneLampList& zones,
                                const DeviceTable& current) {
    DeviceCsvImport result;
    // Checked here as well, for bytes that did not come through ReadDeviceCsvFile.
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
    // Done once the parser has taken the quotation marks off and before the header is matched, so
    // that names and values are as they were before Neutralised.
    for (CsvRow& row : rows)
        for (QString& field : row.fields)
            field = Restored(field);
    if (rows.empty()) {
        result.problems.push_back(
            {1, 0,
             QStringLiteral("the file is empty; it must begin with a row of the column names (%1)")
                 .arg(DeviceColumnNames().join(QStringLiteral(", ")))});
        return result;
    }

    // Where each column stands in the rows.
    const CsvRow& header = rows.front();
    std::array<int, kDeviceColumnCount> where;
    where.fill(-1);
    // Columns are found by name, so they may stand in any order, and a name that matches none is
    // passed over. The first of two equal names keeps the place; the second is a problem.
    for (int at = 0; at < header.fields.size(); ++at) {
        const QString name = header.fields[at].trimmed();
        for (int c = 0; c < kDeviceColumnCount; ++c) {
            if (name.compare(DeviceColumnNames()[c], Qt::CaseInsensitive) != 0)
                continue;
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
    int otherBitsAt = -1;
    // Stays -1 when the column is absent, which is no problem; of several, the first counts.
    for (int at = 0; at < header.fields.size() && otherBitsAt < 0; ++at)
        if (header.fields[at].trimmed().compare(kOtherBitsColumn, Qt::CaseInsensitive) == 0)
            otherBitsAt = at;
    // Gathered into one message, so that a file with a wrong header does not bring a problem for
    // each column.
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
    // With a faulty header the rows are not looked at: a column not found has -1 in where, which
    // RowChecker would use as an index.
    if (!result.problems.empty())
        return result;

    DeviceTable table;
    // A slot the file does not list is left as Initialise makes it, not as it is in current. Slot
    // 0, which no row can give, is the one taken over.
    table.Initialise();
    table[0] = current[0];
    const ZoneNames names(zones);
    ProblemList problems(result);
    RowChecker checker(where, otherBitsAt, names, table, problems);
    for (std::size_t r = 1; r < rows.size(); ++r)
        checker.Check(rows[r]);
    if (result.problems.empty())
        result.table = table;
    return result;
}

namespace {

// The one value of a column taken from parsed into slot.
void TakeColumn(DeviceSlot& slot, const DeviceSlot& parsed, DeviceColumn column) {
    // Replaces just the given bits by those of parsed and leaves the others: flags 0x5 with bits
    // 0x3 and parsed flags 0x2 become 0x6.
    auto flag = [&](std::uint16_t bits) {
        slot.deviceFlags = std::uint16_t((slot.deviceFlags & ~bits) | (parsed.deviceFlags & bits));
    };
    switch (column) {
    case DeviceColumn::Slot:
        break;
    case DeviceColumn::DeviceId:
        slot.deviceId = parsed.deviceId;
        break;
    case DeviceColumn::Type:
        // The three type bits move together, so the old type goes when the new one comes, and an
        // empty type clears them all.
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
        slot.zoneMask = parsed.zoneMask;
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
    // Each column stands at its own number, so a problem's column minus 1 is the DeviceColumn it
    // belongs to. PasteDeviceRows counts on that too.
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
    // Written last, over the values above, so the problems that come up belong to these cells,
    // provided index is from 1 to kLastSlot. Of a column given twice, the last text is the one
    // checked.
    for (const auto& [column, text] : cells)
        row.fields[int(column)] = text;
    DeviceTable parsed;
    DeviceCsvImport checked;
    ProblemList found(checked);
    // No column of other bits: a cell edit keeps the slot's bits that no named column carries.
    RowChecker checker(where, -1, names, parsed, found);
    checker.Check(row);
    // Starts from the slot as it is and takes over just the cells that passed, so one refused cell
    // does not hold back the others. Callers look at problems to decide whether to use the result.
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
            TakeColumn(result, parsed[index], column);
    }
    return result;
}

// Cells of a zone lamp column copied from the table are separated by ", ".
QString ZoneCell(const QString& cell) {
    // A cell with a semicolon is taken to be in the file's form already. Without one, "Ward A,
    // Ward B" becomes "Ward A;Ward B", which ZoneNames::Mask can split.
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
    // CheckCells uses index directly as a position in a table, so its range is checked first.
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

QString ZoneLampsCellText(std::uint16_t mask, const ZoneLampList& zones) {
    return ZoneNames(zones).Text(mask);
}

// The table is only read: changed slots are handed back, and a problem in any row clears them all,
// so a paste goes in whole or not at all.
DevicePaste PasteDeviceRows(const QString& text, const std::vector<int>& targets,
                            const DeviceTable& table, const ZoneLampList& zones) {
    DevicePaste paste;
    // Copied rows may end in CR LF and have a line break after the last one. The CRs and the empty
    // lines at the end go, or they would count as rows; empty lines in between stay.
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
    // The columns of the cells: named by a header line, else the overview's order.
    std::vector<std::optional<DeviceColumn>> columns;
    const QStringList first = lines.first().split(u'\t');
    bool header = false;
    // One known name is enough to make the first line a header. Cells that match no name leave an
    // empty place in columns, and the values below them are passed over.
    for (const QString& name : first) {
        std::optional<DeviceColumn> column;
        for (int c = 0; c < kDeviceColumnCount; ++c)
            if (name.trimmed().compare(DeviceColumnNames()[c], Qt::CaseInsensitive) == 0)
                column = DeviceColumn(c);
        header = header || column.has_value();
        columns.push_back(column);
    }
    // Added to the row numbers in messages so that they count the header: the first row below it
    // is row 2.
    int firstRow = 0;
    if (header) {
        lines.removeFirst();
        firstRow = 1;
    } else {
        // Without a header the places gathered above mean nothing: cells go by the order of
        // DeviceColumn, and the first line is data.
        columns.clear();
        for (int c = 0; c < kDeviceColumnCount; ++c)
            columns.push_back(DeviceColumn(c));
    }
    // Fewer rows than targets are accepted: they go to the first targets, and the rest get no
    // change. With more rows than targets nothing is pasted.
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
            // A cell beyond the known columns is a problem even when it is empty, while a row with
            // fewer cells changes just the columns it has.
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
        // Works from the slot's present values, so columns that are not pasted keep what they
        // hold.
        const DeviceSlot slot = CheckCells(table[index], index, values, names, problems);
        for (const CsvProblem& problem : problems) {
            // The problem's column is the overview's; the paste's column is where it stood.
            const DeviceColumn column = DeviceColumn(problem.column - 1);
            // The search ends at a match, since problems come from the cells in values, and those
            // took their column from columns. With a header of Text and then Capcode, a bad
            // capcode is reported in column 2.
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
