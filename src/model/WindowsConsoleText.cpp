/*
 * Writes text to a Windows console in chunks, after GetConsoleMode has confirmed that the handle
 * is a console.
 */
#include "WindowsConsoleText.h"

#include <windows.h>

namespace qn520 {

bool WriteConsoleText(void* handle, const QString& text) {
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return false;
    const std::wstring wide = text.toStdWString();
    // The console takes a limited amount per call.
    constexpr std::size_t kChunk = 8192;
    for (std::size_t at = 0; at < wide.size();) {
        const DWORD want = DWORD(std::min(kChunk, wide.size() - at));
        DWORD written = 0;
        if (!WriteConsoleW(handle, wide.data() + at, want, &written, nullptr) || written == 0)
            return false;
        // Advances by what was taken, not by what was asked for, so a partial write resumes at the
        // right character.
        at += written;
    }
    return true;
}

} // namespace qn520
