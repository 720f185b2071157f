#include "ConfigFile.h"

#include "ConfigKeys.h"
#include "FileAccess.h"

#include "model/CodePage.h"
#include "model/HourClock.h"
#include "model/Numbers.h"

#include <algorithm>
#include <cerrno>

namespace qn520 {
namespace {

// "Index" of a section that names no slot.
constexpr int kNoSlot = kSlotCount;

const QTime kDefaultArmTime(20, 0);
const QTime kDefaultDisarmTime(6, 0);

QString DeviceSection(int index) {
    return QStringLiteral("Device %1").arg(index);
}

// The page's hour (0 to 12), AM/PM item and minute as a time of day. The up-downs keep
// their positions inside these ranges; they are held there for any other caller too.
QTime PageTime(int hour, int item, int minute) {
    return QTime(
        To24Hour(std::clamp(hour, SiteSettings::kEgressHourMin, SiteSettings::kEgressHourMax),
                 item),
        std::clamp(minute, SiteSettings::kMinuteMin, SiteSettings::kMinuteMax));
}

void SetPageTime(QTime time, int& hour, int& item, int& minute) {
    const Hour12 h = To12Hour(time.hour());
    item = h.item;
    hour = h.hour;
    minute = time.minute();
}

// How many zone lamps a file keeps: all but the blank ones of ID 0 at the end.
int ZoneLampsWritten(const ZoneLampList& zones) {
    auto blankUnused = [&zones](int i) {
        const QString id = zones.value(i).trimmed();
        return zones.name(i).trimmed().isEmpty() && (id.isEmpty() || ParseInteger(id) == 0);
    };
    int written = zones.count();
    while (written > 0 && blankUnused(written - 1))
        --written;
    return written;
}

} // namespace

void WriteConfiguration(IniFile& file, const SiteSettings& settings, const ZoneLampList& zones,
                        const DeviceTable& table, const TimeNotation& notation) {
    file.EraseSection(kGeneral);
    file.WriteInteger(kGeneral, kStation, settings.station);
    file.WriteInteger(kGeneral, kFault, settings.faultHours);
    file.WriteInteger(kGeneral, kMomentary, settings.momentarySeconds);
    file.WriteString(kGeneral, kLevel1, settings.level1Capcode);
    file.WriteString(kGeneral, kLevel2, settings.level2Capcode);
    file.WriteTime(kGeneral, kArmTime,
                   PageTime(settings.armHour, settings.armItem, settings.armMinute), notation);
    file.WriteTime(kGeneral, kDisarmTime,
                   PageTime(settings.disarmHour, settings.disarmItem, settings.disarmMinute),
                   notation);

    // One line per zone lamp, also when two share a name: the section's entries are read in
    // file order, so every zone lamp keeps its position and no device's zone bits move. The
    // blank zone lamps of ID 0 at the end (what a controller holds for the ones a send of fewer
    // than eight left out) are not written: a send of the shorter list leaves them the same.
    file.EraseSection(kZones);
    for (int i = 0; i < ZoneLampsWritten(zones); ++i)
        file.AppendString(kZones, zones.name(i), zones.value(i));

    WriteDeviceSections(file, table);
}

void WriteDeviceSections(IniFile& file, const DeviceTable& table) {
    for (int n = 0; n < DeviceTable::size(); ++n) {
        const QString section = DeviceSection(n);
        file.EraseSection(section);
        const DeviceSlot& slot = table[n];
        if (!slot.used())
            continue;
        file.WriteInteger(section, kIndex, n);
        file.WriteInteger(section, kDeviceId, slot.deviceId);
        file.WriteInteger(section, kDeviceOutput, slot.outputFlags);
        file.WriteInteger(section, kDeviceType, slot.deviceFlags);
        file.WriteInteger(section, kDomeId, slot.domeId);
        file.WriteInteger(section, kZoneData, slot.zoneMask);
        file.WriteString(section, kCapcode, FromAnsi(FieldValue(slot.capcode)));
        file.WriteString(section, kText, FromAnsi(FieldValue(slot.text)));
    }
}

void ReadConfiguration(const IniFile& file, SiteSettings& settings, ZoneLampList& zones,
                       DeviceTable& table, const TimeNotation& notation) {
    settings.station = std::clamp(file.ReadInteger(kGeneral, kStation, 1),
                                  SiteSettings::kStationMin, SiteSettings::kStationMax);
    settings.stationText = QString::number(settings.station);
    settings.faultHours = std::clamp(file.ReadInteger(kGeneral, kFault, 1), SiteSettings::kFaultMin,
                                     SiteSettings::kFaultMax);
    settings.momentarySeconds =
        std::clamp(file.ReadInteger(kGeneral, kMomentary, 2), SiteSettings::kMomentaryMin,
                   SiteSettings::kMomentaryMax);
    settings.level1Capcode = file.ReadString(kGeneral, kLevel1, QString());
    settings.level2Capcode = file.ReadString(kGeneral, kLevel2, QString());
    SetPageTime(file.ReadTime(kGeneral, kArmTime, kDefaultArmTime, notation), settings.armHour,
                settings.armItem, settings.armMinute);
    SetPageTime(file.ReadTime(kGeneral, kDisarmTime, kDefaultDisarmTime, notation),
                settings.disarmHour, settings.disarmItem, settings.disarmMinute);

    // Each entry with its own value: zone lamps of one name keep their own IDs.
    zones.clear();
    for (const IniFile::KeyEntry& entry : file.KeyEntries(kZones))
        zones.append(entry.key + u'=' + entry.value);

    // Any section but these two, whatever its name, is a device section when its "Index"
    // names a slot; the name is compared with case here, unlike the file's own lookups.
    for (const QString& section : file.SectionNames()) {
        if (section == kGeneral || section == kZones)
            continue;
        const std::int32_t index = file.ReadInteger(section, kIndex, kNoSlot);
        if (index < 0 || index > kLastSlot)
            continue;
        DeviceSlot& slot = table[index];
        slot.deviceId = file.ReadInteger(section, kDeviceId, 0);
        slot.outputFlags = SlotNumber(file.ReadInteger(section, kDeviceOutput, 0));
        slot.deviceFlags = SlotNumber(file.ReadInteger(section, kDeviceType, 0));
        slot.domeId = SlotNumber(file.ReadInteger(section, kDomeId, 1));
        slot.zoneMask = SlotNumber(file.ReadInteger(section, kZoneData, 0));
        // One byte per character: the fields cut the values to 7 and 25 characters.
        StoreField(slot.capcode, ToAnsi(file.ReadString(section, kCapcode, QString())));
        StoreField(slot.text, ToAnsi(file.ReadString(section, kText, QString())));
    }
}

namespace {

// Refuses zone lamp names that the file would not read back, before anything is written.
Result<> CheckZoneNames(const ZoneLampList& zones) {
    const int i = zones.FirstNameNotFittingFile();
    if (i < 0)
        return {};
    const QString name = zones.name(i).trimmed();
    const QString reading =
        name.startsWith(u'[')
            ? QStringLiteral("as a section header and lose it and every zone lamp after it")
            : QStringLiteral("as a comment and lose it");
    return Failure{QStringLiteral("Nothing was saved: the name of zone lamp %1, \"%2\", begins "
                                  "with \"%3\". The file would read it back %4, which moves the "
                                  "zones of every device.")
                       .arg(QString::number(i + 1), name, name.left(1), reading),
                   EINVAL};
}

Failure SaveFailure(const QString& path, const Failure& cause) {
    return Failure{QStringLiteral("Unable to write to ") + path + u'\n' + cause.message,
                   cause.code};
}

Result<QByteArray> Content(IniFile& file, const SiteSettings& settings, const ZoneLampList& zones,
                           const DeviceTable& table, const TimeNotation& notation) {
    if (const Result<> names = CheckZoneNames(zones); !names)
        return names.failure();
    WriteConfiguration(file, settings, zones, table, notation);
    return file.ToBytes();
}

Result<> WriteFile(const QString& path, IniFile& file, const SiteSettings& settings,
                   const ZoneLampList& zones, const DeviceTable& table,
                   const TimeNotation& notation) {
    const Result<QByteArray> content = Content(file, settings, zones, table, notation);
    if (!content)
        return content.failure();
    if (const Result<> replaced = ReplaceFileContent(path, *content); !replaced)
        return SaveFailure(path, replaced.failure());
    return {};
}

} // namespace

QString ZoneNameClashText(const ZoneLampList& zones) {
    // The file's own comparison of key names tells which names it takes for one.
    IniFile keys;
    for (int i = 0; i < ZoneLampsWritten(zones); ++i) {
        const QString name = zones.name(i);
        const QString earlier = keys.ReadString(kZones, name, QString());
        if (earlier.isEmpty()) {
            keys.WriteString(kZones, name, QString::number(i));
            continue;
        }
        const int first = earlier.toInt();
        const bool blank = name.trimmed().isEmpty();
        const bool sameId = zones.value(first).trimmed() == zones.value(i).trimmed();
        // Blank zone lamps of one ID (those a controller holds unused) read back as they are.
        if (blank && sameId)
            continue;
        QString text = blank ? QStringLiteral("Zone lamps %1 and %2 both have no name.")
                                   .arg(first + 1)
                                   .arg(i + 1)
                             : QStringLiteral("Zone lamps %1 and %2 have the same name, \"%3\" "
                                              "(a file does not tell capitals from small "
                                              "letters).")
                                   .arg(first + 1)
                                   .arg(i + 1)
                                   .arg(zones.name(first).trimmed());
        text += QStringLiteral(" The file keeps both in their places, but a program that saves "
                               "it again may keep only one of them, which moves the zones of "
                               "every device.");
        if (!sameId)
            text += QStringLiteral(" A program that reads it by names gives zone lamp %1 the "
                                   "ID of zone lamp %2 (%3, not %4).")
                        .arg(i + 1)
                        .arg(first + 1)
                        .arg(zones.value(first), zones.value(i));
        return text;
    }
    return QString();
}

Result<> SaveConfiguration(const QString& path, const SiteSettings& settings,
                           const ZoneLampList& zones, const DeviceTable& table,
                           const TimeNotation& notation) {
    // Sections the save does not write are kept, so it starts from the file as it stands;
    // a file that does not exist yet starts empty.
    IniFile file;
    if (const Result<QByteArray> bytes = ReadWholeFile(path))
        file = IniFile::FromBytes(*bytes);
    else if (bytes.code() != ENOENT)
        return SaveFailure(path, bytes.failure());
    return WriteFile(path, file, settings, zones, table, notation);
}

Result<QByteArray> NewConfigurationContent(const SiteSettings& settings, const ZoneLampList& zones,
                                           const DeviceTable& table, const TimeNotation& notation) {
    IniFile file;
    return Content(file, settings, zones, table, notation);
}

Result<> SaveNewConfiguration(const QString& path, const SiteSettings& settings,
                              const ZoneLampList& zones, const DeviceTable& table,
                              const TimeNotation& notation) {
    IniFile file;
    return WriteFile(path, file, settings, zones, table, notation);
}

namespace {

Result<IniFile> ReadIni(const QString& path) {
    const Result<QByteArray> bytes = ReadWholeFile(path);
    if (!bytes)
        return Failure{QStringLiteral("Cannot read ") + path + QStringLiteral(": ") +
                           bytes.message(),
                       bytes.code()};
    if (const Result<> whole = RefuseMergeConflict(path, *bytes); !whole)
        return whole.failure();
    return IniFile::FromBytes(*bytes);
}

// A mark git writes: seven of one character alone on its line, or followed by a blank and a
// name ("<<<<<<< HEAD").
bool IsMark(QByteArrayView line, char c, bool named) {
    if (line.size() < 7 || line.first(7) != QByteArray(7, c))
        return false;
    return line.size() == 7 || (named && line[7] == ' ');
}

// A "Device n" section's name as Save writes it, n a slot.
bool IsDeviceSectionName(const QString& name) {
    const QString prefix = QStringLiteral("Device ");
    if (!name.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    const QStringView number = QStringView(name).mid(prefix.size());
    bool isNumber = false;
    const int n = number.toInt(&isNumber);
    return isNumber && n >= 0 && n <= kLastSlot && number == QString::number(n);
}

} // namespace

int MergeConflictLine(QByteArrayView bytes) {
    // A UTF-16 file holds NUL bytes, which git takes for a binary file that it never merges
    // line by line: it writes no marks into one.
    if (bytes.size() >= 2 &&
        ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
        return 0;
    int lineNumber = 0, opened = 0;
    bool parted = false;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const QByteArrayView line = bytes.sliced(start, end - start);
        // CR LF, LF and CR each end a line, as the file's reader takes them.
        start = end + 1;
        if (end < n && bytes[end] == '\r' && start < n && bytes[start] == '\n')
            ++start;
        ++lineNumber;
        if (opened == 0) {
            if (IsMark(line, '<', true))
                opened = lineNumber;
        } else if (!parted) {
            parted = IsMark(line, '=', false);
        } else if (IsMark(line, '>', true)) {
            return opened;
        }
    }
    return 0;
}

Result<> RefuseMergeConflict(const QString& name, QByteArrayView bytes) {
    const int line = MergeConflictLine(bytes);
    if (line == 0)
        return {};
    return Failure{QStringLiteral("%1 holds a merge conflict at line %2: two versions of the "
                                  "file met in a merge by git. Choose one version with git "
                                  "(git checkout --ours or --theirs the file), then git add and "
                                  "git commit it.")
                       .arg(name)
                       .arg(line),
                   EINVAL};
}

bool HoldsConfiguration(const IniFile& file) {
    for (const QString& section : file.SectionNames()) {
        if (section.compare(kGeneral, Qt::CaseInsensitive) == 0 ||
            section.compare(kZones, Qt::CaseInsensitive) == 0 || IsDeviceSectionName(section))
            return true;
        const std::int32_t index = file.ReadInteger(section, kIndex, kNoSlot);
        if (index >= 0 && index <= kLastSlot)
            return true;
    }
    return false;
}

Result<IniFile> ReadConfigurationIni(const QString& path) {
    Result<IniFile> file = ReadIni(path);
    if (file && !HoldsConfiguration(*file))
        return Failure{path + QStringLiteral(" is not a QN520 configuration file"), EINVAL};
    return file;
}

Result<> LoadConfiguration(const QString& path, SiteSettings& settings, ZoneLampList& zones,
                           DeviceTable& table, const TimeNotation& notation,
                           std::vector<ReadIssue>* issues) {
    const Result<IniFile> file = ReadIni(path);
    if (!file)
        return file.failure();
    ReadConfiguration(*file, settings, zones, table, notation);
    if (issues)
        *issues = ConfigReadIssues(*file, notation);
    return {};
}

} // namespace qn520
