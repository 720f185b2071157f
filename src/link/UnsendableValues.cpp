#include "UnsendableValues.h"

#include "BlockLayout.h"
#include "model/CodePage.h"
#include "model/SlotText.h"

#include <QDateTime>

#include <limits>

namespace qn520 {
namespace {

// The largest number of width decimal digits.
constexpr std::uint32_t MaxDigits(int width) {
    std::uint32_t max = 1;
    for (int i = 0; i < width; ++i)
        max *= 10;
    return max - 1;
}

static_assert(kMaxRecordNumber == MaxDigits(RecordLayout::kDomeId.width));

// A number of the general block as typed: a negative one was taken as a large unsigned one.
QString Typed(std::uint32_t value) {
    return value > std::uint32_t(std::numeric_limits<std::int32_t>::max())
               ? QString::number(std::int32_t(value))
               : QString::number(value);
}

void CheckGeneral(const GeneralSendValues& v, QStringList& out) {
    namespace S = SendBlockLayout;
    const struct {
        const char* name;
        std::uint32_t value;
        Field field;
    } numbers[] = {
        {"the Fault Window in Hours", v.faultHours, S::kFaultHours},
        {"the Momentary Time in Sec.", v.momentarySeconds, S::kMomentarySeconds},
        {"the hour of the Egress Arm Time", v.armHour24, S::kArmHour},
        {"the minute of the Egress Arm Time", v.armMinute, S::kArmMinute},
        {"the hour of the Egress Disarm Time", v.disarmHour24, S::kDisarmHour},
        {"the minute of the Egress Disarm Time", v.disarmMinute, S::kDisarmMinute},
        {"the Level 1 pager escalation capcode", v.level1Capcode, S::kLevel1Capcode},
        {"the Level 2 pager escalation capcode", v.level2Capcode, S::kLevel2Capcode},
        {"the hour of the Current Time", v.currentHour24, S::kCurrentHour},
        {"the minute of the Current Time", v.currentMinute, S::kCurrentMinute},
        {"the second of the Current Time", v.currentSecond, S::kCurrentSecond},
        {"the month of the Current Date", v.month, S::kMonth},
        {"the day of the Current Date", v.day, S::kDay},
    };
    for (const auto& n : numbers)
        if (n.value > MaxDigits(n.field.width))
            out << QStringLiteral("General page: %1 is %2; it is sent as %3 digits, so give one "
                                  "from 0 to %4")
                       .arg(QString::fromLatin1(n.name), Typed(n.value))
                       .arg(n.field.width)
                       .arg(MaxDigits(n.field.width));
    for (int i = 0; i < kZoneLampCount; ++i) {
        const std::uint32_t id = v.zoneIds[std::size_t(i)];
        const QByteArray& name = v.zoneNames[std::size_t(i)];
        const QString lamp = QStringLiteral("Zone lamp %1 (%2)").arg(i + 1).arg(FromAnsi(name));
        if (id > MaxDigits(S::kZoneIds.width))
            out << QStringLiteral("%1: the ID %2 is sent as %3 digits (0 to %4); give it an ID "
                                  "from 0 to %4")
                       .arg(lamp, Typed(id))
                       .arg(S::kZoneIds.width)
                       .arg(MaxDigits(S::kZoneIds.width));
        if (name.size() > S::kZoneNames.width)
            out << QStringLiteral("%1: the name has %2 characters; a controller holds %3, so "
                                  "shorten it")
                       .arg(lamp)
                       .arg(name.size())
                       .arg(S::kZoneNames.width);
    }
}

// "zone lamp 11", "zone lamps 9 and 12": the lit zone lamps that a controller does not hold.
QString ZoneLampsPastEight(std::uint16_t zoneMask) {
    QStringList numbers;
    for (int bit = kZoneLampCount; bit < ZoneLampList::kMaskBits; ++bit)
        if (zoneMask & (1u << bit))
            numbers << QString::number(bit + 1);
    const QString last = numbers.takeLast();
    return numbers.isEmpty() ? QStringLiteral("zone lamp ") + last
                             : QStringLiteral("zone lamps %1 and %2")
                                   .arg(numbers.join(QStringLiteral(", ")), last);
}

void CheckDevice(int n, const DeviceSlot& slot, QStringList& out) {
    const QString device = QStringLiteral("Device %1: ").arg(n);
    const QString digits =
        QStringLiteral("a device record carries three digits (0 to %1)").arg(kMaxRecordNumber);
    if (slot.deviceId < 0 || slot.deviceId > kMaxRecordDeviceId)
        out << device + QStringLiteral("the Device ID %1 does not fit a device record, which "
                                       "carries 1 to %2; give it an ID from 1 to %2")
                            .arg(slot.deviceId)
                            .arg(kMaxRecordDeviceId);
    if (slot.outputFlags > kMaxRecordNumber)
        out << device + QStringLiteral("its outputs are %1 (Device Output), but %2; clear the "
                                       "bits above Relay 6 (Output 0x%3)")
                            .arg(slot.outputFlags)
                            .arg(digits)
                            .arg(QString::number(OtherOutputBits(slot.outputFlags), 16).toUpper());
    if (slot.deviceFlags > kMaxRecordNumber)
        out << device + QStringLiteral("its type and options are %1 (Device Type), but %2; "
                                       "clear the bits that the Device Data page has no "
                                       "control for (Type 0x%3)")
                            .arg(slot.deviceFlags)
                            .arg(digits)
                            .arg(QString::number(OtherDeviceBits(slot.deviceFlags), 16).toUpper());
    if (slot.domeId > kMaxRecordNumber)
        out << device + QStringLiteral("the Dome Light ID is %1, but %2; give one from 1 to 255")
                            .arg(slot.domeId)
                            .arg(digits);
    if (slot.zoneMask > kMaxRecordNumber)
        out << device + QStringLiteral("its zone lamps are %1 (Zone Data), but %2; a controller "
                                       "holds eight zone lamps, so clear %3")
                            .arg(slot.zoneMask)
                            .arg(digits, ZoneLampsPastEight(slot.zoneMask));
}

} // namespace

QStringList UnsendableValues(const GeneralSendValues& values, const DeviceTable& table) {
    QStringList out;
    CheckGeneral(values, out);
    for (int n = 0; n < DeviceTable::size(); ++n)
        if (table[n].used())
            CheckDevice(n, table[n], out);
    return out;
}

QStringList UnsendableValues(const Configuration& configuration) {
    const Result<GeneralSendValues> values = GeneralSendValuesAt(
        configuration.settings, configuration.zones, QDateTime::currentDateTime());
    // Values taken from the clock always read back; the table is checked all the same.
    return UnsendableValues(values ? *values : GeneralSendValues{}, configuration.devices);
}

QString RefusedSendText(const QStringList& unsendable) {
    return QStringLiteral("Nothing was sent. These values do not fit their places in what is "
                          "sent, and the controller would take other values for them; change "
                          "them and send again:\n") +
           unsendable.join(u'\n');
}

} // namespace qn520
