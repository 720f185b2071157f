/*
 * Turns the cells of one spreadsheet row into the values of a device slot and words a problem for
 * each cell it refuses. RowChecker::Check drives it: it points row_ at the row, runs the columns
 * one after another, and stores the slot in the table. The steps find their cell through where_
 * and report through Add instead of ending the check, so one pass gathers the problems of a whole
 * row. A slot is stored even when some of its cells were refused, so the problem list has to be
 * looked at before the table is used. ZoneNames translates zone masks to text and back, for the
 * export as well as for these checks.
 */
#include "DeviceCsvCheck.h"

#include "IniFile.h"

#include "model/CodePage.h"
#include "model/SlotText.h"

#include <algorithm>

namespace qn520::csv {

QString Quoted(const QString& text) {
    return u'"' + text + u'"';
}

// Callers rely on the result being zero or more: a sign is refused, so "-1" gives nothing.
std::optional<qint64> Digits(const QString& text) {
    const QString t = text.trimmed();
    // Twelve digits always fit a qint64, so the conversion cannot overflow and callers compare
    // their ranges with the true number. Leading zeros count towards the twelve.
    if (t.isEmpty() || t.size() > 12)
        return std::nullopt;
    // Compared with the plain characters because QChar::isDigit() would also take the digits of
    // other scripts. A blank between digits is refused here too.
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return t.toLongLong();
}

// The index of the first match carries the meaning for the callers, so the order of `words`
// matters. Only `text` is trimmed, not the words.
std::optional<int> WordItem(const QString& text, const QStringList& words) {
    const QString t = text.trimmed();
    for (int i = 0; i < words.size(); ++i)
        if (t.compare(words[i], Qt::CaseInsensitive) == 0)
            return i;
    return std::nullopt;
}

// The list must not be empty, as last() needs an item.
QString NoneOf(const QStringList& words) {
    if (words.size() == 2)
        return QStringLiteral("neither %1 nor %2").arg(words[0], words[1]);
    return QStringLiteral("none of %1 and %2")
        .arg(words.first(words.size() - 1).join(QStringLiteral(", ")), words.last());
}

// The labels come about in three passes, each built on the one before: the plain name, then the
// list's entry where names are shared, then a number where the entries are alike as well.
ZoneNames::ZoneNames(const ZoneLampList& zones) {
    for (int bit = 0; bit < ZoneLampList::kMaskBits; ++bit)
        names_[std::size_t(bit)] = ZoneLampLabel(bit, zones).trimmed();
    for (int bit = 0; bit < ZoneLampList::kMaskBits; ++bit) {
        const QString& name = names_[std::size_t(bit)];
        // The name counts itself, so a unique one gives 1.
        const bool shared = std::count(names_.begin(), names_.end(), name) > 1;
        // A bit past the end of the list has no entry to fall back on and keeps its shared name
        // until the numbering below.
        labels_[std::size_t(bit)] = shared && bit < zones.count() ? zones.at(bit).trimmed() : name;
    }
    // Zone lamps whose entries are alike too go by their numbers.
    const auto entries = labels_;
    // Counted in the copy, not in labels_: with equal labels at bits 0 and 1, renaming bit 0 in
    // place would make bit 1 look unique and leave it with the old text.
    for (int bit = 0; bit < ZoneLampList::kMaskBits; ++bit)
        if (std::count(entries.begin(), entries.end(), entries[std::size_t(bit)]) > 1)
            labels_[std::size_t(bit)] = QStringLiteral("Zone lamp %1").arg(bit + 1);
    // A list longer than the mask is cut here, which keeps the indexes below and in Find() inside
    // the arrays.
    listed_ = std::min(zones.count(), int(ZoneLampList::kMaskBits));
    for (int i = 0; i < listed_; ++i) {
        entries_[std::size_t(i)] = zones.at(i).trimmed();
        if (i < kZoneLampCount)
            known_ << labels_[std::size_t(i)];
    }
}

// With three zone lamps listed this is (1 << 3) - 1 = 0x7; an empty list gives 0.
SlotNumber ZoneNames::Carried() const {
    return SlotNumber((1u << std::min(listed_, kZoneLampCount)) - 1);
}

QString ZoneNames::Text(SlotNumber mask) const {
    QStringList parts;
    for (int bit = 0; bit < ZoneLampList::kMaskBits; ++bit) {
        // Bits outside Carried() are dropped without a word here; the export writes them to the
        // other bits column instead.
        if (!(mask & Carried() & (1u << bit)))
            continue;
        QString label = labels_[std::size_t(bit)];
        // The backslash has to be escaped first. Done second, it would double the one put before a
        // separator: "A;B" would end as A, two backslashes, ";B", and SplitNames() would split it
        // in two.
        label.replace(u'\\', QStringLiteral("\\\\"));
        label.replace(QChar(kZoneSeparator), QStringLiteral("\\;"));
        parts << label;
    }
    return parts.join(QChar(kZoneSeparator));
}

// Empty parts are skipped, so an empty cell means no zone lamps and a trailing separator does no
// harm. Naming a zone lamp twice sets the same bit again. A name that is refused adds a problem
// and no bit, and the rest of the cell is still read.
SlotNumber ZoneNames::Mask(const QString& cell, QStringList& problems) const {
    SlotNumber mask = 0;
    for (const QString& part : SplitNames(cell)) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        const QList<int> bits = Find(name);
        // Tested before the bit is set: Find() looks through the whole list, so it can return a
        // zone lamp that a device cannot light. Index 8 is reported as number 9.
        if (bits.size() == 1 && bits.front() >= kZoneLampCount)
            problems << QStringLiteral("the zone lamp %1 is number %2 of the list; a controller "
                                       "holds eight zone lamps, so a device lights only the "
                                       "first eight")
                            .arg(Quoted(name))
                            .arg(bits.front() + 1);
        else if (bits.size() == 1)
            mask |= SlotNumber(1u << bits.front());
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

QStringList ZoneNames::SplitNames(const QString& cell) {
    // Starts with one empty part, so back() is valid from the first character on; an empty cell
    // gives that one part.
    QStringList parts(1);
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const QChar c = cell[i];
        // A backslash before any other character, or at the end of the cell, stands for itself, so
        // a name typed with a single backslash is mostly read as it is written.
        const bool escape = c == u'\\' && i + 1 < cell.size() &&
                            (cell[i + 1] == u'\\' || cell[i + 1] == QChar(kZoneSeparator));
        // The increment steps over the escaped character, which would otherwise be read again as a
        // separator or as the start of another escape.
        if (escape)
            parts.back() += cell[++i];
        else if (c == QChar(kZoneSeparator))
            parts.append(QString());
        else
            parts.back() += c;
    }
    return parts;
}

// The first of six tries that finds anything decides, so an exact label wins over a label in other
// case, and a label wins over an entry or a plain name. With the labels "Ward" and "ward", the
// name "ward" finds one zone lamp, but "WARD" finds both and is ambiguous.
QList<int> ZoneNames::Find(const QString& name) const {
    for (const auto* names : {&labels_, &entries_, &names_})
        for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            // A new list for each try, so matches of different kinds are not mixed.
            QList<int> bits;
            // Only zone lamps of the list: a mask bit without an entry has no name to give.
            for (int bit = 0; bit < listed_; ++bit)
                if ((*names)[std::size_t(bit)].compare(name, cs) == 0)
                    bits << bit;
            if (!bits.isEmpty())
                return bits;
        }
    return {};
}

