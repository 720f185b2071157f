#include "ProgramText.h"

#include "model/WindowsConsoleText.h"
#include "ui/Messages.h"

#include <windows.h>

namespace qn520 {
namespace {

// A stream the program was given: a pipe, a file or a console.
bool IsGiven(HANDLE h) {
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

bool WriteTo(HANDLE h, const QString& text) {
    if (WriteConsoleText(h, text))
        return true;
    const QByteArray bytes = text.toUtf8();
    DWORD written = 0;
    return WriteFile(h, bytes.constData(), DWORD(bytes.size()), &written, nullptr) &&
           written == DWORD(bytes.size());
}

} // namespace

void ShowProgramText(const QString& text, bool error) {
    const HANDLE given = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (IsGiven(given) && WriteTo(given, text))
        return;
    // Started from a command prompt, which does not wait for a program without a console: the
    // text goes onto its console all the same.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        const bool shown =
            console != INVALID_HANDLE_VALUE && WriteConsoleText(console, u'\n' + text);
        if (console != INVALID_HANDLE_VALUE)
            CloseHandle(console);
        FreeConsole();
        if (shown)
            return;
    }
    const std::wstring wide = text.trimmed().toStdWString();
    MessageBoxW(nullptr, wide.c_str(), QString::fromLatin1(kAppTitle).toStdWString().c_str(),
                MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION) | MB_SETFOREGROUND);
}

} // namespace qn520
