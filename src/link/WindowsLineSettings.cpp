/*
 * Writes the controller's line into a DCB and tests one against it; the test is looser than what
 * is written.
 */
#include "WindowsLineSettings.h"

#include "Protocol.h"

namespace qn520 {

// Fields not set here, such as the XON/XOFF limits and characters, keep the caller's values.
void MakeControllerLine(DCB& d) {
    static_assert(kBaudRate == 2400, "the line speed is the protocol's baud rate");
    d.DCBlength = sizeof(DCB);
    d.BaudRate = kBaudRate;
    d.ByteSize = 8;
    d.Parity = NOPARITY;
    d.StopBits = ONESTOPBIT;
    d.fBinary = TRUE;
    d.fParity = FALSE;
    d.fOutxCtsFlow = FALSE;
    d.fOutxDsrFlow = FALSE;
    d.fDtrControl = DTR_CONTROL_ENABLE;
    d.fDsrSensitivity = FALSE;
    d.fTXContinueOnXoff = TRUE;
    d.fOutX = FALSE;
    d.fInX = FALSE;
    d.fErrorChar = FALSE;
    d.fNull = FALSE;
    d.fRtsControl = RTS_CONTROL_ENABLE;
    d.fAbortOnError = FALSE;
}

// DTR and RTS may be plainly off and still pass; only their handshake and toggle modes fail.
// fBinary, fParity, fErrorChar and fTXContinueOnXoff are not compared.
bool IsControllerLine(const DCB& d) {
    return d.BaudRate == DWORD(kBaudRate) && d.ByteSize == 8 && d.Parity == NOPARITY &&
           d.StopBits == ONESTOPBIT && !d.fOutxCtsFlow && !d.fOutxDsrFlow && !d.fOutX && !d.fInX &&
           !d.fDsrSensitivity && d.fDtrControl != DTR_CONTROL_HANDSHAKE &&
           d.fRtsControl != RTS_CONTROL_HANDSHAKE && d.fRtsControl != RTS_CONTROL_TOGGLE &&
           !d.fNull && !d.fAbortOnError;
}

} // namespace qn520
