#pragma once

#include <termios.h>

namespace qn520 {

// The controller's line as both ends set it up: raw binary bytes at 2400 baud, 8 data bits, no
// parity, one stop bit, receiver on, modem control lines ignored, and no flow control of
// either kind. A port keeps RTS/CTS or XON/XOFF from whatever program used it before; left on,
// a three-wire cable never sees CTS and nothing is sent, so both are cleared here. Reads are
// paced by poll(), so VMIN and VTIME are 0.
void MakeControllerLine(termios& settings);

// Whether settings (as read back from the driver) are the controller's line: a driver may
// take a tcsetattr() only in part and still report success.
bool IsControllerLine(const termios& settings);

} // namespace qn520
