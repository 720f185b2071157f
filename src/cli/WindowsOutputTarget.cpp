#include "OutputTarget.h"

#include "Output.h"

#include "model/WindowsErrorText.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <io.h>
#include <windows.h>

namespace qn520::cli {
namespace {

std::wstring Native(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

Failure LastError() {
    const DWORD code = GetLastError();
    return {WindowsErrorText(code), code == ERROR_ACCESS_DENIED ? EACCES : EIO};
}

// The standard streams by name, and the devices Windows names in every folder (NUL, CON) or
// under \\.\ (a COM port, a named pipe \\.\pipe\...).
bool IsStreamName(const QString& path) {
    if (path == u"-")
        return true;
    const QString name = QDir::fromNativeSeparators(path);
    if (name.startsWith(u"//./") || name.startsWith(u"//?/pipe/", Qt::CaseInsensitive))
        return true;
    const QString base = name.section(u'/', -1).section(u'.', 0, 0).toUpper();
    return base == u"NUL" || base == u"CON" || base == u"CONOUT$";
}

} // namespace

OutputKind KindOfOutput(const QString& path) {
    if (IsStreamName(path))
        return OutputKind::Stream;
    const DWORD attributes = GetFileAttributesW(Native(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return OutputKind::Missing;
    return attributes & FILE_ATTRIBUTE_DIRECTORY ? OutputKind::Folder : OutputKind::File;
}

bool MayWrite(const QString& path) {
    const DWORD attributes = GetFileAttributesW(Native(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return _waccess(Native(path).c_str(), 2) == 0;
    // A folder's read-only mark does not keep files out of it; its access list and the drive
    // do. A file made for a moment, gone again when it is closed, asks them both.
    const QString probe =
        QDir(path).filePath(QStringLiteral(".qn520-probe-%1.tmp").arg(GetCurrentProcessId()));
    const HANDLE h = CreateFileW(
        Native(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return true;
    }
    const DWORD code = GetLastError();
    // Anything but a refusal is left for the write itself to report.
    return code != ERROR_ACCESS_DENIED && code != ERROR_WRITE_PROTECT;
}

bool HeldByAnother(const QString& path) {
    // The replacement renames over the file, which needs the right to delete it: a program
    // that holds the file without sharing that refuses it.
    const HANDLE h = CreateFileW(Native(path).c_str(), DELETE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return false;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

Result<> WriteIntoStream(const QString& path, QByteArrayView content) {
    // Standard output goes through the stream the data lines use, so nothing overtakes.
    if (path == u"-")
        return PrintBytes(content);
    const HANDLE h =
        CreateFileW(Native(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return LastError();
    qsizetype done = 0;
    while (done < content.size()) {
        DWORD written = 0;
        if (!WriteFile(h, content.data() + done, DWORD(content.size() - done), &written, nullptr) ||
            written == 0) {
            const Failure failure = LastError();
            CloseHandle(h);
            return failure;
        }
        done += written;
    }
    CloseHandle(h);
    return {};
}

} // namespace qn520::cli
