#include "BookSystem.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qn520 {
namespace {

Failure LastError() {
    const int code = errno;
    return {QString::fromLocal8Bit(std::strerror(code)), code};
}

} // namespace

FileLock::~FileLock() {
    if (handle_ >= 0)
        ::close(int(handle_));
}

Result<> FileLock::Open(const QByteArray& path) {
    handle_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (handle_ < 0)
        return LastError();
    return {};
}

Result<bool> FileLock::TryLock() {
    for (;;) {
        if (::flock(int(handle_), LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno == EWOULDBLOCK)
            return false;
        if (errno != EINTR)
            return LastError();
    }
}

Result<> FileLock::Mark(QByteArrayView mark) {
    if (::ftruncate(int(handle_), 0) != 0 ||
        ::pwrite(int(handle_), mark.data(), std::size_t(mark.size()), 0) != mark.size())
        return LastError();
    return {};
}

Result<QByteArray> FileLock::Content(qsizetype max) const {
    QByteArray held(max, '\0');
    const ssize_t got = ::pread(int(handle_), held.data(), std::size_t(held.size()), 0);
    if (got < 0)
        return LastError();
    held.truncate(qsizetype(got));
    return held;
}

FolderLock::FolderLock(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX) == 0)
        handle_ = fd;
    else if (fd >= 0)
        ::close(fd);
}

FolderLock::~FolderLock() {
    if (handle_ >= 0)
        ::close(int(handle_));
}

PathKind KindOf(const QString& path) {
    struct stat held {};
    if (::lstat(QFile::encodeName(path).constData(), &held) != 0)
        return {};
    return {true, S_ISLNK(held.st_mode), S_ISREG(held.st_mode), qint64(held.st_nlink)};
}

QByteArray LoginName() {
    if (const passwd* user = ::getpwuid(::getuid()))
        return user->pw_name;
    return {};
}

QByteArray GitPath(const QString& path) {
    return QFile::encodeName(path);
}

QString FromGitPath(const char* path) {
    return QFile::decodeName(path);
}

} // namespace qn520
