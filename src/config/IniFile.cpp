#include "IniFile.h"

#include "model/CodePage.h"
#include "model/Numbers.h"

#include <algorithm>

namespace qn520 {
namespace {

// The blanks that the profile functions strip around names and values: the C library's
// white space without the line ends, which never stand inside a line.
bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f';
}

QStringView TrimBlanks(QStringView text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// The form in which names compare without regard to case.
QString Folded(QStringView name) {
    return name.toString().toCaseFolded();
}

QString OneLine(QStringView text) {
    QString out = text.toString();
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out;
}

// A section or key name as it stands in the file: on one line, without blanks around it.
// Lookups take names in the same form, so that a name read back finds what it wrote.
QString NameForm(QStringView name) {
    return TrimBlanks(OneLine(name)).toString();
}

// UTF-16 is decoded and encoded unit by unit, so that any unit (a lone surrogate too)
// survives a rewrite. A last odd byte is no unit and is dropped.
QString DecodeUtf16(QByteArrayView bytes, bool bigEndian) {
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        text.append(QChar(char16_t(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0))));
    }
    return text;
}

QByteArray EncodeUtf16(QStringView text, bool bigEndian) {
    QByteArray bytes;
    bytes.reserve(2 + text.size() * 2);
    bytes.append(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const char hi = char(u >> 8), lo = char(u & 0xFF);
        bytes.append(bigEndian ? hi : lo);
        bytes.append(bigEndian ? lo : hi);
    }
    return bytes;
}

} // namespace

IniFile::Line IniFile::ClassifyLine(const QString& text) {
    const QStringView trimmed = TrimBlanks(text);
    if (trimmed.startsWith(u';'))
        return {Line::Comment, text, {}, {}, 0};
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0)
        return {Line::Other, text, {}, {}, 0};
    return KeyLine(text, TrimBlanks(QStringView(text).first(eq)).toString());
}

IniFile::Line IniFile::KeyLine(QString text, QString key) {
    QString folded = Folded(key);
    return {Line::Key, std::move(text), std::move(key), std::move(folded), 0};
}

IniFile IniFile::FromBytes(QByteArrayView bytes) {
    IniFile file;
    QString text;
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        file.encoding_ = Encoding::Utf16LE;
        text = DecodeUtf16(bytes.sliced(2), false);
    } else if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        file.encoding_ = Encoding::Utf16BE;
        text = DecodeUtf16(bytes.sliced(2), true);
    } else {
        text = FromAnsi(bytes);
    }

    const qsizetype n = text.size();
    qsizetype start = 0;
    int number = 0;
    while (start < n) {
        ++number;
        qsizetype end = start;
        while (end < n && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QString line = text.mid(start, end - start);
        // CR LF, LF and CR each end a line.
        start = end + 1;
        if (end < n && text[end] == u'\r' && start < n && text[start] == u'\n')
            ++start;

        const QStringView trimmed = TrimBlanks(line);
        if (trimmed.startsWith(u'[')) {
            // A header without "]" names the section with the rest of its line.
            const qsizetype close = trimmed.indexOf(u']');
            const QStringView inner = close < 0 ? trimmed.sliced(1) : trimmed.sliced(1, close - 1);
            const QStringView name = TrimBlanks(inner);
            file.sections_.push_back({name.toString(), Folded(name), line, {}, number});
            continue;
        }
        auto& lines = file.sections_.empty() ? file.prelude_ : file.sections_.back().lines;
        lines.push_back(ClassifyLine(line));
        lines.back().number = number;
    }
    file.IndexSections();
    return file;
}

void IniFile::IndexSections() {
    firstSection_.clear();
    for (std::size_t i = 0; i < sections_.size(); ++i)
        if (!firstSection_.contains(sections_[i].folded))
            firstSection_.insert(sections_[i].folded, i);
}

QByteArray IniFile::ToBytes() const {
    QString text;
    auto append = [&text](const QString& line) {
        text += line;
        text += u"\r\n";
    };
    for (const Line& line : prelude_)
        append(line.text);
    for (const Section& section : sections_) {
        append(section.header);
        for (const Line& line : section.lines)
            append(line.text);
    }
    switch (encoding_) {
    case Encoding::Utf16LE:
        return EncodeUtf16(text, false);
    case Encoding::Utf16BE:
        return EncodeUtf16(text, true);
    case Encoding::Ansi:
        break;
    }
    return ToAnsi(text);
}

const IniFile::Section* IniFile::FindSection(QStringView name) const {
    const auto found = firstSection_.constFind(Folded(NameForm(name)));
    return found == firstSection_.cend() ? nullptr : &sections_[*found];
}

