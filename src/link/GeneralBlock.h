#pragma once

#include "BlockLayout.h"
#include "Protocol.h"
#include "model/Result.h"
#include "model/ShortDate.h"
#include "model/SiteSettings.h"
#include "model/ZoneLampList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace qn520 {

// ---- Tool to controller: the 195-byte block of a send (layout: SendBlockLayout)
// ------------------
struct GeneralSendValues {
    unsigned faultHours = 0;
    unsigned momentarySeconds = 0;
    unsigned armHour24 = 0;
    unsigned armMinute = 0;
    unsigned disarmHour24 = 0;
    unsigned disarmMinute = 0;
    QString level1Capcode; // as the page shows it
    QString level2Capcode;
    unsigned currentHour24 = 0;
    unsigned currentMinute = 0;
    unsigned currentSecond = 0;
    unsigned year = 0; // four digits; the block carries the last two
    unsigned month = 0;
    unsigned day = 0;
    // The first eight zone lamps as the list holds them (an absent one empty): the ID text
    // after "=" and the name before it.
    std::array<QString, kZoneLampCount> zoneIds;
    std::array<QString, kZoneLampCount> zoneNames;

    bool operator==(const GeneralSendValues&) const = default;
};

// The values of a send, read from the General page and the zone lamps. The current hour,
// minute, second and date are read strictly: a text that is not a number or a date fails with
// its conversion message, before anything goes on the wire. The capcodes, zone IDs and names
// are taken as the page and the list show them, and only the wire encoders (WireFields.h)
// read them: what they cannot carry exactly, a send refuses. Missing zone lamps are empty;
// entries after the eighth are not sent (ZoneLampsNotSentText says so).
Result<GeneralSendValues> BuildGeneralSendValues(const SiteSettings& settings,
                                                 const ZoneLampList& zones,
                                                 const ShortDateLayout& dateLayout);

// The values of a send made at the moment now, as the window sends them when its running
// clock shows now: the current time fields take the clock's texts for now and the date field
// the date in layout, and BuildGeneralSendValues reads them back in the same layout, so the
// texts and their reading cannot disagree. The other values come from settings and zones.
Result<GeneralSendValues> GeneralSendValuesAt(SiteSettings settings, const ZoneLampList& zones,
                                              const QDateTime& now,
                                              const ShortDateLayout& layout = {});

// The 195 bytes of the block, each field made by its wire encoder (WireFields.cpp). A value
// that its field cannot carry adds its line to refusals (when given) and leaves the field
// blank: such a block is never sent.
QByteArray EncodeGeneralSendBlock(const GeneralSendValues& values, QStringList* refusals = nullptr);

// ---- Controller to tool: the 55-byte block of a load (layout: LoadBlockLayout)
// -------------------
struct ReceivedGeneral {
    int versionMajor = 0;
    int versionMinor = 0;
    int faultHours = 0;
    int momentarySeconds = 0;
    int armHour24 = 0;
    int armMinute = 0;
    int disarmHour24 = 0;
    int disarmMinute = 0;
    QString level1Capcode; // empty unless the characters read as a non-zero integer
    QString level2Capcode;
    std::array<QString, kZoneLampCount> zoneIds; // as received, up to the first NUL

    // "1.2" for the bytes 0102, "1.10" for 0110.
    QString Version() const;
    bool operator==(const ReceivedGeneral&) const = default;
};

// Whether 55 received bytes are a general block as a controller sends one: decimal digits in
// each two-digit number (the version, the fault window, the momentary time, the egress times),
// and each zone lamp ID three digits, or three blanks or three NULs for a lamp the controller
// was never sent. The capcodes and the last byte are not looked at: a controller may send
// blanks there.
bool IsWellFormedGeneralBlock(QByteArrayView block);

ReceivedGeneral DecodeGeneralBlock(QByteArrayView block);

// The received values onto the General page: fault window, momentary time, both egress
// times (converted to the page's 12-hour form) and both capcodes. Positions are kept inside
// their up-downs' ranges. The station, the COM port and the current time are untouched.
void ApplyReceivedGeneral(const ReceivedGeneral& received, SiteSettings& settings);

// Entry i keeps its name and takes ID i; a list shorter than eight grows to eight with
// entries "Zone<i>=<id>".
void ApplyZoneIds(const std::array<QString, kZoneLampCount>& ids, ZoneLampList& zones);

// Entry i becomes name i + "=" + its current ID.
void ApplyZoneNames(const std::array<QString, kZoneLampCount>& names, ZoneLampList& zones);

} // namespace qn520
