/*
 * Builds one fixed example configuration in memory. It starts from a blank configuration, sets the
 * general settings and the zone lamps, then writes devices into numbered slots through one helper
 * that converts the text and copies the numbers. Slots 1 to 30 are computed in a loop over ten
 * rooms and the others come from a table; slots that neither names keep their blank contents.
 */
#include "SimConfiguration.h"

#include "model/CodePage.h"

namespace qn520::sim {
namespace {

// Zone lamp bits of the sample site, in the order of its zone lamp list.
constexpr std::uint16_t kEastWing = 1 << 0;
constexpr std::uint16_t kWestWing = 1 << 1;
constexpr std::uint16_t kNorthWing = 1 << 2;
constexpr std::uint16_t kNurseStation = 1 << 3;
constexpr std::uint16_t kLobby = 1 << 4;
constexpr std::uint16_t kDining = 1 << 5;
constexpr std::uint16_t kTherapy = 1 << 6;
constexpr std::uint16_t kExits = 1 << 7;

// One row of sample data. The two pointers are borrowed: Store reads them during its call, so the
// strings need to live only that long.
struct SampleDevice {
    int slot;
    std::int32_t deviceId;
    const char* text; // UTF-8, stored in Windows-1252
    const char* capcode;
    std::uint16_t outputFlags;
    std::uint16_t deviceFlags;
    std::uint16_t domeId;
    std::uint16_t zoneMask;
};

// Packs three parts into one number, a byte apart: Id(1, 6, 2) is 65536 + 1536 + 2 = 67074. With b
// and c kept within 0 to 255, different triples give different IDs.
constexpr std::int32_t Id(int a, int b, int c) {
    return a * 65536 + b * 256 + c;
}

// A slot number used twice would keep only the later device, so the room loop and the table in
// SampleSite use separate ranges.
void Store(DeviceTable& devices, const SampleDevice& d) {
    DeviceSlot& slot = devices[d.slot];
    slot.deviceId = d.deviceId;
    slot.outputFlags = d.outputFlags;
    slot.deviceFlags = d.deviceFlags;
    slot.domeId = d.domeId;
    slot.zoneMask = d.zoneMask;
    // The é of "Café Entrance" is two bytes in the source text and one in Windows-1252, so the
    // text goes through QString instead of being copied byte by byte.
    StoreField(slot.text, ToAnsi(QString::fromUtf8(d.text)));
    StoreField(slot.capcode, QByteArray(d.capcode));
}

} // namespace

SimConfiguration SampleSite() {
    SimConfiguration config = SimConfiguration::Blank();

    SiteSettings& s = config.settings;
    s.faultHours = 4;
    s.momentarySeconds = 10;
    s.armHour = 10; // 10:30 PM
    s.armMinute = 30;
    s.armItem = kItemPM;
    s.disarmHour = 6; // 6:15 AM
    s.disarmMinute = 15;
    s.disarmItem = kItemAM;
    s.level1Capcode = QStringLiteral("0012345");
    s.level2Capcode = QStringLiteral("7654321");

    // A device's mask holds only positions, so reordering these entries would move its marks to
    // other lamps: kLobby is bit 4 and means the fifth entry.
    config.zones = ZoneLampList({
        QStringLiteral("East Wing=101"),
        QStringLiteral("West Wing=102"),
        QStringLiteral("North Wing=103"),
        QStringLiteral("Nurse Station=104"),
        QStringLiteral("Lobby=105"),
        QStringLiteral("Dining Room=106"),
        QStringLiteral("Therapy=107"),
        QStringLiteral("Exits=108"),
    });

    const std::uint16_t sound = kOutputSound;
    // Relies on the relay bits being adjacent: relay(3) is kOutputRelay1 << 2. The cast is there
    // because the shift yields an int.
    const auto relay = [](int k) {
        return std::uint16_t(kOutputRelay1 << (k - 1));
    };
    const std::uint16_t bedCall = kTypeLatching | kFlagActive | kFlagDomeEnabled;
    const std::uint16_t bathCall = bedCall | kFlagEmergency;

    // Rooms 101 to 105 are in the east wing, 106 to 110 in the west wing; two beds and a bath
    // each. The dome light over the door carries the room number.
    for (int room = 101; room <= 110; ++room) {
        // Room 106 gives n = 6: beds in slots 11 and 12, the bath in slot 26. Over the ten rooms
        // the beds fill slots 1 to 20 and the baths 21 to 30.
        const int n = room - 100;
        const std::uint16_t wing = room <= 105 ? kEastWing : kWestWing;
        const QByteArray roomText = "Room " + QByteArray::number(room);
        for (int bed = 0; bed < 2; ++bed) {
            const QByteArray text = roomText + (bed == 0 ? " Bed A" : " Bed B");
            // Room 106 gets 1001060 for bed A and 1001061 for bed B, and its bath gets 2000106, so
            // the rooms' capcodes stay distinct.
            const QByteArray capcode = QByteArray::number(1000000 + room * 10 + bed);
            Store(config.devices, {2 * n - 1 + bed, Id(1, n, bed + 1), text.constData(),
                                   capcode.constData(), sound, bedCall, std::uint16_t(room), wing});
        }
        const QByteArray bath = roomText + " Bath";
        const QByteArray capcode = QByteArray::number(2000000 + room);
        // The casts are needed because | yields an int, which a braced initializer does not narrow
        // to 16 bits implicitly.
        Store(config.devices, {20 + n, Id(1, n, 9), bath.constData(), capcode.constData(),
                               std::uint16_t(sound | relay(1)), bathCall, std::uint16_t(room),
                               std::uint16_t(wing | kNurseStation)});
    }

    const std::uint16_t momentary = kTypeMomentary | kFlagActive;
    const std::uint16_t follower = kTypeFollower | kFlagActive;
    const std::uint16_t egress = kTypeFollower | kFlagActive | kFlagEgress;
    // Slots 38 to 40 and 46 to 299 are left blank, so the table has gaps as well as full runs. The
    // rows include an empty capcode (37), a short one (36), a device without kFlagActive (45) and
    // a mask with all eight zone bits (300).
    const SampleDevice others[] = {
        {31, Id(2, 0, 1), "Nurse Station", "3000001", sound, momentary, 0, kNurseStation},
        {32, Id(2, 0, 2), "Nurse Station Desk Phone", "3000002", 0, momentary, 0, kNurseStation},
        {33, Id(2, 1, 1), "North Wing Corridor", "3000101", sound, follower, 31, kNorthWing},
        {34, Id(2, 1, 2), "Dining Room Pull Cord", "3000201", std::uint16_t(sound | relay(2)),
         bathCall, 32, kDining},
        {35, Id(2, 1, 3), "Physical Therapy Cubicle3", "3000301", sound, bedCall, 33, kTherapy},
        {36, Id(2, 1, 4), "Staff Lounge", "4521", sound, momentary, 0, kNurseStation},
        {37, Id(2, 1, 5), "Smoke Door North", "", std::uint16_t(relay(3) | relay(4)),
         std::uint16_t(kTypeLatching | kFlagActive | kFlagEmergency), 0,
         std::uint16_t(kNorthWing | kNurseStation)},
        {41, Id(3, 0, 1), "Lobby Door", "5000001", std::uint16_t(sound | relay(5)), egress, 41,
         std::uint16_t(kLobby | kExits)},
        {42, Id(3, 0, 2), "East Exit Door", "5000002", std::uint16_t(sound | relay(5)), egress, 42,
         std::uint16_t(kEastWing | kExits)},
        {43, Id(3, 0, 3), "West Exit Door", "5000003", std::uint16_t(sound | relay(5)), egress, 43,
         std::uint16_t(kWestWing | kExits)},
        {44, Id(3, 0, 4), "Café Entrance", "5000004", std::uint16_t(sound | relay(6)), egress, 44,
         std::uint16_t(kDining | kExits)},
        {45, Id(3, 0, 5), "Service Door (spare)", "5000005", sound,
         std::uint16_t(kTypeFollower | kFlagEgress), 0, kExits},
        {300, Id(9, 0, 1), "JRX Pendant", "6000001", sound,
         std::uint16_t(kTypeMomentary | kFlagActive | kFlagEmergency), 0, std::uint16_t(0xFF)},
    };
    for (const SampleDevice& d : others)
        Store(config.devices, d);
    return config;
}

} // namespace qn520::sim
