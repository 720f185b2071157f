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
    // A folder's read-only mark does not keep files out of it; its permissions are checked by
    // the write itself.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return true;
    return _waccess(Native(path).c_str(), 2) == 0;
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
