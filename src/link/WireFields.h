#pragma once

#include "BlockLayout.h"
#include "GeneralBlock.h"
#include "model/DeviceTable.h"
#include "model/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// The one encoder of each field that a send puts on the wire. Each takes the value exactly as
// the tool holds and shows it and gives the field's bytes, exactly as wide as the field, or
// refuses it with what to change: nothing is cut, wrapped, replaced by "?" or read a second
// time by other rules. The window, qn520-cli and the site book all send through these, and
// the comparisons read a value's wire form by the same rules (model/Numbers.h
// PlainDigitsField, model/ZoneLampList.h ExactZoneNameField).
//
// A refusal's message names the value and what to change; the caller puts the owner in front
// ("Device 5: ", "General page: ", "Zone lamp 3 (Hall): ").

namespace qn520 {

using WireBytes = Result<QByteArray>;

// A number of the general block (the fault window, an egress or current time, the date):
// what its width of digits holds. name says which: "the Fault Window in Hours".
WireBytes WireGeneralNumber(const QString& name, unsigned value, int width);
// A pager escalation capcode of the General page: nothing but 1 to 7 decimal digits, sent
// with leading zeros; empty is sent as seven zeros. name: "the Level 1 pager escalation
// capcode".
WireBytes WireCapcode(const QString& name, const QString& text);
// A zone lamp ID as the list holds it: 1 to 3 decimal digits, with leading zeros; an empty ID
// (and an absent zone lamp) is sent as 000.
WireBytes WireZoneId(const QString& text);
// A zone lamp name: its 16 bytes of Windows-1252, padded with spaces, when a controller gives
// the same name back.
WireBytes WireZoneName(const QString& name);

// The device ID as its three octets of three digits each: 1 to 16777215.
WireBytes WireDeviceId(std::int32_t deviceId);
// The number fields of a device record, three digits each.
WireBytes WireOutputs(SlotNumber outputFlags);
WireBytes WireDeviceType(SlotNumber deviceFlags);
WireBytes WireDomeId(SlotNumber domeId);
// The zone mask: three digits, and no bit for a zone lamp past the controller's eight.
WireBytes WireZoneMask(SlotNumber zoneMask);

// What a send puts on the wire, made whole from the configuration before the port is opened:
// the general block (with the zone lamp names) and the record of every used slot in slot
// order, or the lines that refuse what the wire cannot carry, in the order of the send.
struct SendImage {
    QByteArray generalBlock;
    QList<std::pair<int, QByteArray>> records; // slot index and its 57 bytes
    QStringList refusals;                      // empty: the image may be sent

    bool sendable() const { return refusals.isEmpty(); }
};

SendImage BuildSendImage(const GeneralSendValues& values, const DeviceTable& table);

} // namespace qn520
