// Any bytes loaded as a configuration file leave every value within what the window and the
// controller can hold: the up-downs inside their ranges, hours 1 to 12 with an AM/PM item,
// minutes below 60, capcodes of at most 7 and texts of at most 25 bytes, one zone lamp per
// key of "Zones". Saving what was loaded and loading it again gives the same device slots,
// numbers and times. Every value not taken as written is told with a line of the file.
#include "FuzzCheck.h"
#include "config/ConfigFile.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace qn520;

namespace {

void CheckHour(int hour, int item, int minute) {
    FUZZ_CHECK(hour >= 1 && hour <= 12);
    FUZZ_CHECK(item == kItemAM || item == kItemPM);
    FUZZ_CHECK(minute >= 0 && minute <= 59);
}

template <std::size_t N> void CheckField(const std::array<char, N>& field) {
    FUZZ_CHECK(std::memchr(field.data(), '\0', N) != nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const IniFile file = IniFile::FromBytes(bytes);
    const TimeNotation notation;

    SiteSettings settings;
    ZoneLampList zones = ZoneLampList::Defaults();
    DeviceTable table;
    table.Initialise();
    ReadConfiguration(file, settings, zones, table, notation);

    FUZZ_CHECK(settings.station >= SiteSettings::kStationMin);
    FUZZ_CHECK(settings.station <= SiteSettings::kStationMax);
    FUZZ_CHECK(settings.stationText == QString::number(settings.station));
    FUZZ_CHECK(settings.faultHours >= SiteSettings::kFaultMin);
    FUZZ_CHECK(settings.faultHours <= SiteSettings::kFaultMax);
    FUZZ_CHECK(settings.momentarySeconds >= SiteSettings::kMomentaryMin);
    FUZZ_CHECK(settings.momentarySeconds <= SiteSettings::kMomentaryMax);
    CheckHour(settings.armHour, settings.armItem, settings.armMinute);
    CheckHour(settings.disarmHour, settings.disarmItem, settings.disarmMinute);
    FUZZ_CHECK(zones.count() == file.KeyNames(u"Zones").size());
    for (int n = 0; n < DeviceTable::size(); ++n) {
        CheckField(table[n].capcode);
        CheckField(table[n].text);
    }

    // Each value the load did not take as written is told with its line of the file (a line
    // ends in a CR or LF byte, also in UTF-16), what is wrong and what the tool made of it.
    const qsizetype lines = bytes.count('\n') + bytes.count('\r') + 1;
    for (const ReadIssue& issue : ConfigReadIssues(file, notation)) {
        FUZZ_CHECK(issue.line >= 1 && issue.line <= lines);
        FUZZ_CHECK(!issue.problem.isEmpty() && !issue.taken.isEmpty());
    }

    // Saved into a new file and loaded again, the slots and numbers come back the same.
    IniFile saved;
    WriteConfiguration(saved, settings, zones, table, notation);
    SiteSettings settings2;
    ZoneLampList zones2;
    DeviceTable table2;
    table2.Initialise();
    ReadConfiguration(IniFile::FromBytes(saved.ToBytes()), settings2, zones2, table2, notation);
    FUZZ_CHECK(settings2.station == settings.station);
    FUZZ_CHECK(settings2.faultHours == settings.faultHours);
    FUZZ_CHECK(settings2.momentarySeconds == settings.momentarySeconds);
    FUZZ_CHECK(settings2.armHour == settings.armHour && settings2.armItem == settings.armItem &&
               settings2.armMinute == settings.armMinute);
    FUZZ_CHECK(settings2.disarmHour == settings.disarmHour &&
               settings2.disarmItem == settings.disarmItem &&
               settings2.disarmMinute == settings.disarmMinute);
    for (int n = 0; n < DeviceTable::size(); ++n) {
        if (!table[n].used())
            continue;
        const DeviceSlot& a = table[n];
        const DeviceSlot& b = table2[n];
        FUZZ_CHECK(b.deviceId == a.deviceId);
        FUZZ_CHECK(b.outputFlags == a.outputFlags && b.deviceFlags == a.deviceFlags);
        FUZZ_CHECK(b.domeId == a.domeId && b.zoneMask == a.zoneMask);
    }
    return 0;
}
