#include "FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qn520 {
namespace {

Failure ErrorOf(int code) {
    return {qt_error_string(code), code};
}

// Closes a descriptor on every way out of a scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the outcome, which for a written file may be a late write error.
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

bool WriteAll(int fd, QByteArrayView content) {
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, std::size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += n;
    }
    return true;
}

bool IsTemporaryOf(const QString& name, const QString& fileName) {
    const QString prefix = u'.' + fileName + u'.';
    const QString suffix = QStringLiteral(".tmp");
    constexpr qsizetype kTag = 6;
    if (name.size() != prefix.size() + kTag + suffix.size() || !name.startsWith(prefix) ||
        !name.endsWith(suffix))
        return false;
    for (QChar c : QStringView(name).sliced(prefix.size(), kTag))
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// A save that was killed before its rename leaves its temporary file behind. The save that
// writes a temporary file holds a lock on it until the rename, and the lock ends with the
// process, so a temporary file of this target whose lock can be taken belongs to no running
// save and is removed.
void RemoveStaleTemporaries(const QString& folder, const QString& fileName) {
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        if (!IsTemporaryOf(name, fileName))
            continue;
        const QByteArray path = QFile::encodeName(folder + u'/' + name);
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int opened = ::open(path.constData(), O_RDONLY | kFlags);
        if (opened < 0)
            opened = ::open(path.constData(), O_WRONLY | kFlags);
        Descriptor fd(opened);
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
    }
}

// A new file next to the target, created exclusively and locked (see
// RemoveStaleTemporaries); its path in *tempPath.
int CreateTemporary(const QString& folder, const QString& fileName, QString* tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate =
            QStringLiteral("%1/.%2.%3.tmp")
                .arg(folder, fileName)
                .arg(QRandomGenerator::global()->generate() & 0xFFFFFF, 6, 16, QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            *tempPath = candidate;
            return fd;
        }
        // Another save may have found the new file unlocked and removed it in between.
        struct stat st {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            *tempPath = candidate;
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

} // namespace

Result<QByteArray> ReadWholeFile(const QString& path) {
    // Opened without blocking, so that a pipe with no writer does not hang the open.
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return ErrorOf(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return ErrorOf(errno);
    if (S_ISDIR(st.st_mode))
        return ErrorOf(EISDIR);
    if (!S_ISREG(st.st_mode))
        return ErrorOf(EINVAL);

    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ErrorOf(errno);
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

Result<> ReplaceFileContent(const QString& path, QByteArrayView content) {
    QString target = path;
    const QFileInfo link(path);
    if (link.isSymLink() && !link.canonicalFilePath().isEmpty())
        target = link.canonicalFilePath();
    const QByteArray targetName = QFile::encodeName(target);

    struct stat old {};
    const bool exists = ::stat(targetName.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        return ErrorOf(errno);
    if (exists && S_ISDIR(old.st_mode))
        return ErrorOf(EISDIR);
    if (exists && ::faccessat(AT_FDCWD, targetName.constData(), W_OK, AT_EACCESS) != 0)
        return ErrorOf(errno);

    const QFileInfo info(target);
    const QString folder = info.absolutePath();
    RemoveStaleTemporaries(folder, info.fileName());
    QString tempPath;
    Descriptor fd(CreateTemporary(folder, info.fileName(), &tempPath));
    if (fd.get() < 0)
        return ErrorOf(errno);
    // The lock lasts until the rename: it belongs to the open file, which this second
    // descriptor keeps open after the first is closed.
    const Descriptor lock(::dup(fd.get()));
    const QByteArray tempName = QFile::encodeName(tempPath);
    auto fail = [&tempName](int code) {
        ::unlink(tempName.constData());
        return ErrorOf(code);
    };

    if (exists) {
        // Keeping the owner, or at least the group, needs rights the user may lack; the
        // content matters more, so a refusal is no failure. The mode follows, as a change of
        // owner may clear its set-ID bits.
        if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0)
            (void)!::fchown(fd.get(), uid_t(-1), old.st_gid);
        (void)!::fchmod(fd.get(), old.st_mode & 07777);
    }
    if (!WriteAll(fd.get(), content) || ::fsync(fd.get()) != 0) {
        const int code = errno;
        return fail(code);
    }
    if (fd.Close() != 0) {
        const int code = errno;
        return fail(code);
    }
    if (::rename(tempName.constData(), targetName.constData()) != 0) {
        const int code = errno;
        return fail(code);
    }
    // The rename is in place now; a folder that cannot be flushed (some file systems refuse
    // it) does not make the save a failure.
    Descriptor dir(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return {};
}

} // namespace qn520
