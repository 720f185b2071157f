#pragma once

#include "GeneralBlock.h"
#include "model/Configuration.h"
#include "model/DeviceTable.h"

#include <QString>
#include <QStringList>

namespace qn520 {

// The values of a send that their places on the serial line cannot carry exactly, as the wire
// encoders (WireFields.h) refuse them when they build the send's bytes: a number larger than
// its digits (a zone mask of 1025 would reach the controller as 102, which lights other zone
// lamps), a zone lamp bit past the controller's eight, a device ID outside 1 to 16777215, a
// capcode or zone ID that is not plain digits, a zone lamp name longer than 16 bytes or with
// characters Windows-1252 cannot hold. One line for each such value, naming the device by its
// slot (or the setting, or the zone lamp), the value and what to change, in the order of the
// send; empty when everything fits. A send with any of them is refused before the port is
// opened; files keep such values as they are.
QStringList UnsendableValues(const GeneralSendValues& values, const DeviceTable& table);

// The same for a configuration as a send would take it now, for a front end that checks a
// configuration before it opens any port.
QStringList UnsendableValues(const Configuration& configuration);

// The message of a refused send: that nothing was sent, why, and the lines of
// UnsendableValues.
QString RefusedSendText(const QStringList& unsendable);

} // namespace qn520
