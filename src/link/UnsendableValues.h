#pragma once

#include "GeneralBlock.h"
#include "model/Configuration.h"
#include "model/DeviceTable.h"

#include <QString>
#include <QStringList>

namespace qn520 {

// The values of a send that their places on the serial line cannot carry. Each number goes out
// as a fixed count of decimal digits, so a larger one would reach the controller as another
// value (a zone mask of 1025 as its first three digits, 102, which lights other zone lamps),
// a device ID outside 1 to 16777215 loses bits that the record's three octets have no room
// for, and a zone lamp name longer than 16 bytes is cut. One line for each such value, naming
// the device by its slot (or the setting, or the zone lamp), the value and what to change,
// in the order of the send; empty when everything fits. A send with any of them is refused
// before anything goes on the wire; files keep such values as they are.
QStringList UnsendableValues(const GeneralSendValues& values, const DeviceTable& table);

// The same for a configuration as a send would take it now, for a front end that checks a
// configuration before it opens any port.
QStringList UnsendableValues(const Configuration& configuration);

// The message of a refused send: that nothing was sent, why, and the lines of
// UnsendableValues.
QString RefusedSendText(const QStringList& unsendable);

} // namespace qn520
