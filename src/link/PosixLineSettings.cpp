/*
 * Sets a termios to the controller's line and checks one against it. Both functions use the same
 * masks, so a flag added to a mask is both set and verified.
 */
#include "PosixLineSettings.h"

#include "Protocol.h"

namespace qn520 {
namespace {

// The termios speed constant of the line's baud rate.
constexpr speed_t LineSpeed() {
    static_assert(kBaudRate == 2400, "add the speed constant of the new baud rate");
    return B2400;
}

// Each of these would alter, drop or act on received bytes: ICRNL turns 0x0D into 0x0A, and IXON
// swallows 0x11 and 0x13.
constexpr tcflag_t kInputOff =
    IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK;
constexpr tcflag_t kLocalOff = ECHO | ECHONL | ICANON | ISIG | IEXTEN;
constexpr tcflag_t kControlOff = CSIZE | PARENB | CSTOPB | CRTSCTS;
constexpr tcflag_t kControlOn = CS8 | CLOCAL | CREAD;

} // namespace

// Changes only the bits named here, so t must already hold the port's current settings.
void MakeControllerLine(termios& t) {
    t.c_iflag &= ~kInputOff;
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~kLocalOff;
    t.c_cflag &= ~kControlOff;
    t.c_cflag |= kControlOn;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, LineSpeed());
    ::cfsetospeed(&t, LineSpeed());
}

bool IsControllerLine(const termios& t) {
    // CSIZE is a field of several bits, not a flag, so it is taken out of the must-be-zero test
    // and compared with CS8 on its own.
    return (t.c_iflag & kInputOff) == 0 && (t.c_oflag & OPOST) == 0 &&
           (t.c_lflag & kLocalOff) == 0 && (t.c_cflag & (kControlOff & ~CSIZE)) == 0 &&
           (t.c_cflag & CSIZE) == CS8 && (t.c_cflag & kControlOn) == kControlOn &&
           ::cfgetispeed(&t) == LineSpeed() && ::cfgetospeed(&t) == LineSpeed();
}

} // namespace qn520
