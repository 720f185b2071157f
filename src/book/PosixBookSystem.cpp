/*
 * Does the site book's file work on POSIX systems: flock locks, a look at what a path is, and file
 * replacement through a temporary file. A FileLock must be opened before TryLock, Mark or Content,
 * which work on the descriptor Open leaves in handle_. ReplaceBookFile writes under a name from
 * BookTemporaryName, renames, then may call FlushFolder.
 */
#include "BookSystem.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qn520 {
namespace {

// Saves errno first, since the calls that build the text may change it; call this before anything
// else that could.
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
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == ELOOP)
        return Failure{QStringLiteral("its lock file %1 is a symbolic link, which the book never "
                                      "follows. Remove the link, then record again")
                           .arg(QFile::decodeName(path)),
                       ELOOP};
    if (fd < 0)
        return LastError();
    // Checked on the open descriptor, not the path, so the answer is about the very file the mark
    // would go into. A link count of 2 means another name shares it.
    struct stat held {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_nlink != 1) {
        ::close(fd);
        return Failure{QStringLiteral("its lock file %1 is no file of its own (a folder, a "
                                      "device, or a file with other names), which the book's "
                                      "mark would change. Remove it, then record again")
                           .arg(QFile::decodeName(path)),
                       EEXIST};
    }
    // Set only after the checks, so the destructor never closes a refused file's descriptor again.
    handle_ = fd;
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
    struct stat held {};
    if (::fstat(int(handle_), &held) != 0)
        return LastError();
    // Line ends fill up to the old length: a 12-byte mark over 20 bytes gets 8 of them. A mark at
    // least as long gets none.
    QByteArray text = mark.toByteArray();
    if (held.st_size > text.size())
        text += QByteArray(qsizetype(held.st_size) - text.size(), '\n');
    if (::pwrite(int(handle_), text.constData(), std::size_t(text.size()), 0) != text.size())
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
    // Without LOCK_NB, flock waits for the holder. handle_ is set only once the lock is taken,
    // which held() relies on.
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
    // Any lstat failure, not only a missing path, gives exists = false.
    if (::lstat(QFile::encodeName(path).constData(), &held) != 0)
        return {};
    return {true, S_ISLNK(held.st_mode), S_ISREG(held.st_mode), S_ISDIR(held.st_mode),
            qint64(held.st_nlink)};
}

Result<> ReplaceBookFile(const QString& path, QByteArrayView content, bool flushFolder) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = QFile::encodeName(BookTemporaryName(path));
    // A new name of its own: nothing that stands there is opened, a link least of all.
    const int fd =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return LastError();
    std::optional<Failure> failed;
    // One write may take only part: after 4096 of 10000 bytes the next starts at 4096. EINTR
    // changes nothing, so the same piece is tried again; empty content skips the loop.
    for (qsizetype done = 0; done < content.size() && !failed;) {
        const ssize_t wrote =
            ::write(fd, content.data() + done, std::size_t(content.size() - done));
        if (wrote > 0)
            done += wrote;
        else if (wrote < 0 && errno != EINTR)
            failed = LastError();
    }
    // Flushed before the rename, so that after a crash the name does not stand for content that
    // never reached the disk.
    if (!failed && ::fsync(fd) != 0)
        failed = LastError();
    // Closed even after a failure, but the first error is the one kept.
    if (::close(fd) != 0 && !failed)
        failed = LastError();
    // rename() replaces the name: a link or a hard link there is removed, not written through.
    if (!failed && ::rename(temporary.constData(), target.constData()) != 0)
        failed = LastError();
    if (failed) {
        ::unlink(temporary.constData());
        return *failed;
    }
    return flushFolder ? FlushFolder(QFileInfo(path).absolutePath()) : Result<>();
}

Result<> FlushFolder(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    // A folder that cannot be opened is passed over as success; a failed fsync is reported.
    if (const int dir = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        const std::optional<Failure> unflushed =
            ::fsync(dir) == 0 ? std::nullopt : std::optional<Failure>(LastError());
        ::close(dir);
        if (unflushed)
            return *unflushed;
    }
    return {};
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
