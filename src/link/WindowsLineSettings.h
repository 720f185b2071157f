#pragma once

#include <windows.h>

namespace qn520 {

// The controller's line in a Windows port's device control block: binary bytes at 2400 baud, 8
// data bits, no parity, one stop bit, and no flow control of either kind. DTR and RTS are held
// on rather than used for a handshake, the driver neither waits for CTS or DSR nor sends or
// obeys XON/XOFF, nothing is replaced or discarded, and a line error does not abort the reads
// (a program that used the port before may have left any of these on).
void MakeControllerLine(DCB& settings);

// Whether settings (as read back from the driver) are the controller's line: a driver may take
// a SetCommState() only in part.
bool IsControllerLine(const DCB& settings);

} // namespace qn520
