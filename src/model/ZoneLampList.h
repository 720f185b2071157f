#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

namespace qn520 {

// The controller has eight zone lamps: the general data carries eight IDs and eight names, a
// new list has eight entries and the Zone Lamps dialog allows no more.
inline constexpr int kZoneLampCount = 8;
// A zone lamp ID is three decimal digits on the wire: 0 to 999.
inline constexpr int kZoneIdDigits = 3;
inline constexpr int kZoneIdMax = 999;
// A zone lamp name travels as 16 bytes of Windows-1252.
inline constexpr int kZoneNameSize = 16;

// A zone lamp name as the controller's general data carries it: Windows-1252, cut to 16
// bytes, padded with spaces.
QByteArray ZoneNameField(const QString& name);
// The name field of a zone lamp that a controller gives back as the same name: Windows-1252
// holds every character, it has at most 16 bytes, and nothing is lost on the way back
// (DecodeZoneName): no blank or control character at its start, no control character at its
// end, no NUL. Spaces at its end are the field's own padding, the same bytes as without them.
// Nothing otherwise.
std::optional<QByteArray> ExactZoneNameField(const QString& name);
// A name field as received: the bytes up to the first NUL, read as Windows-1252, without
// blanks and control characters around them. A short field is taken as far as it arrived.
QString DecodeZoneName(QByteArrayView field);

// The zone lamps: an ordered list of "name=id" entries. The position of an entry is its zone
// number, so entry i stands for bit i of every zoneMask. Eight entries by default; a file may
// bring any number.
class ZoneLampList {
public:
    // zoneMask has 16 bits: entries from 16 on can never be selected.
    static constexpr int kMaskBits = 16;

    ZoneLampList() = default;
    explicit ZoneLampList(QStringList entries) : entries_(std::move(entries)) {}

    // "Zone0=000" to "Zone7=000".
    static ZoneLampList Defaults();
    void AppendDefaults();

    int count() const { return int(entries_.size()); }
    bool isEmpty() const { return entries_.isEmpty(); }
    const QString& at(int i) const { return entries_.at(i); }
    const QStringList& entries() const { return entries_; }

    // The text before the first "=" (the whole entry when it has none), and the text after it
    // (empty when there is no "=").
    QString name(int i) const { return NamePart(entries_.at(i)); }
    QString value(int i) const { return ValuePart(entries_.at(i)); }
    static QString NamePart(const QString& entry);
    static QString ValuePart(const QString& entry);

    // Whether a configuration file keeps a zone lamp of this name. It is saved as a line
    // "name=ID": a line that begins, after blanks, with "[" reads back as a section header
    // (losing this zone lamp and every one after it), and one with ";" as a comment.
    static bool NameFitsFile(const QString& name);
    // The index of the first entry whose name a file would not keep, or -1.
    int FirstNameNotFittingFile() const;

    void append(const QString& entry) { entries_.append(entry); }
    void replace(int i, const QString& entry) { entries_[i] = entry; }
    void clear() { entries_.clear(); }
    // Entry i keeps its name and gets a new value. An empty value keeps the entry with an
    // empty ID rather than dropping it, so later zones keep their positions.
    void setValue(int i, const QString& value) { entries_[i] = name(i) + u'=' + value; }
    void setName(int i, const QString& name) { entries_[i] = name + u'=' + value(i); }

    bool operator==(const ZoneLampList&) const = default;

private:
    QStringList entries_;
};

} // namespace qn520
