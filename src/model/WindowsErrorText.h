#pragma once

#include <QString>

namespace qn520 {

// The system's text for a Windows error code (GetLastError, WSAGetLastError), without
// trailing blanks, line breaks and full stops, as SystemErrorText gives errno's.
QString WindowsErrorText(unsigned long code);

} // namespace qn520
