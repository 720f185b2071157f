/*
 * Implements a lock file with flock and looks up the login name. Open must succeed before TryLock
 * or Mark, which use its descriptor.
 */
#include "FileLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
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
    // A failed open stores -1, which the destructor skips.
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
        // A signal only repeats the attempt; other errors end it.
        if (errno != EINTR)
            return LastError();
    }
}

Result<> FileLock::Mark(QByteArrayView mark) {
    // Emptied first, so a shorter mark leaves no old tail; an empty mark then writes 0 bytes,
    // which matches its size.
    if (::ftruncate(int(handle_), 0) != 0 ||
        ::pwrite(int(handle_), mark.data(), std::size_t(mark.size()), 0) != mark.size())
        return LastError();
    return {};
}

QByteArray LoginName() {
    if (const passwd* user = ::getpwuid(::getuid()))
        return user->pw_name;
    return {};
}

} // namespace qn520
