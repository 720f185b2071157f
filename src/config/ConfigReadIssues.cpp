/*
 * Tells a person where a configuration file says something other than what the load made of it.
 * Checker runs the real load into a configuration of its own and takes the file's listing, which
 * has each key as written with its line. Run then walks the listing in file order, checks the
 * general and zone sections at once, and puts device sections off until it knows which section of
 * a slot the load keeps. The checks compare the written text with the loaded value and report
 * through Add, and Run sorts the result by line.
 */
#include "ConfigReadIssues.h"

#include "ConfigFile.h"
#include "ConfigKeys.h"

#include "model/CodePage.h"
#include "model/Configuration.h"
#include "model/Numbers.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

namespace qn520 {
namespace {

QString Quoted(const QString& text) {
    return u'"' + text + u'"';
}

// One leading minus is allowed, but no plus sign, blank or other notation: "-12" and "007" pass,
// while "", "-", "+12" and "12 " do not.
bool IsPlainDecimal(QStringView text) {
    if (text.startsWith(u'-'))
        text = text.sliced(1);
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Whether the text is the number written in plain decimal digits (leading zeros allowed, as
// they change nothing).
bool ReadsAs(QStringView text, qint64 value) {
    if (!IsPlainDecimal(text))
        return false;
    const bool negative = text.startsWith(u'-');
    QStringView digits = negative ? text.sliced(1) : text;
    // The last digit stays, so "000" becomes "0" and not an empty text.
    while (digits.size() > 1 && digits.front() == u'0')
        digits = digits.sliced(1);
    // The comparison is made on text, so a number with too many digits for any integer type needs
    // no overflow handling: it just differs. "-007" becomes "-7", and "-0" loses its sign because
    // the number 0 prints as "0".
    const QString canonical =
        (negative && digits != u"0" ? QStringLiteral("-") : QString()) + digits.toString();
    return canonical == QString::number(value);
}

// The minute is padded to two digits: 8, 5 and kItemPM give "8:05 PM". The order here is hour,
// minute, item, while the load's SetPageTime has the item before the minute; all are ints, so a
// swap would compile.
QString PageTime(int hour, int minute, int item) {
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(minute, 2, 10, QChar(u'0'))
        .arg(item == kItemPM ? QStringLiteral("PM") : QStringLiteral("AM"));
}

// The checks of one file, gathered in file order.
class Checker {
public:
    // The values come from ReadConfiguration itself and not from a second reading of the rules, so
    // the issues follow any change to the load's defaults and ranges.
    Checker(const IniFile& file, const TimeNotation& notation) : notation_(notation) {
        read_ = Configuration::Blank();
        ReadConfiguration(file, read_.settings, read_.zones, read_.devices, notation);
        listing_ = file.Listing();
    }

    std::vector<ReadIssue> Run() {
        QHash<QString, int> firstOfName; // case-folded name: its first section's place
        const QString zones = kZones.toString().toCaseFolded();
        const QString general = kGeneral.toString().toCaseFolded();
        // Slot to the places of its sections in listing_. They are added in file order, so the
        // last one in each vector is the one latest in the file.
        std::map<int, std::vector<std::size_t>> bySlot;
        for (std::size_t i = 0; i < listing_.size(); ++i) {
            const IniFile::SectionListing& section = listing_[i];
            const QString folded = section.name.toCaseFolded();
            if (const auto first = firstOfName.constFind(folded); first != firstOfName.cend()) {
                Add(section, nullptr,
                    QStringLiteral("a section of this name stands on line %1, and only that "
                                   "one is read")
                        .arg(listing_[std::size_t(*first)].line),
                    QStringLiteral("nothing of this section is read"));
                continue;
            }
            firstOfName.insert(folded, int(i));
            if (folded == zones) {
                Zones(section);
                // The load leaves out "Zones" and "General" only when the case matches exactly. A
                // section written [ZONES] is found as the zone list and is also tried as a device
                // section, so it must go on to Placed; the same holds for [GENERAL] below.
                if (section.name == kZones)
                    continue;
            } else {
                // Zone entries are left out of this check because the load reads each of them with
                // its own value; Zones judges repeated names in its own way.
                KeysTwice(section);
            }
            if (folded == general) {
                General(section);
                if (section.name == kGeneral)
                    continue;
            }
            // Checking the device values has to wait: a later section may give the same slot and
            // overwrite all its fields.
            if (const std::optional<int> slot = Placed(section))
                bySlot[*slot].push_back(i);
        }
        for (const auto& [slot, sections] : bySlot) {
            // The last section of a slot is the one the load keeps.
            const IniFile::SectionListing& kept = listing_[sections.back()];
            for (std::size_t k = 0; k + 1 < sections.size(); ++k)
                Add(listing_[sections[k]], nullptr,
                    QStringLiteral("slot %1 is given again by [%2] on line %3, which the "
                                   "load keeps")
                        .arg(slot)
                        .arg(kept.name)
                        .arg(kept.line),
                    QStringLiteral("nothing of this section is read"));
            Device(kept, slot);
        }
        // Device issues were added by slot and after all others, so they are not in line order
        // yet. The stable sort keeps issues of one line in the order in which the checks found
        // them.
        std::stable_sort(issues_.begin(), issues_.end(),
                         [](const ReadIssue& a, const ReadIssue& b) { return a.line < b.line; });
        // This empties the member, so a Checker serves for one Run.
        return std::move(issues_);
    }

private:
    using Section = IniFile::SectionListing;
    using Entry = IniFile::KeyEntry;

    // The first key of the name, as a read by the name takes it.
    static const Entry* Find(const Section& section, QStringView key) {
        // The pointer leads into listing_, which stays unchanged after the constructor.
        for (const Entry& entry : section.keys)
            if (entry.key.compare(key, Qt::CaseInsensitive) == 0)
                return &entry;
        return nullptr;
    }

    // An issue of the entry's line, or of the whole section when there is no entry.
    void Add(const Section& section, const Entry* entry, const QString& problem,
             const QString& taken) {
        // An issue of a whole section carries the header's line and leaves key and value empty,
        // which ReadIssue::Text relies on to leave them out.
        if (entry)
            issues_.push_back(
                {entry->line, section.name, entry->key, entry->value, problem, taken});
        else
            issues_.push_back({section.line, section.name, QString(), QString(), problem, taken});
    }

    // A key that stands twice: only the first is read.
    void KeysTwice(const Section& section) {
        QHash<QString, int> first;
        for (const Entry& entry : section.keys) {
            const QString folded = entry.key.toCaseFolded();
            if (const auto earlier = first.constFind(folded); earlier != first.cend())
                Add(section, &entry,
                    QStringLiteral("the key stands twice in its section, and only the first, "
                                   "on line %1, is read")
                        .arg(*earlier),
                    QStringLiteral("not read"));
            else
                first.insert(folded, entry.line);
        }
    }

    // A number that must read as the value the tool holds; `range` says what the field
    // holds, `taken` what the tool made of it.
    void Number(const Section& section, QStringView key, qint64 held, const QString& range,
                const QString& taken) {
        // A missing key is no issue here: the load's default stands for it without a message.
        const Entry* entry = Find(section, key);
        if (!entry || ReadsAs(entry->value, held))
            return;
        // The text differs from the held value at this point. Only a plain number gets as far as
        // the range message, since its form cannot be the cause.
        QString problem;
        if (entry->value.isEmpty())
            problem = QStringLiteral("it is empty");
        else if (!IsPlainDecimal(entry->value))
            problem = QStringLiteral("it is not a plain decimal number");
        else
            problem = range;
        Add(section, entry, problem, taken);
    }

    // A text the tool holds as `held`, which a field of `limit` characters takes.
    void Text(const Section& section, QStringView key, const QString& held, int limit,
              const QString& what, const QString& taken) {
        const Entry* entry = Find(section, key);
        if (!entry)
            return;
        // At most one issue comes from a text, and its length is tested first. A device capcode of
        // 9 characters is told as too long, even if it also holds a character outside the code
        // page.
        const QString lacking = FirstCharOutsideAnsi(entry->value);
        if (entry->value.size() > limit)
            Add(section, entry,
                QStringLiteral("it has %1 characters; %2 holds %3")
                    .arg(entry->value.size())
                    .arg(what)
                    .arg(limit),
                taken);
        else if (!lacking.isEmpty())
            Add(section, entry,
                QStringLiteral("it holds %1, a character that Windows-1252, the controller's "
                               "code page, does not have")
                    .arg(Quoted(lacking)),
                taken);
        else if (entry->value != held)
            Add(section, entry, QStringLiteral("the tool cannot hold it as it is"), taken);
    }

    void Time(const Section& section, QStringView key, int hour, int minute, int item) {
        const Entry* entry = Find(section, key);
        if (!entry)
            return;
        // The same notation as in the load decides what counts as a time. "shown" is built from
        // the loaded settings, so it tells what the page really has: a time of 20:15:30 is
        // reported with 8:15 PM.
        const std::optional<QTime> time = notation_.Parse(entry->value);
        const QString shown = QStringLiteral("the page shows ") + PageTime(hour, minute, item);
        if (!time)
            Add(section, entry, QStringLiteral("it is no time of day"), shown);
        else if (time->second() != 0 || time->msec() != 0)
            Add(section, entry, QStringLiteral("the page holds no seconds"), shown);
    }

    void General(const Section& section) {
        const SiteSettings& s = read_.settings;
        auto range = [](int min, int max) {
            return QStringLiteral("the General page's range is %1 to %2").arg(min).arg(max);
        };
        auto shows = [](const QString& text) {
            return QStringLiteral("the page shows ") + text;
        };
        Number(section, kStation, s.station,
               range(SiteSettings::kStationMin, SiteSettings::kStationMax),
               shows(QString::number(s.station)));
        Number(section, kFault, s.faultHours,
               range(SiteSettings::kFaultMin, SiteSettings::kFaultMax),
               shows(QString::number(s.faultHours)));
        Number(section, kMomentary, s.momentarySeconds,
               range(SiteSettings::kMomentaryMin, SiteSettings::kMomentaryMax),
               shows(QString::number(s.momentarySeconds)));
        // The load keeps these two capcodes at full length in the settings, so the message cuts
        // them itself to what the page shows.
        for (auto [key, capcode] :
             {std::pair{kLevel1, &s.level1Capcode}, std::pair{kLevel2, &s.level2Capcode}})
            Text(section, key, *capcode, SiteSettings::kCapcodeChars, QStringLiteral("a capcode"),
                 shows(Quoted(capcode->left(SiteSettings::kCapcodeChars))));
        Time(section, kArmTime, s.armHour, s.armMinute, s.armItem);
        Time(section, kDisarmTime, s.disarmHour, s.disarmMinute, s.disarmItem);
    }

    // One entry can raise several issues, for its name, its ID and a repeated name. None of them
    // stops the load from listing the entry, so the messages tell how it is listed.
    void Zones(const Section& section) {
        // The names as the file compares them, and the first entry of each.
        QHash<QString, int> first;
        for (std::size_t i = 0; i < section.keys.size(); ++i) {
            const Entry& entry = section.keys[i];
            const int number = int(i) + 1;
            const QString listed = Quoted(entry.key + u'=' + entry.value);
            if (const QString lacking = FirstCharOutsideAnsi(entry.key); !lacking.isEmpty())
                Add(section, &entry,
                    QStringLiteral("the name of zone lamp %1 holds %2, a character that "
                                   "Windows-1252, the controller's code page, does not have")
                        .arg(number)
                        .arg(Quoted(lacking)),
                    QStringLiteral("listed as ") + listed);
            const bool unnamed = entry.key.isEmpty();
            // IsPlainDecimal lets a minus through, so it is ruled out here: "Lobby=12" is fine,
            // "Lobby=-12" and "Lobby=" are issues. An entry with neither name nor ID is passed
            // over as blank.
            if (!(unnamed && entry.value.isEmpty()) &&
                !(IsPlainDecimal(entry.value) && !entry.value.startsWith(u'-')))
                Add(section, &entry,
                    QStringLiteral("the ID of zone lamp %1 is not decimal digits").arg(number),
                    QStringLiteral("listed as ") + listed);
            const QString folded = entry.key.toCaseFolded();
            const auto earlier = first.constFind(folded);
            // Later entries are compared with the first of the name, not with the one before: if
            // zone lamps 2, 5 and 6 share a name, both 5 and 6 are told against 2.
            if (earlier == first.cend()) {
                first.insert(folded, int(i));
                continue;
            }
            const Entry& other = section.keys[std::size_t(*earlier)];
            // Unused zone lamps as a controller holds them: no name, one ID.
            if (unnamed && other.value == entry.value)
                continue;
            Add(section, &entry,
                QStringLiteral("zone lamp %1 has the name of zone lamp %2 (line %3), and a "
                               "file does not tell capitals from small letters: a program that "
                               "reads it by names gives both the ID %4")
                    .arg(number)
                    .arg(*earlier + 1)
                    .arg(other.line)
                    .arg(Quoted(other.value)),
                QStringLiteral("listed as ") + listed + QStringLiteral(" with its own ID"));
        }
    }

    static bool IsDeviceKey(const QString& key) {
        for (QStringView name :
             {kIndex, kDeviceId, kDeviceOutput, kDeviceType, kDomeId, kZoneData, kCapcode, kText})
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    // The slot a section gives, as the load places it; a device section that names none is
    // an issue.
    std::optional<int> Placed(const Section& section) {
        const Entry* index = Find(section, kIndex);
        // This only decides whether a missing Index is worth an issue. A section with another name
        // and no device key is passed over in silence, but one that has an Index is judged
        // whatever its name.
        bool device = section.name.startsWith(QStringLiteral("Device"), Qt::CaseInsensitive);
        for (const Entry& entry : section.keys)
            device = device || IsDeviceKey(entry.key);
        const QString notRead = QStringLiteral("nothing of this section is read");
        if (!index) {
            if (device)
                Add(section, nullptr,
                    QStringLiteral("it has no Index, which names the device's slot"), notRead);
            return std::nullopt;
        }
        const std::optional<std::int32_t> slot = ParseInteger(index->value);
        // The same bounds as in the load: 0 and kLastSlot are slots, -1 and kLastSlot + 1 are not.
        if (!slot || *slot < 0 || *slot > kLastSlot) {
            Add(section, index, QStringLiteral("it names no slot from 0 to %1").arg(kLastSlot),
                notRead);
            return std::nullopt;
        }
        // The range text is empty because a plain decimal that names the slot already matches;
        // what is left to report is a number written in another form.
        Number(section, kIndex, *slot, QString(), QStringLiteral("taken as slot %1").arg(*slot));
        return *slot;
    }

    // The section must be the last one for its slot, as the slot holds that section's values
    // alone.
    void Device(const Section& section, int index) {
        const DeviceSlot& slot = read_.devices[index];
        const QString free = QStringLiteral(", so the slot stays free: nothing of this section is "
                                            "shown or sent");
        // Without the key the load stores ID 0, which marks a free slot. The Number call below
        // finds no entry then and adds no second issue.
        if (!Find(section, kDeviceId))
            Add(section, nullptr, QStringLiteral("it has no Device ID"),
                QStringLiteral("slot %1 stays free: nothing of this section is shown or sent")
                    .arg(index));
        Number(
            section, kDeviceId, slot.deviceId,
            QStringLiteral("it is larger than a file holds (%1)")
                .arg(std::numeric_limits<std::int32_t>::max()),
            QStringLiteral("taken as %1%2").arg(slot.deviceId).arg(slot.used() ? QString() : free));
        auto number = [&](QStringView key, qint64 held) {
            Number(section, key, held, QStringLiteral("the tool cannot hold it"),
                   QStringLiteral("taken as %1").arg(held));
        };
        number(kDeviceOutput, slot.outputFlags);
        number(kDeviceType, slot.deviceFlags);
        number(kDomeId, slot.domeId);
        number(kZoneData, slot.zoneMask);
        // Decoding the stored bytes shows what was really kept: "123456789" comes back as
        // "1234567".
        const QString capcode = FromAnsi(FieldValue(slot.capcode));
        const QString text = FromAnsi(FieldValue(slot.text));
        Text(section, kCapcode, capcode, kCapcodeMaxChars, QStringLiteral("a device's capcode"),
             QStringLiteral("taken as ") + Quoted(capcode));
        Text(section, kText, text, kTextMaxChars, QStringLiteral("a device text"),
             QStringLiteral("taken as ") + Quoted(text));
    }

    // Held by reference, so the notation must outlive the Checker.
    const TimeNotation& notation_;
    Configuration read_;
    std::vector<IniFile::SectionListing> listing_;
    std::vector<ReadIssue> issues_;
};

} // namespace

QString ReadIssue::Text() const {
    QString text = QStringLiteral("line %1, [%2]").arg(line).arg(section);
    // A zone lamp without a name is a key line too: its value is still told.
    if (!key.isEmpty())
        text += u' ' + key;
    if (!key.isEmpty() || !written.isEmpty())
        text += u' ' + Quoted(written);
    return text + QStringLiteral(": ") + problem + QStringLiteral("; ") + taken;
}

std::vector<ReadIssue> ConfigReadIssues(const IniFile& file, const TimeNotation& notation) {
    return Checker(file, notation).Run();
}

// A negative limit lists everything. Five issues with a limit of 3 give three lines and "... and 2
// more"; a limit of 0 gives the count alone, and no issues give an empty text.
QString ReadIssuesText(const std::vector<ReadIssue>& issues, int limit) {
    QStringList lines;
    for (const ReadIssue& issue : issues) {
        if (limit >= 0 && lines.size() >= limit) {
            lines << QStringLiteral("... and %1 more").arg(qsizetype(issues.size()) - limit);
            break;
        }
        lines << issue.Text();
    }
    return lines.join(u'\n');
}

} // namespace qn520
