/*
 * Holds a lock on a file through a Windows handle, and looks up the login name of the current
 * user. FileLock::Open has to succeed first, since it stores the handle on which TryLock and Mark
 * work; the destructor closes it. System failures go back to the caller as a text with an errno
 * value.
 */
#include "FileLock.h"

#include "model/WindowsErrorText.h"

#include <QFile>

#include <cerrno>
#include <windows.h>

namespace qn520 {
namespace {

Failure LastError() {
    const DWORD code = GetLastError();
    return {WindowsErrorText(code), code == ERROR_ACCESS_DENIED ? EACCES : EIO};
}

HANDLE Native(qintptr handle) {
    return reinterpret_cast<HANDLE>(handle);
}

} // namespace

FileLock::~FileLock() {
    if (handle_ != -1)
        CloseHandle(Native(handle_)); // the lock ends with the handle
}

Result<> FileLock::Open(const QByteArray& path) {
    const std::wstring name = QFile::decodeName(path).toStdWString();
    // Shared, so that every program can open the file and ask for the lock.
    const HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return LastError();
    handle_ = reinterpret_cast<qintptr>(h);
    return {};
}

Result<bool> FileLock::TryLock() {
    OVERLAPPED whole{};
    if (LockFileEx(Native(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   MAXDWORD, MAXDWORD, &whole))
        return true;
    // Another holder of the range is an answer and not a failure, so the caller gets false and may
    // ask again.
    if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING)
        return false;
    return LastError();
}

Result<> FileLock::Mark(QByteArrayView mark) {
    LARGE_INTEGER start{};
    DWORD written = 0;
    // The pointer goes to the start first because SetEndOfFile cuts the file where the pointer
    // stands; a short mark then leaves no tail of a longer one.
    if (!SetFilePointerEx(Native(handle_), start, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(Native(handle_)) ||
        !WriteFile(Native(handle_), mark.data(), DWORD(mark.size()), &written, nullptr) ||
        written != DWORD(mark.size()))
        return LastError();
    return {};
}

QByteArray LoginName() {
    wchar_t name[257] = {};
    DWORD size = DWORD(std::size(name));
    if (!GetUserNameW(name, &size))
        return {};
    return QString::fromWCharArray(name).toUtf8();
}

} // namespace qn520
