#include "BookSystem.h"

#include "WindowsReparsePoint.h"

#include "model/WindowsErrorText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <optional>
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
    const std::wstring name =
        QDir::toNativeSeparators(FromGitPath(path.constData())).toStdWString();
    // Shared, so that every program can open the file and ask for the lock; a link or a
    // junction there is opened itself, not what it leads to.
    const HANDLE h =
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return LastError();
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes &
         (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
        info.nNumberOfLinks != 1) {
        CloseHandle(h);
        return Failure{QStringLiteral("its lock file %1 is no file of its own (a link, a folder, "
                                      "or a file with other names), which the book's mark "
                                      "would change. Remove it, then record again")
                           .arg(QDir::toNativeSeparators(FromGitPath(path.constData()))),
                       EEXIST};
    }
    handle_ = reinterpret_cast<qintptr>(h);
    return {};
}

Result<bool> FileLock::TryLock() {
    OVERLAPPED whole{};
    if (LockFileEx(Native(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   MAXDWORD, MAXDWORD, &whole))
        return true;
    if (GetLastError() == ERROR_LOCK_VIOLATION || GetLastError() == ERROR_IO_PENDING)
        return false;
    return LastError();
}

Result<> FileLock::Mark(QByteArrayView mark) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(Native(handle_), &size))
        return LastError();
    QByteArray text = mark.toByteArray();
    if (size.QuadPart > text.size())
        text += QByteArray(qsizetype(size.QuadPart) - text.size(), '\n');
    OVERLAPPED start{};
    DWORD written = 0;
    if (!WriteFile(Native(handle_), text.constData(), DWORD(text.size()), &written, &start) ||
        written != DWORD(text.size()))
        return LastError();
    return {};
}

Result<QByteArray> FileLock::Content(qsizetype max) const {
    QByteArray held(max, '\0');
    OVERLAPPED start{};
    DWORD got = 0;
    if (!ReadFile(Native(handle_), held.data(), DWORD(held.size()), &got, &start) &&
        GetLastError() != ERROR_HANDLE_EOF)
        return LastError();
    held.truncate(qsizetype(got));
    return held;
}

// A folder cannot be locked as a file is on Windows: the lock is a mutex of the session named
// after the folder's path, which the system releases when its holder ends.
FolderLock::FolderLock(const QString& folder) {
    const QByteArray key =
        QCryptographicHash::hash(
            QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).toLower().toUtf8(),
            QCryptographicHash::Sha1)
            .toHex();
    const std::wstring name =
        (QStringLiteral("Local\\qn520-book-") + QString::fromLatin1(key)).toStdWString();
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    if (!mutex)
        return;
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        handle_ = reinterpret_cast<qintptr>(mutex);
    else
        CloseHandle(mutex);
}

FolderLock::~FolderLock() {
    if (handle_ == -1)
        return;
    ReleaseMutex(Native(handle_));
    CloseHandle(Native(handle_));
}

PathKind KindOf(const QString& path) {
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {};
    PathKind kind;
    kind.exists = true;
    kind.regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    kind.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The link itself is opened, not what it leads to; opening for no access at all leaves
    // every other program's use of the file alone.
    const HANDLE h = CreateFileW(
        name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    // A reparse point is a link only by its tag: a file that OneDrive keeps on demand is one
    // too. Where the tag cannot be read, a reparse point counts as a link.
    FILE_ATTRIBUTE_TAG_INFO tag{attributes, IO_REPARSE_TAG_SYMLINK};
    if (h != INVALID_HANDLE_VALUE) {
        if (GetFileInformationByHandle(h, &info))
            kind.names = qint64(info.nNumberOfLinks);
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag);
        CloseHandle(h);
    }
    kind.symbolicLink = IsLinkReparsePoint(attributes, tag.ReparseTag);
    return kind;
}

Result<> ReplaceBookFile(const QString& path, QByteArrayView content, bool) {
    const std::wstring target = QDir::toNativeSeparators(path).toStdWString();
    const std::wstring temporary = QDir::toNativeSeparators(BookTemporaryName(path)).toStdWString();
    // A new name of its own: nothing that stands there is opened, a link least of all.
    const HANDLE h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return LastError();
    std::optional<Failure> failed;
    for (qsizetype done = 0; done < content.size() && !failed;) {
        DWORD wrote = 0;
        const DWORD chunk = DWORD(std::min<qsizetype>(content.size() - done, 1 << 20));
        if (!WriteFile(h, content.data() + done, chunk, &wrote, nullptr) || wrote == 0)
            failed = LastError();
        done += qsizetype(wrote);
    }
    if (!failed && !FlushFileBuffers(h))
        failed = LastError();
    CloseHandle(h);
    // The move replaces the name: a link or a hard link there is removed, not written through.
    if (!failed && !MoveFileExW(temporary.c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failed = LastError();
    if (failed) {
        DeleteFileW(temporary.c_str());
        return *failed;
    }
    return {};
}

Result<> FlushFolder(const QString&) {
    // Each move was written through (MOVEFILE_WRITE_THROUGH): nothing is left to flush.
    return {};
}

QByteArray LoginName() {
    wchar_t name[257] = {};
    DWORD size = DWORD(std::size(name));
    if (!GetUserNameW(name, &size))
        return {};
    return QString::fromWCharArray(name).toUtf8();
}

QByteArray GitPath(const QString& path) {
    return path.toUtf8();
}

QString FromGitPath(const char* path) {
    return QString::fromUtf8(path);
}

} // namespace qn520