// An empty cell gives no outputs and no unknown names.
SlotNumber OutputMask(const QString& cell, QStringList& unknown) {
    SlotNumber mask = 0;
    for (const QString& part : cell.split(u',')) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        bool known = false;
        // The bound is inclusive because Sound is an output besides the relays.
        for (int bit = 0; bit <= kRelayCount && !known; ++bit) {
            const SlotNumber flag = SlotNumber(1u << bit);
            // Each name is taken from the text made for that single flag, so reading follows the
            // wording of OutputsText() with no second list of names to keep in step.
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

std::optional<QString> TextProblem(const QString& text) {
    if (text.contains(QChar(0)))
        return QStringLiteral("the text holds a NUL character, which would end it");
    // A configuration file holds the text on one line, and its reader takes off blanks around
    // a value and one pair of quotation marks: such a text would come back as another one,
    // and a send would carry that. A tab inside the text is held and sent as it is.
    const QString kept = QStringLiteral(", which a configuration file does not keep");
    if (text.contains(u'\r') || text.contains(u'\n'))
        return QStringLiteral("the text holds a line break") + kept;
    // Writes the text and reads it back with the real configuration file code instead of repeating
    // its rules. The tests inside the branch only choose the wording of the message.
    IniFile probe;
    probe.WriteString(u"Device", u"Text", text);
    if (probe.ReadString(u"Device", u"Text", QString()) != text) {
        // isSpace() is true for a tab as well, so the tab has to be tested first to get its own
        // message.
        if (!text.isEmpty() && (text.front() == u'\t' || text.back() == u'\t'))
            return QStringLiteral("the text begins or ends with a tab") + kept;
        if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace()))
            return QStringLiteral("the text begins or ends with a blank") + kept;
        return QStringLiteral("the text is enclosed in quotation marks") + kept;
    }
    // Counts UTF-16 units. For a text that also passes the next test, that equals its bytes in
    // Windows-1252, which has one byte a character.
    if (text.size() > kTextMaxChars)
        return QStringLiteral("the text has %1 characters; a device text holds at most %2")
            .arg(text.size())
            .arg(kTextMaxChars);
    // An empty answer means that the code page has each character of the text.
    if (const QString lacking = FirstCharOutsideAnsi(text); !lacking.isEmpty())
        return QStringLiteral("the text holds %1, a character that Windows-1252, the "
                              "controller's code page, does not have")
            .arg(Quoted(lacking));
    return std::nullopt;
}

