#pragma once

#include "TimeNotation.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTime>

#include <cstdint>
#include <vector>

namespace qn520 {

// The content of an INI file, read and changed in memory with the rules of the Windows
// profile functions, so that files stay interchangeable with the Windows tool:
//
// - Lines end in CR LF, LF or CR; a changed file is written with CR LF throughout.
// - A line whose first non-blank character is "[" starts a section; its name is the text
//   up to the first "]" (the rest of the line when there is none), without blanks around it.
//   A line whose first non-blank character is ";" is a comment: never a key, kept on every
//   change but the removal of its line's section header. Any other line with "=" is a key:
//   the name is the text before the first "=", the value the text after it. A line without
//   "=" is no key. Lines before the first section belong to none.
// - Section and key names compare without regard to case. Of two sections with the same
//   name the first is searched, of two keys the first is read; listings show both.
// - A value is read without blanks around it and without one pair of matching quotation
//   marks (" or ') around a value of two or more characters, and is read up to 2047
//   characters.
// - Writing a key replaces its value where it stands and keeps the key's spelling; a new key
//   goes to the end of its section, a new section to the end of the file.
// - Text is Windows-1252, except in a file that starts with a UTF-16 byte-order mark (FF FE
//   little-endian, FE FF big-endian), which stays UTF-16 with its mark. A UTF-8 mark is not
//   special: it is bytes of the first line.
class IniFile {
public:
    enum class Encoding { Ansi, Utf16LE, Utf16BE };

    static constexpr int kMaxValueLength = 2047;

    // An empty file, as one that does not exist yet: it will be Windows-1252 text.
    IniFile() = default;
    // The content of a file as it stands on disk.
    static IniFile FromBytes(QByteArrayView bytes);
    // The file's bytes: every line ended by CR LF, in the file's encoding (with its
    // byte-order mark for UTF-16).
    QByteArray ToBytes() const;
    Encoding encoding() const { return encoding_; }

    // The value, or the fallback when the section or the key is absent.
    QString ReadString(QStringView section, QStringView key, const QString& fallback) const;
    // The value as a whole number (optional sign, decimal or hexadecimal behind $, x, X, 0x or
    // 0X); the fallback when the key is absent or its value is anything else.
    std::int32_t ReadInteger(QStringView section, QStringView key, std::int32_t fallback) const;
    // The value as a time of day in the given notation; the fallback when the key is absent
    // or its value is no such time.
    QTime ReadTime(QStringView section, QStringView key, QTime fallback,
                   const TimeNotation& notation) const;

    // Every section name in file order, duplicates included.
    QStringList SectionNames() const;
    // The key names of a section in file order, duplicates included, spelt as in the file.
    QStringList KeyNames(QStringView section) const;
    // "key=value" for each key of KeyNames(), the value read as ReadString() reads it (so a
    // duplicate key shows the value of its first occurrence). Empty for a missing section.
    QStringList SectionEntries(QStringView section) const;

    // A key line as the file holds it: its name as spelt, its own value as a read of that line
    // gives it, and its line in the file, counted from 1 as the file was read (a UTF-16 mark
    // is no line); 0 for a line written since.
    struct KeyEntry {
        QString key;
        QString value;
        int line = 0;
    };
    // A section as the file holds it: its name, its header's line (counted as KeyEntry's),
    // and every key line, duplicates included, in file order.
    struct SectionListing {
        QString name;
        int line = 0;
        std::vector<KeyEntry> keys;
    };
    // The key lines of the section (the first of that name), each with its own value, so that
    // keys of one name keep their own values. Empty for a missing section.
    std::vector<KeyEntry> KeyEntries(QStringView section) const;
    // Every section in file order, duplicates included.
    std::vector<SectionListing> Listing() const;
    // The line of the key that a read of it takes (the first of its name in the first section
    // of that name), counted as KeyEntry's; 0 when there is none or it was written since.
    int LineOf(QStringView section, QStringView key) const;

    // Line breaks inside a name or a value are written as blanks: one write is one line. A
    // name is then taken without blanks around it, as every lookup takes it.
    void WriteString(QStringView section, QStringView key, QStringView value);
    // Adds the line "key=value" at the end of the section's keys even when the section has a
    // key of that name already (a list whose entries may share a name keeps each in its place).
    void AppendString(QStringView section, QStringView key, QStringView value);
    // Plain decimal digits, with a minus sign when negative.
    void WriteInteger(QStringView section, QStringView key, std::int32_t value);
    // The time in the notation. In a Windows-1252 file, a notation whose designators or
    // separator the code page lacks is written with AM, PM and ":" instead.
    void WriteTime(QStringView section, QStringView key, QTime time, const TimeNotation& notation);
    // Removes the header line and every line of each section of that name except its
    // comments, which stay where they stand. A missing section changes nothing.
    void EraseSection(QStringView section);

private:
    // Names are compared in case-folded form, kept beside the name so that a lookup among
    // the 300 device sections compares plain strings.
    struct Line {
        enum Kind { Other, Comment, Key } kind = Other;
        QString text;   // the whole line as it stands in the file
        QString key;    // a key line's name, without blanks
        QString folded; // the key, case-folded
        int number = 0; // the line's place in the file as read, from 1; 0 for a new line
    };
    struct Section {
        QString name;
        QString folded; // the name, case-folded
        QString header; // the header line as it stands in the file
        std::vector<Line> lines;
        int number = 0; // the header's place in the file as read, as Line's
    };

    static Line KeyLine(QString text, QString key);
    static SectionListing ListingOf(const Section& section);
    Section& SectionToWrite(QStringView section);
    static void AppendLine(Section& section, const QString& name, const QString& text);
    static QString ValueOf(const Line& line);
    void IndexSections();
    static Line ClassifyLine(const QString& text);
    const Section* FindSection(QStringView name) const;
    Section* FindSection(QStringView name);
    const Line* FindKey(const Section& section, QStringView key) const;

    std::vector<Line> prelude_;
    std::vector<Section> sections_;
    // The first section of each case-folded name, so that looking up one of many thousand
    // sections of a damaged file costs no walk through all of them.
    QHash<QString, std::size_t> firstSection_;
    Encoding encoding_ = Encoding::Ansi;
};

} // namespace qn520
