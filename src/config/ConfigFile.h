#pragma once

#include "ConfigReadIssues.h"
#include "IniFile.h"
#include "TimeNotation.h"

#include "model/DeviceTable.h"
#include "model/Result.h"
#include "model/SiteSettings.h"
#include "model/ZoneLampList.h"

#include <QString>

namespace qn520 {

// Writes the configuration into the INI file at path: the "General" section from the
// settings (station, fault hours, momentary seconds, the two capcodes and the arm and disarm
// times in the given notation), "Zones" with one key per zone lamp, and one "Device n"
// section per slot whose deviceId is not 0. The sections it writes are erased first, so a
// "Device n" section of a slot that is free now disappears; every other section of an
// existing file stays as it was, and the file keeps its encoding (UTF-16 stays UTF-16).
//
// A zone lamp whose name the file would not read back (ZoneLampList::NameFitsFile) is
// refused before anything is written: the message names it by its number from 1; its code is
// EINVAL. Zone lamps that share a name are each written on a line of their own, so every one
// keeps its position; ZoneNameClashText says what the caller should warn about.
//
// The file is replaced as a whole, or written in place where ReplaceFileContent says: a
// failed save leaves the old file as it was. The failure message is "Unable to write to <path>",
// then a line with the reason; its code is the errno value of the cause.
Result<> SaveConfiguration(const QString& path, const SiteSettings& settings,
                           const ZoneLampList& zones, const DeviceTable& table,
                           const TimeNotation& notation);

// The warning for two zone lamps that a file takes for one key (their names differ at most in
// capitals and blanks around them), naming them by their numbers from 1; empty when there is
// none. Blank names of one ID, which a controller holds for the zone lamps a send left blank,
// are no clash.
QString ZoneNameClashText(const ZoneLampList& zones);

// Writes the configuration as a file of its own: the content SaveConfiguration gives a file
// that does not exist yet ("General", "Zones" and the used "Device n" sections, in ANSI text),
// replacing whatever the path held as a whole, with nothing of the old file kept. Written
// and failing as SaveConfiguration is.
Result<> SaveNewConfiguration(const QString& path, const SiteSettings& settings,
                              const ZoneLampList& zones, const DeviceTable& table,
                              const TimeNotation& notation);

// The bytes SaveNewConfiguration writes, for an output that is not a file of its own (a
// pipe); refused as it refuses zone lamp names, with the same messages.
Result<QByteArray> NewConfigurationContent(const SiteSettings& settings, const ZoneLampList& zones,
                                           const DeviceTable& table, const TimeNotation& notation);

// Reads the configuration from the INI file at path:
// - settings: station, faultHours and momentarySeconds (defaults 1, 1, 2, brought into
//   their up-downs' ranges; stationText follows station), level1Capcode and level2Capcode
//   (default empty, as read), arm and disarm hour, minute and AM/PM item (defaults 8:00 PM
//   and 6:00 AM; seconds are dropped). The other members keep their values.
// - zones: replaced by one "key=value" entry per key of "Zones" in file order, each with its
//   own line's value (two keys of one name keep their own IDs); empty when the file has no
//   such section.
// - table: each section other than "General" and "Zones" (compared with case) whose "Index"
//   is 0 to 300 overwrites that slot; later sections win. Slots no section names keep their
//   values.
//
// A file that cannot be read (missing, not allowed, a folder) changes nothing and gives the
// message "Cannot read <path>: <reason>", with the errno value as its code; a file that holds
// a merge conflict changes nothing either (RefuseMergeConflict, EINVAL).
//
// With `issues`, it receives what ConfigReadIssues finds in the file (nothing when the file
// cannot be read), so that a person is told what the tool made of the values it could not
// take as written.
Result<> LoadConfiguration(const QString& path, SiteSettings& settings, ZoneLampList& zones,
                           DeviceTable& table, const TimeNotation& notation,
                           std::vector<ReadIssue>* issues = nullptr);

// Whether the file holds at least one section the configuration is kept in: "General",
// "Zones" (names compared without case, as every lookup does), a "Device n" section for a slot
// 0 to 300, or any section whose "Index" names such a slot. A file with none of them (a PDF, a
// system file, notes) is no configuration, though the load would read it as one of defaults.
bool HoldsConfiguration(const IniFile& file);

// The INI file at path, for a tool that must not act on a file of another kind: "Cannot read
// <path>: <reason>" as LoadConfiguration says it, or "<path> is not a QN520 configuration
// file" (EINVAL) when the file holds none of the configuration's sections.
Result<IniFile> ReadConfigurationIni(const QString& path);

// The line, counted from 1, where a merge by git left a conflict in a file's bytes: a line
// "<<<<<<< ...", later a line "=======" and after it a line ">>>>>>> ...", each at the start
// of its line as git writes them; 0 when there is none. Only the three in that order count, so
// a value or a zone lamp name that happens to start like one of them is no conflict.
int MergeConflictLine(QByteArrayView bytes);

// The refusal of a file whose bytes hold a merge conflict (MergeConflictLine), naming it by
// name; empty when there is none. Read as it stands, such a file would be half of one version
// and half of another, a configuration no controller ever held.
Result<> RefuseMergeConflict(const QString& name, QByteArrayView bytes);

// The steps of the save on a file in memory: erase and write "General", "Zones" and every
// "Device n" section, as SaveConfiguration describes.
void WriteConfiguration(IniFile& file, const SiteSettings& settings, const ZoneLampList& zones,
                        const DeviceTable& table, const TimeNotation& notation);

// The "Device n" sections alone, as WriteConfiguration writes them: each is erased, and written
// again for a used slot. Every other section stays as it is.
void WriteDeviceSections(IniFile& file, const DeviceTable& table);

// The steps of the load from a file in memory, as LoadConfiguration describes.
void ReadConfiguration(const IniFile& file, SiteSettings& settings, ZoneLampList& zones,
                       DeviceTable& table, const TimeNotation& notation);

} // namespace qn520