IniFile::Section* IniFile::FindSection(QStringView name) {
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

const IniFile::Line* IniFile::FindKey(const Section& section, QStringView key) const {
    const QString folded = Folded(NameForm(key));
    for (const Line& line : section.lines)
        if (line.kind == Line::Key && line.folded == folded)
            return &line;
    return nullptr;
}

QString IniFile::ValueOf(const Line& line) {
    QStringView value = TrimBlanks(QStringView(line.text).sliced(line.text.indexOf(u'=') + 1));
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    // The value is cut after trimming and unquoting, as a 2048-character buffer with its
    // terminating NUL holds it.
    return value.first(std::min<qsizetype>(value.size(), kMaxValueLength)).toString();
}

QString IniFile::ReadString(QStringView section, QStringView key, const QString& fallback) const {
    const Section* s = FindSection(section);
    const Line* line = s ? FindKey(*s, key) : nullptr;
    return line ? ValueOf(*line) : fallback;
}

std::int32_t IniFile::ReadInteger(QStringView section, QStringView key,
                                  std::int32_t fallback) const {
    return IntegerOr(ReadString(section, key, QString()), fallback);
}

QTime IniFile::ReadTime(QStringView section, QStringView key, QTime fallback,
                        const TimeNotation& notation) const {
    return notation.Parse(ReadString(section, key, QString())).value_or(fallback);
}

QStringList IniFile::SectionNames() const {
    QStringList names;
    names.reserve(qsizetype(sections_.size()));
    for (const Section& section : sections_)
        names.append(section.name);
    return names;
}

QStringList IniFile::KeyNames(QStringView section) const {
    QStringList keys;
    if (const Section* s = FindSection(section))
        for (const Line& line : s->lines)
            if (line.kind == Line::Key)
                keys.append(line.key);
    return keys;
}

QStringList IniFile::SectionEntries(QStringView section) const {
    QStringList entries;
    const Section* s = FindSection(section);
    if (!s)
        return entries;
    // A duplicate key shows the value of its first occurrence, as a read by its name does;
    // the first ones are remembered so that a section of many keys is read in one walk.
    QHash<QString, const Line*> first;
    for (const Line& line : s->lines) {
        if (line.kind != Line::Key)
            continue;
        const Line*& shown = first[line.folded];
        if (!shown)
            shown = &line;
        entries.append(line.key + u'=' + ValueOf(*shown));
    }
    return entries;
}

std::vector<IniFile::KeyEntry> IniFile::KeyEntries(QStringView section) const {
    const Section* s = FindSection(section);
    return s ? ListingOf(*s).keys : std::vector<KeyEntry>{};
}

IniFile::SectionListing IniFile::ListingOf(const Section& section) {
    SectionListing listing{section.name, section.number, {}};
    for (const Line& line : section.lines)
        if (line.kind == Line::Key)
            listing.keys.push_back({line.key, ValueOf(line), line.number});
    return listing;
}

std::vector<IniFile::SectionListing> IniFile::Listing() const {
    std::vector<SectionListing> listing;
    listing.reserve(sections_.size());
    for (const Section& section : sections_)
        listing.push_back(ListingOf(section));
    return listing;
}

int IniFile::LineOf(QStringView section, QStringView key) const {
    const Section* s = FindSection(section);
    const Line* line = s ? FindKey(*s, key) : nullptr;
    return line ? line->number : 0;
}

IniFile::Section& IniFile::SectionToWrite(QStringView section) {
    if (Section* s = FindSection(section))
        return *s;
    const QString sectionName = NameForm(section);
    sections_.push_back({sectionName, Folded(sectionName), u'[' + sectionName + u']', {}, 0});
    firstSection_.insert(sections_.back().folded, sections_.size() - 1);
    return sections_.back();
}

void IniFile::WriteString(QStringView section, QStringView key, QStringView value) {
    const QString name = NameForm(key);
    const QString text = OneLine(value);
    Section* s = &SectionToWrite(section);
    const QString folded = Folded(name);
    for (Line& line : s->lines) {
        if (line.kind == Line::Key && line.folded == folded) {
            line.text = line.key + u'=' + text;
            return;
        }
    }
    AppendLine(*s, name, text);
}

void IniFile::AppendString(QStringView section, QStringView key, QStringView value) {
    AppendLine(SectionToWrite(section), NameForm(key), OneLine(value));
}

void IniFile::AppendLine(Section& section, const QString& name, const QString& text) {
    Section* s = &section;
    // A new key follows the last line of its section that is not blank, so that blank lines
    // before the next section stay there.
    auto at = s->lines.end();
    while (at != s->lines.begin() && TrimBlanks(std::prev(at)->text).isEmpty())
        --at;
    s->lines.insert(at, KeyLine(name + u'=' + text, name));
}

void IniFile::WriteInteger(QStringView section, QStringView key, std::int32_t value) {
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteTime(QStringView section, QStringView key, QTime time,
                        const TimeNotation& notation) {
    QString text = notation.Format(time);
    if (encoding_ == Encoding::Ansi && FromAnsi(ToAnsi(text)) != text) {
        // Designators or a separator that Windows-1252 lacks would be written as "?", which
        // no reader takes back; AM, PM and ":" are read under every notation.
        TimeNotation plain = notation;
        plain.amText = QStringLiteral("AM");
        plain.pmText = QStringLiteral("PM");
        plain.separator = QStringLiteral(":");
        text = plain.Format(time);
    }
    WriteString(section, key, text);
}

void IniFile::EraseSection(QStringView section) {
    const QString folded = Folded(NameForm(section));
    if (!firstSection_.contains(folded))
        return;
    // Where the erased sections stood, in ascending order.
    std::vector<std::size_t> erased;
    for (std::size_t i = firstSection_.value(folded); i < sections_.size();) {
        if (sections_[i].folded != folded) {
            ++i;
            continue;
        }
        // The comments stay in place, so they now close the section (or the lines) before.
        auto& before = i == 0 ? prelude_ : sections_[i - 1].lines;
        for (Line& line : sections_[i].lines)
            if (line.kind == Line::Comment)
                before.push_back(std::move(line));
        sections_.erase(sections_.begin() + std::ptrdiff_t(i));
        erased.push_back(i + erased.size());
    }
    // The other names' first sections move up by the sections erased before them; indexing
    // anew would hash every name again, which made a save over a file of 301 device sections
    // (each erased before it is written) take twice as long.
    firstSection_.remove(folded);
    for (auto it = firstSection_.begin(); it != firstSection_.end(); ++it)
        it.value() -= std::size_t(std::lower_bound(erased.begin(), erased.end(), it.value()) -
                                  erased.begin());
}

} // namespace qn520
