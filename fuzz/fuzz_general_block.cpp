// Any general block from a controller decodes without fault and lands on the General page
// inside the ranges of its controls; zone names come out trimmed.
#include "FuzzCheck.h"
#include "link/GeneralBlock.h"

#include <cstddef>
#include <cstdint>

using namespace qn520;

// Splits the input in two: the first kGeneralBlockSize bytes go through DecodeGeneralBlock and
// ApplyReceivedGeneral, and what follows is cut into fields for DecodeZoneName. The decoded ids
// and names then meet in one ZoneLampList. Inputs shorter than a block are skipped, because
// first() and sliced() need that many bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < std::size_t(kGeneralBlockSize))
        return 0;
    const QByteArrayView all(reinterpret_cast<const char*>(data), qsizetype(size));
    const ReceivedGeneral received = DecodeGeneralBlock(all.first(kGeneralBlockSize));
    FUZZ_CHECK(!received.Version().isEmpty());
    for (const QString& id : received.zoneIds)
        FUZZ_CHECK(id.size() <= kZoneIdDigits);

    SiteSettings settings;
    ApplyReceivedGeneral(received, settings);
    FUZZ_CHECK(settings.faultHours >= SiteSettings::kFaultMin);
    FUZZ_CHECK(settings.faultHours <= SiteSettings::kFaultMax);
    FUZZ_CHECK(settings.momentarySeconds >= SiteSettings::kMomentaryMin);
    FUZZ_CHECK(settings.momentarySeconds <= SiteSettings::kMomentaryMax);
    // Hour 0 passes here, whereas the check on a configuration file that was read starts at 1.
    FUZZ_CHECK(settings.armHour >= 0 && settings.armHour <= 12);
    FUZZ_CHECK(settings.disarmHour >= 0 && settings.disarmHour <= 12);
    FUZZ_CHECK(settings.armMinute >= 0 && settings.armMinute <= 59);
    FUZZ_CHECK(settings.disarmMinute >= 0 && settings.disarmMinute <= 59);
    FUZZ_CHECK(settings.level1Capcode.size() <= 7 && settings.level2Capcode.size() <= 7);

    // The rest of the input stands for the names that follow the block.
    std::array<QString, kZoneLampCount> names;
    QByteArrayView rest = all.sliced(kGeneralBlockSize);
    for (int i = 0; i < kZoneLampCount && !rest.isEmpty(); ++i) {
        // A tail shorter than kZoneNameSize still counts as a field, so names cut short are
        // decoded too.
        const QByteArrayView field = rest.first(std::min<qsizetype>(rest.size(), kZoneNameSize));
        names[std::size_t(i)] = DecodeZoneName(field);
        const QString& name = names[std::size_t(i)];
        FUZZ_CHECK(name.size() <= kZoneNameSize);
        // front() and back() need at least one character, so emptiness is tested first.
        FUZZ_CHECK(name.isEmpty() ||
                   (name.front().unicode() > 0x20 && name.back().unicode() > 0x20));
        // Stepping by the field's real size lets a short last field empty rest and end the loop;
        // names not reached stay empty.
        rest = rest.sliced(field.size());
    }
    ZoneLampList zones;
    ApplyZoneIds(received.zoneIds, zones);
    ApplyZoneNames(names, zones);
    FUZZ_CHECK(zones.count() == kZoneLampCount);
    return 0;
}
