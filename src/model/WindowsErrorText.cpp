/*
 * Looks up the system's message for an error code and trims its end, so "Access is denied." plus a
 * line break becomes "Access is denied".
 */
#include "WindowsErrorText.h"

#include <windows.h>

namespace qn520 {

QString WindowsErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = length > 0 ? QString::fromWCharArray(buffer, int(length))
                              : QStringLiteral("Unknown error %1").arg(code);
    // The system allocated this buffer, so it is freed here, after the copy into text.
    LocalFree(buffer);
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == u'.'))
        text.chop(1);
    return text;
}

} // namespace qn520