void RowChecker::Check(const CsvRow& row) {
    // Set before anything else, since Cell(), Add() and AddAt() all read the row through this
    // pointer.
    row_ = &row;
    DeviceSlot slot;
    // Without a usable slot the other cells are still checked, so their problems are reported as
    // well.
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

    // Handled as text and not as a number, so leading zeros are kept.
    const QString capcode = Cell(DeviceColumn::Capcode).trimmed();
    if (capcode.size() > kCapcodeMaxChars || (!capcode.isEmpty() && !Digits(capcode)))
        Add(DeviceColumn::Capcode, QStringLiteral("the pager capcode %1 is not up to %2 digits")
                                       .arg(Quoted(capcode))
                                       .arg(kCapcodeMaxChars));
    StoreField(slot.capcode, ToAnsi(capcode));
    // Not trimmed, unlike the capcode: blanks at the ends are for TextProblem() to report, not to
    // be lost silently.
    const QString text = Cell(DeviceColumn::Text);
    if (const auto problem = TextProblem(text))
        Add(DeviceColumn::Text, *problem);
    StoreField(slot.text, ToAnsi(text));

    // Has to follow all the named columns, because it compares its bits with those they have set.
    OtherBits(slot);
    // The slot may hold refused values here. An import with problems gives out no table, and a
    // cell edit does not take over the columns that were refused.
    if (index)
        table_[*index] = slot;
}

// A row shorter than the header reads as if its last cells were empty. The place in where_ must
// not be negative; the import makes sure of that by stopping when a column is missing.
QString RowChecker::Cell(DeviceColumn column) const {
    const int at = where_[std::size_t(column)];
    return at < row_->fields.size() ? row_->fields[at] : QString();
}

void RowChecker::Add(DeviceColumn column, const QString& message) {
    AddAt(where_[std::size_t(column)], message);
}

std::optional<int> RowChecker::Slot() {
    const QString cell = Cell(DeviceColumn::Slot);
    const auto index = Digits(cell);
    // The range is tested on the 64-bit number, before it is narrowed to int.
    if (!index || *index < 1 || *index > kLastSlot) {
        Add(DeviceColumn::Slot, QStringLiteral("the slot %1 is not a number from 1 to %2")
                                    .arg(Quoted(cell.trimmed()))
                                    .arg(kLastSlot));
        return std::nullopt;
    }
    // try_emplace leaves an existing entry alone, so `first` still gives the earlier line when the
    // slot comes again. The later row gets no index and cannot overwrite the first one.
    const auto [first, added] = firstLine_.try_emplace(int(*index), row_->line);
    if (!added) {
        Add(DeviceColumn::Slot, QStringLiteral("slot %1 is given twice (first on line %2)")
                                    .arg(*index)
                                    .arg(first->second));
        return std::nullopt;
    }
    return int(*index);
}

std::int32_t RowChecker::DeviceId() {
    const QString cell = Cell(DeviceColumn::DeviceId).trimmed();
    const auto id = Digits(cell);
    // Tested on its own to give an empty cell a clearer message, since Digits() refuses it too.
    if (cell.isEmpty())
        Add(DeviceColumn::DeviceId,
            QStringLiteral("the device ID is empty; every device needs one from 1 to %1")
                .arg(kMaxDeviceId));
    else if (!id || *id < 1 || *id > kMaxDeviceId)
        Add(DeviceColumn::DeviceId, QStringLiteral("the device ID %1 is not a number from 1 to %2")
                                        .arg(Quoted(cell))
                                        .arg(kMaxDeviceId));
    // Reached after a problem as well, so the number is clamped to fit 32 bits: 99999999999
    // becomes kMaxDeviceId, and a cell that is no number becomes 0.
    return id ? std::int32_t(std::clamp<qint64>(*id, 0, kMaxDeviceId)) : 0;
}

