/*
 * Builds and reads zone lamp entries, and converts their names to and from the fixed-size field
 * the controller uses. ExactZoneNameField ties the two directions together: it encodes a name,
 * decodes the result and accepts it only if the same name comes back.
 */
#include "ZoneLampList.h"

#include "CodePage.h"

#include <algorithm>

namespace qn520 {

ZoneLampList ZoneLampList::Defaults() {
    ZoneLampList list;
    list.AppendDefaults();
    return list;
}

void ZoneLampList::AppendDefaults() {
    for (int i = 0; i < kZoneLampCount; ++i)
        entries_.append(QStringLiteral("Zone%1=000").arg(i));
}

// The first character above 0x20 decides, so "  [A" fails while "A[" passes. An empty or all-blank
// name passes.
bool ZoneLampList::NameFitsFile(const QString& name) {
    for (const QChar c : name) {
        if (c.unicode() > 0x20)
            return c != u'[' && c != u';';
    }
    return true;
}

int ZoneLampList::FirstNameNotFittingFile() const {
    for (int i = 0; i < count(); ++i) {
        if (!NameFitsFile(name(i)))
            return i;
    }
    return -1;
}

QByteArray ZoneNameField(const QString& name) {
    QByteArray field = ToAnsi(name).left(kZoneNameSize);
    // The cut above keeps the size within kZoneNameSize, so the padding count cannot be negative.
    field.append(QByteArray(kZoneNameSize - field.size(), ' '));
    return field;
}

QString DecodeZoneName(QByteArrayView field) {
    QByteArrayView bytes = field.first(std::min<qsizetype>(field.size(), kZoneNameSize));
    if (const auto nul = bytes.indexOf('\0'); nul >= 0)
        bytes = bytes.first(nul);
    const QString name = FromAnsi(bytes);
    auto blankOrControl = [](QChar c) {
        return c.unicode() <= 0x20;
    };
    qsizetype begin = 0, end = name.size();
    while (begin < end && blankOrControl(name[begin]))
        ++begin;
    while (end > begin && blankOrControl(name[end - 1]))
        --end;
    return name.mid(begin, end - begin);
}

// The size is checked first because ZoneNameField would cut a long name silently. "Lobby " is
// accepted, but " Lobby" decodes to "Lobby" and gives nothing.
std::optional<QByteArray> ExactZoneNameField(const QString& name) {
    if (!AnsiMissing(name).isEmpty() || ToAnsi(name).size() > kZoneNameSize)
        return std::nullopt;
    // Spaces at the end are the field's own padding: the same bytes as without them.
    QStringView kept = name;
    while (kept.endsWith(u' '))
        kept.chop(1);
    QByteArray field = ZoneNameField(name);
    if (DecodeZoneName(field) != kept)
        return std::nullopt;
    return field;
}

// Only the first "=" splits an entry: "A=B=001" has the name "A" and the value "B=001".
QString ZoneLampList::NamePart(const QString& entry) {
    const auto eq = entry.indexOf(u'=');
    return eq < 0 ? entry : entry.left(eq);
}

QString ZoneLampList::ValuePart(const QString& entry) {
    const auto eq = entry.indexOf(u'=');
    return eq < 0 ? QString() : entry.mid(eq + 1);
}

} // namespace qn520
