// Any bytes read as an INI file, in any encoding (UTF-16 of odd length too), list and read
// back without fault; the file's own bytes parse to the same sections and entries; and a key
// written into it reads back as written, after the trimming and unquoting that every read
// applies, both in memory and after the file has gone through its bytes.
//
// Input: the file's bytes, then optionally a NUL byte and a written section, key and value
// separated by NUL bytes (each as UTF-8).
#include "FuzzCheck.h"
#include "config/IniFile.h"
#include "model/CodePage.h"

#include <cstddef>
#include <cstdint>

using namespace qn520;

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f';
}

QString OneLine(QString text) {
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QString Trimmed(QString text) {
    while (!text.isEmpty() && IsBlank(text.front()))
        text.remove(0, 1);
    while (!text.isEmpty() && IsBlank(text.back()))
        text.chop(1);
    return text;
}

// What a read of a written value gives: one line, no blanks around it, no enclosing quotes,
// at most 2047 characters.
QString ExpectedRead(QString value) {
    value = Trimmed(OneLine(value));
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.sliced(1, value.size() - 2);
    return value.left(IniFile::kMaxValueLength);
}

// Everything a reader can see of a file.
struct Listing {
    QStringList sections;
    QList<QStringList> keys;
    QList<QStringList> entries;
    bool operator==(const Listing&) const = default;
};

Listing ListAll(const IniFile& file) {
    Listing listing;
    listing.sections = file.SectionNames();
    for (const QString& section : listing.sections) {
        listing.keys.append(file.KeyNames(section));
        listing.entries.append(file.SectionEntries(section));
    }
    return listing;
}

// Reads every key every way, checking what each read promises.
void ReadAll(const IniFile& file, const Listing& listing) {
    const TimeNotation notation;
    for (qsizetype s = 0; s < listing.sections.size(); ++s) {
        const QString& section = listing.sections[s];
        const QStringList& keys = listing.keys[s];
        const QStringList& entries = listing.entries[s];
        FUZZ_CHECK(keys.size() == entries.size());
        for (qsizetype k = 0; k < keys.size(); ++k) {
            // No value read is as long as this fallback.
            const QString absent(IniFile::kMaxValueLength + 1, u'x');
            const QString value = file.ReadString(section, keys[k], absent);
            FUZZ_CHECK(value != absent);
            FUZZ_CHECK(value.size() <= IniFile::kMaxValueLength);
            FUZZ_CHECK(!value.contains(u'\r') && !value.contains(u'\n'));
            FUZZ_CHECK(entries[k] == keys[k] + u'=' + value);
            const std::int32_t a = file.ReadInteger(section, keys[k], 7);
            const std::int32_t b = file.ReadInteger(section, keys[k], 8);
            // A value that is no number gives the fallback, whichever it is.
            FUZZ_CHECK(a == b || (a == 7 && b == 8));
            const QTime time = file.ReadTime(section, keys[k], QTime(), notation);
            FUZZ_CHECK(time.isNull() || time.isValid());
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    // The file is the input up to the first NUL-NUL pair, so that files keep their own NULs.
    const qsizetype split = input.indexOf(QByteArrayView("\0\0", 2));
    const QByteArrayView bytes = split < 0 ? input : input.first(split);

    IniFile file = IniFile::FromBytes(bytes);
    const Listing listing = ListAll(file);
    ReadAll(file, listing);

    const QByteArray written = file.ToBytes();
    const IniFile again = IniFile::FromBytes(written);
    FUZZ_CHECK(again.encoding() == file.encoding());
    FUZZ_CHECK(ListAll(again) == listing);
    FUZZ_CHECK(again.ToBytes() == written);

    if (split < 0)
        return 0;
    const QList<QByteArray> parts = input.sliced(split + 2).toByteArray().split('\0');
    if (parts.size() < 3)
        return 0;
    const QString section = QString::fromUtf8(parts[0]);
    const QString key = QString::fromUtf8(parts[1]);
    const QString value = QString::fromUtf8(parts[2]);
    // A key name is the text before the first "=" of its line, so a name with "=" in it (or
    // none at all) cannot be a key: what it writes reads back under another name.
    const QString keyName = Trimmed(OneLine(key));
    if (keyName.isEmpty() || keyName.contains(u'='))
        return 0;
    file.WriteString(section, key, value);
    const QString expected = ExpectedRead(value);
    FUZZ_CHECK(file.ReadString(section, key, QString()) == expected);

    // Through the bytes, the key reads back when its line cannot be taken for a header or a
    // comment and its section's name has no "]". Text outside the code page of an 8-bit
    // file is written as "?".
    const QString sectionName = Trimmed(OneLine(section));
    const bool ansi = file.encoding() == IniFile::Encoding::Ansi;
    auto fits = [ansi](const QString& text) {
        return !ansi || FromAnsi(ToAnsi(text)) == text;
    };
    if (keyName.startsWith(u'[') || keyName.startsWith(u';') || sectionName.contains(u']') ||
        !fits(key) || !fits(section))
        return 0;
    const IniFile reread = IniFile::FromBytes(file.ToBytes());
    const QString back = reread.ReadString(section, key, QString());
    FUZZ_CHECK(back == (ansi ? FromAnsi(ToAnsi(expected)) : expected));
    return 0;
}
