#pragma once

#include "link/GeneralBlock.h"
#include "model/SiteSettings.h"
#include "model/ZoneLampList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// The controller's side of the general data: the blocks it sends during a load and reads
// during a send. The device records are the same in both directions (link/DeviceRecord.h).
namespace qn520::sim {

// The firmware version the controller reports in its general block, major.minor, each 0 to
// 99: "1.2" goes out as the bytes "0102".
struct ControllerVersion {
    int major = 1;
    int minor = 2;
    bool operator==(const ControllerVersion&) const = default;
};

// "1.2", "1.10", "2.0"; nullopt for anything else (a missing part, a part above 99, signs).
std::optional<ControllerVersion> ParseControllerVersion(QStringView text);

// The four bytes that answer the station byte: the station number as two digits, the status
// byte '0', CR.
QByteArray HandshakeReply(int station);

// The 55-byte block that answers a load (LoadBlockLayout), ended by CR. Hours go out on the 24-hour
// clock. A capcode or zone ID that is not a number in its field's range goes out as zeros; a
// missing zone lamp as ID 000.
QByteArray EncodeControllerGeneralBlock(const SiteSettings& settings, const ZoneLampList& zones,
                                        ControllerVersion version);

// The zone lamp names that follow the general block (ZoneNamesLayout): eight 16-byte fields in
// zone order (Windows-1252, padded with spaces, a missing zone lamp as 16 spaces), then CR.
QByteArray EncodeZoneNamesBlock(const ZoneLampList& zones);

// A device record as a controller sends it in a load: the tool's record of the slot, except
// that the zone mask goes out as the three digits the controller holds, whichever zone lamps
// they name (a controller holds eight, but keeps what an older tool may have sent it).
QByteArray EncodeControllerRecord(int index, const DeviceSlot& slot);

// Why a received 195-byte block (SendBlockLayout) cannot be taken, or an empty text when it can: it
// must start with "100", hold decimal digits in every number field and CR in both CR fields.
QString CheckGeneralSendBlock(QByteArrayView block);

// The values of a checked block. The year is 2000 plus the block's two digits; the capcodes
// and zone IDs are their digits as received, the names as a load decodes them.
GeneralSendValues DecodeGeneralSendBlock(QByteArrayView block);

// What a send stores into the controller: fault window, momentary time, both egress times (in
// the page's 12-hour form), both capcodes (empty when zero), and a new list of exactly eight
// zone lamps "name=id", the name trimmed and the ID as three digits. Station, COM port and the
// current time fields are not touched.
void ApplyGeneralSendValues(const GeneralSendValues& values, SiteSettings& settings,
                            ZoneLampList& zones);

} // namespace qn520::sim