SlotNumber RowChecker::Flags() {
    SlotNumber flags = 0;
    const QString type = Cell(DeviceColumn::Type).trimmed();
    // A type may be left empty, which sets no type flag; the priority and the yes/no columns below
    // have no such exception.
    if (!type.isEmpty()) {
        if (const auto item = WordItem(type, DeviceTypeNames()))
            flags |= DeviceTypeFlag(*item);
        else
            Add(DeviceColumn::Type,
                QStringLiteral("the type %1 is %2").arg(Quoted(type), NoneOf(DeviceTypeNames())));
    }
    const QString priority = Cell(DeviceColumn::Priority);
    // Item 1 of the priority names is the emergency one, so their order must stay as it is.
    if (const auto item = WordItem(priority, DevicePriorityNames()))
        flags |= *item == 1 ? kFlagEmergency : 0;
    else
        Add(DeviceColumn::Priority,
            QStringLiteral("the priority %1 is %2")
                .arg(Quoted(priority.trimmed()), NoneOf(DevicePriorityNames())));
    // The word for no stands first, which makes item 1 mean yes in the loop below.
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

void RowChecker::OtherBits(DeviceSlot& slot) {
    // A negative place means that there is no such column; a row that ends before it is treated
    // alike.
    if (otherBitsAt_ < 0 || otherBitsAt_ >= row_->fields.size())
        return;
    const QString cell = row_->fields[otherBitsAt_].trimmed();
    if (cell.isEmpty())
        return;
    // Kept from before the parts are added, to tell later which bits came from this column. With
    // two zone lamps listed and only the first named, "Zone 0x3" adds 0x2, which Carried() holds,
    // and is refused; "Zone 0x1" only repeats a named bit and passes.
    const SlotNumber namedType = slot.deviceFlags, namedOutputs = slot.outputFlags,
                     namedZones = slot.zoneMask;
    for (const QString& part : cell.split(u',')) {
        // simplified() folds runs of blanks into one, so "Type   0x80" still gives two words.
        const QStringList words = part.simplified().split(u' ');
        bool ok = words.size() == 2 && words[1].startsWith(QStringLiteral("0x"));
        const uint bits = ok ? words[1].mid(2).toUInt(&ok, 16) : 0;
        // Refused before the casts to SlotNumber below, which could cut a larger number short.
        ok = ok && bits <= 0xFFFF;
        if (ok && words[0].compare(QStringLiteral("Type"), Qt::CaseInsensitive) == 0)
            slot.deviceFlags |= SlotNumber(bits);
        else if (ok && words[0].compare(QStringLiteral("Output"), Qt::CaseInsensitive) == 0)
            slot.outputFlags |= SlotNumber(bits);
        else if (ok && words[0].compare(QStringLiteral("Zone"), Qt::CaseInsensitive) == 0)
            slot.zoneMask |= SlotNumber(bits);
        else
            ok = false;
        // The first malformed part ends the check of this column, so the comparisons below do not
        // run on half-read bits.
        if (!ok) {
            AddAt(otherBitsAt_, QStringLiteral("%1 is not \"Type 0x..\", \"Output 0x..\" or "
                                               "\"Zone 0x..\" with hexadecimal bits")
                                    .arg(Quoted(part.trimmed())));
            return;
        }
    }
    // Bits a named column carries belong there: the named columns would not show them.
    if (OtherDeviceBits(slot.deviceFlags) != SlotNumber(slot.deviceFlags & ~namedType) ||
        OtherOutputBits(slot.outputFlags) != SlotNumber(slot.outputFlags & ~namedOutputs) ||
        DeviceTypeItem(slot.deviceFlags) != DeviceTypeItem(namedType) ||
        (slot.zoneMask & ~namedZones & zones_.Carried()) != 0)
        AddAt(otherBitsAt_, QStringLiteral("%1 holds bits that the named columns carry; "
                                           "give them there")
                                .arg(Quoted(cell)));
    // A device record carries each flag word as three decimal digits.
    else if (slot.deviceFlags > kMaxRecordNumber || slot.outputFlags > kMaxRecordNumber)
        AddAt(otherBitsAt_,
              QStringLiteral("%1 gives %2 %3; a device record carries at most %4, "
                             "so a send would refuse the device")
                  .arg(Quoted(cell), slot.deviceFlags > kMaxRecordNumber
                                         ? QStringLiteral("type and option bits of")
                                         : QStringLiteral("output bits of"))
                  .arg(slot.deviceFlags > kMaxRecordNumber ? slot.deviceFlags : slot.outputFlags)
                  .arg(kMaxRecordNumber));
}

SlotNumber RowChecker::DomeId() {
    const QString cell = Cell(DeviceColumn::DomeId);
    const auto id = Digits(cell);
    // 0 is allowed here, unlike for a device ID, but an empty cell is not. No lower bound is
    // needed, as Digits() gives nothing negative.
    if (!id || *id > kMaxDomeId) {
        Add(DeviceColumn::DomeId, QStringLiteral("the dome ID %1 is not a number from 0 to %2")
                                      .arg(Quoted(cell.trimmed()))
                                      .arg(kMaxDomeId));
        return 0;
    }
    return SlotNumber(*id);
}

} // namespace qn520::csv
