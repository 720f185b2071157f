// Reading and replacing files on Windows. The replacement is written to a new file in the same
// folder, flushed to the disk, given what the old file carried that the user would miss (its
// attributes, creation time and access list) and then renamed over the old one in one step
// (MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), so a kill or a power
// cut at any moment leaves the old content or the new one under the name, never no file.
// ReplaceFileW is not used: it takes the old file away and puts the new one in its place in
// separate steps, and a kill between them leaves no file of that name at all.
//
// What the rename does not carry over, where ReplaceFileW did: the short 8.3 name and the
// object identifier (the file system's tunnelling usually gives the short name back), the
// compression and encryption marks of the file itself (a file in a compressed or encrypted
// folder gets them from the folder), and alternate data streams such as the mark that a file
// came from the internet. The owner is the saving user's with either.
//
// The new file is opened without sharing while it is written, which also marks it as taken: a
// temporary file that can be deleted belongs to no running save.
#include "FileAccess.h"
#include "WindowsPaths.h"

#include "model/WindowsErrorText.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <string>
#include <vector>
#include <windows.h>

namespace qn520 {
namespace {

// The failures carry errno values, as on every system, with Windows' own text.
int ErrnoOf(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
        return EINVAL;
    default:
        return EIO;
    }
}

Failure ErrorOf(DWORD code) {
    return {WindowsErrorText(code), ErrnoOf(code)};
}

Failure LastError() {
    return ErrorOf(GetLastError());
}

constexpr QLatin1StringView kFileRefused("The file may not be written");
constexpr QLatin1StringView kFolderRefused("The folder may not be written");
constexpr QLatin1StringView kBothRefused("Neither the file nor its folder may be written");

Failure RefusedBy(QLatin1StringView which, DWORD code) {
    return {which + QStringLiteral(": ") + WindowsErrorText(code), ErrnoOf(code)};
}

bool IsRefusal(DWORD code) {
    return code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT;
}

// A path as Windows' wide functions take it, long ones in the \\?\ form.
std::wstring Native(const QString& path) {
    return WindowsApiPath(path);
}

// Closes a handle on every way out of a scope.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE)
            CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    void Reset(HANDLE h) {
        if (h_ != INVALID_HANDLE_VALUE)
            CloseHandle(h_);
        h_ = h;
    }
    bool Close() {
        const bool ok = CloseHandle(h_) != 0;
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE h_;
};

bool WriteAll(HANDLE h, QByteArrayView content) {
    qsizetype done = 0;
    while (done < content.size()) {
        const DWORD chunk = DWORD(std::min<qsizetype>(content.size() - done, 1 << 20));
        DWORD written = 0;
        if (!WriteFile(h, content.data() + done, chunk, &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += written;
    }
    return true;
}

bool ReadAll(HANDLE h, QByteArray& bytes) {
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &got, nullptr))
            return GetLastError() == ERROR_BROKEN_PIPE;
        if (got == 0)
            return true;
        bytes.append(buffer, got);
    }
}

// Temporary files are named ".<name>.qn520-<6 hex digits>.tmp", as on every system, with
// <name> cut where the whole would pass the 255 characters (UTF-16 units) that a name may have,
// never inside a surrogate pair. This is the start of such a name, up to the digits.
constexpr qsizetype kMaxNameLength = 255;
constexpr qsizetype kTagLength = 1 + 7 + 6 + 4; // ".", ".qn520-", the digits, ".tmp"

QString TemporaryPattern(const QString& name) {
    qsizetype cut = std::min(name.size(), kMaxNameLength - kTagLength);
    if (cut > 0 && cut < name.size() && name[cut].isLowSurrogate())
        --cut;
    return u'.' + name.left(cut) + QStringLiteral(".qn520-");
}

bool IsTemporaryOf(const QString& entry, const QString& name) {
    const QString start = TemporaryPattern(name);
    if (!entry.startsWith(start) || !entry.endsWith(QStringLiteral(".tmp")) ||
        entry.size() != start.size() + 6 + 4)
        return false;
    for (QChar c : entry.mid(start.size(), 6))
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// A save that was killed before its replacement leaves its temporary file; one that no save
// has open can be deleted, and is.
void RemoveStaleTemporaries(const QString& folder, const QString& name) {
    const QDir dir(folder);
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (IsTemporaryOf(entry, name))
            DeleteFileW(Native(dir.filePath(entry)).c_str());
}

// The attributes of the old file that the new one takes: the marks a user or a program set,
// not the ones that describe the file's storage.
DWORD KeptAttributes(DWORD old) {
    const DWORD kept = old & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    return kept ? kept : FILE_ATTRIBUTE_NORMAL;
}

// The new file keeps the old one's creation time, as Explorer shows it.
void KeepCreationTime(HANDLE replacement, const std::wstring& target) {
    WIN32_FILE_ATTRIBUTE_DATA old{};
    if (GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &old))
        SetFileTime(replacement, &old.ftCreationTime, nullptr, nullptr);
}

