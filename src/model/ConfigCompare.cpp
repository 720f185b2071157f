#include "ConfigCompare.h"

#include "CodePage.h"
#include "HourClock.h"
#include "Numbers.h"
#include "SlotText.h"

#include <algorithm>

namespace qn520 {
namespace {

// A capcode or zone lamp ID as its field carries it: its digits with leading zeros ("12345"
// is "0012345"), an empty one as zeros. A text that no field carries as it is (letters, signs,
// blanks, too many digits), which a send refuses, is compared as it is shown, so that it
// differs from every value a controller can hold.
QString WireOrShown(const QString& text, int width) {
    if (text.isEmpty())
        return QString(width, u'0');
    if (const auto digits = PlainDigitsField(text, width))
        return QString::fromLatin1(*digits);
    return u'"' + text + u'"';
}

// A zone lamp name as a controller gives it back after a send, or as shown when a send
// refuses it (ExactZoneNameField).
QString ZoneNameWireOrShown(const QString& name) {
    const auto field = ExactZoneNameField(name);
    return field ? DecodeZoneName(*field) : u'"' + name + u'"';
}

class Comparison {
public:
    QList<Difference> rows;

    void Add(const QString& item, const QString& first, const QString& second) {
        rows.append({item, first, second});
    }
    // Adds a row when the compared forms differ; the rows show the page forms.
    void AddIf(bool differs, const QString& item, const QString& first, const QString& second) {
        if (differs)
            Add(item, first, second);
    }
    void AddIfText(const QString& item, const QString& first, const QString& second) {
        AddIf(first != second, item, first, second);
    }
};

QString EntryOrNone(const ZoneLampList& zones, int i, bool name) {
    // Reached when the other list is longer; the test keeps the index inside this list.
    if (i >= zones.count())
        return QStringLiteral("(none)");
    return name ? zones.name(i) : zones.value(i);
}

QString SlotSummary(const DeviceSlot& slot) {
    if (!slot.used())
        return QStringLiteral("free");
    const QString text = SlotText(slot);
    return text.isEmpty() ? QStringLiteral("ID %1").arg(slot.deviceId)
                          : QStringLiteral("ID %1, %2").arg(slot.deviceId).arg(text);
}

// Bits as a row shows them: "0x80", "0x0180", "0x00010000"; "none" when no bit is set.
QString BitsText(SlotNumber bits) {
    if (bits == 0)
        return QStringLiteral("none");
    return QStringLiteral("0x") + QStringLiteral("%1")
                                      .arg(bits,
                                           bits > 0xFFFF ? 8
                                           : bits > 0xFF ? 4
                                                         : 2,
                                           16, QLatin1Char('0'))
                                      .toUpper();
}

// Whether two fields hold the same value: the bytes up to the first NUL.
template <std::size_t N>
bool SameField(const std::array<char, N>& a, const std::array<char, N>& b) {
    for (std::size_t i = 0; i < N; ++i) {
        if (a[i] != b[i])
            return false;
        // Testing a alone is enough, since both bytes are equal here. A field filled to its last
        // byte has no NUL and is compared over all N bytes.
        if (a[i] == '\0')
            return true;
    }
    return true;
}

// Whether two used slots hold the same: every bit of the numbers and every byte of the text
// and capcode up to their NULs. Only numbers and bytes are compared, so the common case of two
// equal slots makes no text at all; the bytes behind a field's NUL are no part of its value.
bool SameSlot(const DeviceSlot& a, const DeviceSlot& b) {
    return a.deviceId == b.deviceId && a.domeId == b.domeId && a.zoneMask == b.zoneMask &&
           a.outputFlags == b.outputFlags && a.deviceFlags == b.deviceFlags &&
           SameField(a.text, b.text) && SameField(a.capcode, b.capcode);
}

void CompareSlots(int index, const DeviceSlot& a, const DeviceSlot& b, const ZoneLampList& zones,
                  Comparison& out) {
    if (SameSlot(a, b))
        return;
    const QString prefix = QStringLiteral("Device %1: ").arg(index);
    out.AddIfText(prefix + QStringLiteral("Device ID"), DeviceIdText(a.deviceId),
                  DeviceIdText(b.deviceId));
    out.AddIfText(prefix + QStringLiteral("Device Type"), DeviceTypeText(a.deviceFlags),
                  DeviceTypeText(b.deviceFlags));
    out.AddIf(OtherDeviceBits(a.deviceFlags) != OtherDeviceBits(b.deviceFlags),
              prefix + QStringLiteral("Device Type, other bits"),
              BitsText(OtherDeviceBits(a.deviceFlags)), BitsText(OtherDeviceBits(b.deviceFlags)));
    auto flag = [&](const QString& name, bool first, bool second) {
        if (first != second)
            out.Add(prefix + name, YesNo(first), YesNo(second));
    };
    flag(QStringLiteral("Device is Active"), a.deviceFlags & kFlagActive,
         b.deviceFlags & kFlagActive);
    flag(QStringLiteral("Device is Egress"), a.deviceFlags & kFlagEgress,
         b.deviceFlags & kFlagEgress);
    out.AddIfText(prefix + QStringLiteral("Device Priority"), DevicePriorityText(a.deviceFlags),
                  DevicePriorityText(b.deviceFlags));
    out.AddIfText(prefix + QStringLiteral("Dome Light ID"), QString::number(a.domeId),
                  QString::number(b.domeId));
    flag(QStringLiteral("Enable Dome Light"), a.deviceFlags & kFlagDomeEnabled,
         b.deviceFlags & kFlagDomeEnabled);
    flag(QStringLiteral("Enable Sound"), a.outputFlags & kOutputSound,
         b.outputFlags & kOutputSound);
    for (int k = 0; k < kRelayCount; ++k) {
        const auto bit = SlotNumber(kOutputRelay1 << k);
        flag(QStringLiteral("Relay %1").arg(k + 1), a.outputFlags & bit, b.outputFlags & bit);
    }
    out.AddIf(OtherOutputBits(a.outputFlags) != OtherOutputBits(b.outputFlags),
              prefix + QStringLiteral("Device Output, other bits"),
              BitsText(OtherOutputBits(a.outputFlags)), BitsText(OtherOutputBits(b.outputFlags)));
    for (int bit = 0; bit < kSlotNumberBits; ++bit) {
        const auto mask = SlotNumber(1u << bit);
        if ((a.zoneMask ^ b.zoneMask) & mask) // the label is made only for a row
            flag(QStringLiteral("Zone Lamp ") + ZoneLampLabel(bit, zones), a.zoneMask & mask,
                 b.zoneMask & mask);
    }
    out.AddIfText(prefix + QStringLiteral("Pager Capcode"), SlotCapcode(a), SlotCapcode(b));
    out.AddIfText(prefix + QStringLiteral("Text for Device"), SlotText(a), SlotText(b));
}

} // namespace

QList<Difference> CompareConfigurations(const Configuration& first, const Configuration& second) {
    Comparison out;
    const SiteSettings& a = first.settings;
    const SiteSettings& b = second.settings;
    out.AddIfText(QStringLiteral("Fault Window in Hours"), QString::number(a.faultHours),
                  QString::number(b.faultHours));
    out.AddIfText(QStringLiteral("Momentary Time in Sec."), QString::number(a.momentarySeconds),
                  QString::number(b.momentarySeconds));
    out.AddIf(To24Hour(a.armHour, a.armItem) != To24Hour(b.armHour, b.armItem) ||
                  a.armMinute != b.armMinute,
              QStringLiteral("Egress Arm Time"), TimeText(a.armHour, a.armMinute, a.armItem),
              TimeText(b.armHour, b.armMinute, b.armItem));
    out.AddIf(To24Hour(a.disarmHour, a.disarmItem) != To24Hour(b.disarmHour, b.disarmItem) ||
                  a.disarmMinute != b.disarmMinute,
              QStringLiteral("Egress Disarm Time"),
              TimeText(a.disarmHour, a.disarmMinute, a.disarmItem),
              TimeText(b.disarmHour, b.disarmMinute, b.disarmItem));
    auto capcode = [](const QString& text) {
        return WireOrShown(text, kCapcodeMaxChars);
    };
    out.AddIf(capcode(a.level1Capcode) != capcode(b.level1Capcode),
              QStringLiteral("Pager Escalation Capcode Level 1"), a.level1Capcode, b.level1Capcode);
    out.AddIf(capcode(a.level2Capcode) != capcode(b.level2Capcode),
              QStringLiteral("Pager Escalation Capcode Level 2"), a.level2Capcode, b.level2Capcode);

    const ZoneLampList& za = first.zones;
    const ZoneLampList& zb = second.zones;
    for (int i = 0; i < std::max(za.count(), zb.count()); ++i) {
        const bool both = i < za.count() && i < zb.count();
        const QString label = QStringLiteral("Zone Lamp %1 ").arg(i + 1);
        out.AddIf(!both || ZoneNameWireOrShown(za.name(i)) != ZoneNameWireOrShown(zb.name(i)),
                  label + QStringLiteral("Name"), EntryOrNone(za, i, true),
                  EntryOrNone(zb, i, true));
        out.AddIf(!both || WireOrShown(za.value(i), kZoneIdDigits) !=
                               WireOrShown(zb.value(i), kZoneIdDigits),
                  label + QStringLiteral("ID"), EntryOrNone(za, i, false),
                  EntryOrNone(zb, i, false));
    }

    for (int n = 0; n < DeviceTable::size(); ++n) {
        const DeviceSlot& sa = first.devices[n];
        const DeviceSlot& sb = second.devices[n];
        if (!sa.used() && !sb.used())
            continue;
        if (sa.used() != sb.used())
            out.Add(QStringLiteral("Device %1").arg(n), SlotSummary(sa), SlotSummary(sb));
        else
            CompareSlots(n, sa, sb, za, out);
    }
    return out.rows;
}

Configuration AsSentToController(const Configuration& sent) {
    Configuration held = sent;
    held.zones.clear();
    // The list is rebuilt to exactly kZoneLampCount entries, eight of them. Three lamps are
    // followed by five "=000" entries, and of ten lamps the last two are dropped. Settings and
    // devices stay as copied.
    for (int i = 0; i < kZoneLampCount; ++i)
        held.zones.append(i < sent.zones.count() ? sent.zones.at(i) : QStringLiteral("=000"));
    return held;
}

QString ZoneLampsNotSentText(const ZoneLampList& zones) {
    if (zones.count() <= kZoneLampCount)
        return QString();
    const QString why = QStringLiteral(" (a controller holds eight)");
    // Nine lamps give "zone lamp 9 is not sent", eleven give "zone lamps 9 to 11 are not sent". Up
    // to eight the text is empty.
    if (zones.count() == kZoneLampCount + 1)
        return QStringLiteral("zone lamp %1 is not sent").arg(zones.count()) + why;
    return QStringLiteral("zone lamps %1 to %2 are not sent")
               .arg(kZoneLampCount + 1)
               .arg(zones.count()) +
           why;
}

QString DifferencesAsText(const QList<Difference>& differences, const QString& firstName,
                          const QString& secondName) {
    // A tab or a line break inside a value would shift the columns: each becomes a blank.
    auto cell = [](QString value) {
        for (QChar& c : value)
            if (c == u'\t' || c == u'\n' || c == u'\r')
                c = u' ';
        return value;
    };
    // The heading is written even when there are no differences. Both names are filled in by one
    // arg call, so a "%2" inside the first name stays as it is.
    QString text = QStringLiteral("Item\t%1\t%2\n").arg(cell(firstName), cell(secondName));
    for (const Difference& d : differences)
        text += cell(d.item) + u'\t' + cell(d.first) + u'\t' + cell(d.second) + u'\n';
    return text;
}

QString DifferenceLine(const Difference& d) {
    // A line break or a tab inside a value would break the line: each becomes a blank.
    auto value = [](QString text) {
        if (text.isEmpty())
            return QStringLiteral("(empty)");
        for (QChar& c : text)
            if (c == u'\t' || c == u'\n' || c == u'\r')
                c = u' ';
        return text;
    };
    // An empty value is spelled out so that the arrow has something on both sides, as in "Device
    // 4: Text for Device: (empty) -> Room 12".
    return QStringLiteral("%1: %2 -> %3").arg(d.item, value(d.first), value(d.second));
}

} // namespace qn520
