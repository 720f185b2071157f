#pragma once

#include "Configuration.h"

#include <QList>
#include <QString>

namespace qn520 {

// One value that differs between two configurations.
struct Difference {
    QString item;   // what it is: "Egress Arm Time", "Zone Lamp 3 ID", "Device 5: Relay 2"
    QString first;  // its value in the first configuration (the tool's), as the pages show it
    QString second; // its value in the second (the controller's, or a second file)
    bool operator==(const Difference&) const = default;
};

// Every difference between two configurations in what a controller holds, in this order:
// - the site values a controller keeps: fault window, momentary time, egress arm and disarm
//   times, the two pager escalation capcodes (not the COM port, the station or the clock);
// - each zone lamp's name and ID, entry by entry over the longer list;
// - each slot, in slot order: for a slot used on both sides every field that differs, for a
//   slot used on one side only a single row. Every bit of the numbers counts: flag bits that
//   no control shows (above the dome light and the last relay, and a type bit that another
//   outranks) make a row "Device 5: Device Type, other bits" or "Device 5: Device Output,
//   other bits" with each side's such bits ("0x80", "0x0201", "none"). Text and capcode
//   count character by character up to their NULs.
// Values are compared as a controller would hold them after a send, by the rules of the wire
// encoders: a capcode or zone ID by its digits in its field's width ("12345" and "0012345" are
// the same, and so are an empty one and zeros), an egress hour on the 24-hour clock, a zone
// lamp name as a controller gives it back. A value that a send refuses (a capcode "12a", a
// zone ID "abc", a name Windows-1252 cannot hold) is compared as it is shown, so it differs
// from every value a controller holds: "12a" against an empty capcode is a difference. Every
// bit of the 32-bit numbers of a slot counts. Free slots are not compared.
QList<Difference> CompareConfigurations(const Configuration& first, const Configuration& second);

// The configuration as a controller holds it after a send of it: its first eight zone lamps,
// an absent one as a blank name with ID 000 (a controller has exactly eight). A verify
// compares what came back with this; the zone lamps past the eighth are not sent at all.
Configuration AsSentToController(const Configuration& sent);
// What a send leaves out, to be said once beside a send's or a verify's result: "zone lamps 9
// to 10 are not sent (a controller holds eight)"; empty when there are eight or fewer.
QString ZoneLampsNotSentText(const ZoneLampList& zones);

// The differences as tab-separated lines under a header line of the three column names, for
// the clipboard or a file: "Item\tTool\tController" unless other names are given.
QString DifferencesAsText(const QList<Difference>& differences,
                          const QString& firstName = QStringLiteral("Tool"),
                          const QString& secondName = QStringLiteral("Controller"));

// One difference as one line, with the item names and value texts of the window's compare:
// "Device 5: Relay 2: No -> Yes". An empty value shows as "(empty)".
QString DifferenceLine(const Difference& difference);

} // namespace qn520