// The new file keeps the old one's access list, also one set on the file alone. Where the old
// list cannot be read or given, the new file has its folder's, as any new file there.
void KeepAccessList(const std::wstring& target, const std::wstring& replacement) {
    DWORD needed = 0;
    GetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0)
        return;
    std::vector<BYTE> descriptor(needed);
    if (GetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed,
                         &needed))
        SetFileSecurityW(replacement.c_str(), DACL_SECURITY_INFORMATION, descriptor.data());
}

// Renames the new file over the old one in one step; ERROR_SUCCESS, or why not. A file that a
// virus scanner or an indexer has open for a moment refuses the rename; it is tried again for
// a while.
DWORD RenameOver(const std::wstring& replacement, const std::wstring& target) {
    constexpr int kAttempts = 20, kPauseMs = 50;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(replacement.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return ERROR_SUCCESS;
        const DWORD code = GetLastError();
        if (code != ERROR_SHARING_VIOLATION || attempt == kAttempts)
            return code;
        Sleep(kPauseMs);
    }
}

// Writes over the file itself when no new file can be made in its folder. A write that fails
// puts the old content back where it could be read.
Result<> WriteInPlace(const std::wstring& target, QByteArrayView content) {
    Handle h(CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid())
        return LastError();
    QByteArray previous;
    const bool restorable = ReadAll(h.get(), previous);
    auto rewrite = [&](QByteArrayView bytes) {
        LARGE_INTEGER start{};
        return SetFilePointerEx(h.get(), start, nullptr, FILE_BEGIN) && SetEndOfFile(h.get()) &&
               WriteAll(h.get(), bytes) && FlushFileBuffers(h.get());
    };
    if (rewrite(content))
        return {};
    const DWORD code = GetLastError();
    if (restorable)
        rewrite(previous);
    return ErrorOf(code);
}

} // namespace

Result<QByteArray> ReadWholeFile(const QString& path) {
    const std::wstring native = Native(path);
    const DWORD attributes = GetFileAttributesW(native.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Failure{WindowsErrorText(ERROR_DIRECTORY), EISDIR};
    Handle h(CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid())
        return LastError();
    // A pipe or a device is not read: it could block the window.
    if (GetFileType(h.get()) != FILE_TYPE_DISK)
        return Failure{WindowsErrorText(ERROR_INVALID_FUNCTION), EINVAL};
    QByteArray bytes;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(h.get(), &size))
        bytes.reserve(qsizetype(size.QuadPart));
    if (!ReadAll(h.get(), bytes))
        return LastError();
    return bytes;
}

Result<> ReplaceFileContent(const QString& path, QByteArrayView content) {
    const QFileInfo info(QDir::fromNativeSeparators(path));
    const QString folder = info.absolutePath();
    const QString name = info.fileName();
    const std::wstring target = Native(info.absoluteFilePath());

    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND)
        return LastError();
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Failure{WindowsErrorText(ERROR_DIRECTORY), EISDIR};
    // A read-only file is refused, as a write in place would be, although its folder might
    // allow a new file in its place.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY))
        return RefusedBy(kFileRefused, ERROR_ACCESS_DENIED);

    RemoveStaleTemporaries(folder, name);
    std::wstring temporary;
    Handle h(INVALID_HANDLE_VALUE);
    DWORD createError = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && !h.valid(); ++attempt) {
        const QString tag = QString::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 16)
                                .rightJustified(6, u'0');
        temporary = Native(folder + u'/' + TemporaryPattern(name) + tag + QStringLiteral(".tmp"));
        // No sharing: no one reads a half-written file, and no other save deletes it.
        h.Reset(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_HIDDEN, nullptr));
        if (!h.valid() && (createError = GetLastError()) != ERROR_FILE_EXISTS)
            break;
    }
    if (!h.valid()) {
        if (!IsRefusal(createError))
            return ErrorOf(createError);
        if (!exists)
            return RefusedBy(kFolderRefused, createError);
        // A folder that takes no new file may still hold a file the user may write.
        const Result<> written = WriteInPlace(target, content);
        return written || written.code() != EACCES ? written
                                                   : RefusedBy(kBothRefused, ERROR_ACCESS_DENIED);
    }
    auto fail = [&temporary](DWORD code) {
        DeleteFileW(temporary.c_str());
        return ErrorOf(code);
    };
    // The creation time is kept where the file system takes it; a save does not fail for it.
    if (exists)
        KeepCreationTime(h.get(), target);
    if (!WriteAll(h.get(), content) || !FlushFileBuffers(h.get())) {
        const DWORD code = GetLastError();
        h.Close();
        return fail(code);
    }
    if (!h.Close())
        return fail(GetLastError());
    if (exists)
        KeepAccessList(target, temporary);
    // The old file's marks (hidden, archive, ...), or none for a new file. Read-only files are
    // refused above.
    if (!SetFileAttributesW(temporary.c_str(),
                            exists ? KeptAttributes(attributes) : DWORD(FILE_ATTRIBUTE_NORMAL)))
        return fail(GetLastError());
    // On failure the old file is untouched and the new content goes: no path loses both.
    if (const DWORD code = RenameOver(temporary, target); code != ERROR_SUCCESS)
        return fail(code);
    return {};
}

} // namespace qn520
