#include "FileAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qn520 {
namespace {

Failure ErrorOf(int code) {
    return {qt_error_string(code), code};
}

// Refusals say which of the file and its folder refused, so that the user knows what to ask
// rights for or that another folder will do.
constexpr QLatin1StringView kFileRefused("The file may not be written");
constexpr QLatin1StringView kFolderRefused("The folder may not be written");
constexpr QLatin1StringView kBothRefused("Neither the file nor its folder may be written");

Failure RefusedBy(QLatin1StringView which, int code) {
    return {which + QStringLiteral(": ") + qt_error_string(code), code};
}

bool IsRefusal(int code) {
    return code == EACCES || code == EPERM || code == EROFS;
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

// Appends everything from the descriptor's offset to its end.
bool ReadAll(int fd, QByteArray& bytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, n);
    }
}

// Writes the whole content from the start of the file.
bool WriteAll(int fd, QByteArrayView content) {
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n =
            ::pwrite(fd, content.data() + done, std::size_t(content.size() - done), off_t(done));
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

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

QByteArray NameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// The file a path stands for: the end of its chain of symbolic links, also where that end is
// missing, so that a save writes there instead of putting a file in the link's place.
struct Resolved {
    QByteArray path;
    bool linked = false;
};

Result<Resolved> ResolveLinks(const QByteArray& path) {
    Resolved resolved{path};
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(resolved.path.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return resolved;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(resolved.path.constData(), target, sizeof target);
        if (n < 0)
            return ErrorOf(errno);
        if (std::size_t(n) == sizeof target)
            return ErrorOf(ENAMETOOLONG);
        const QByteArray next(target, n);
        resolved.path = next.startsWith('/') ? next : FolderOf(resolved.path) + '/' + next;
        resolved.linked = true;
    }
    return ErrorOf(ELOOP);
}

QString Shown(const QByteArray& path) {
    return QDir::cleanPath(QFileInfo(QFile::decodeName(path)).absoluteFilePath());
}

// Temporary files are named ".<base>.qn520-<6 hex digits>.tmp": the tool's name marks them
// as its own, so that the removal of stale ones never takes a user's file for one.
constexpr char kTagStart[] = ".qn520-";
constexpr char kTagEnd[] = ".tmp";
constexpr qsizetype kTagDigits = 6;
constexpr qsizetype kTagSize = sizeof kTagStart - 1 + kTagDigits + sizeof kTagEnd - 1;

// The target's name, cut where the temporary name would exceed the longest name a folder
// holds, at the start of a UTF-8 character.
QByteArray TemporaryBase(const QByteArray& fileName) {
    const qsizetype room = NAME_MAX - 1 - kTagSize;
    qsizetype cut = std::min(fileName.size(), room);
    while (cut > 0 && cut < fileName.size() && (uchar(fileName[cut]) & 0xC0) == 0x80)
        --cut;
    return fileName.left(cut);
}

bool IsTemporaryOf(QByteArrayView name, const QByteArray& base) {
    const QByteArray start = '.' + base + kTagStart;
    if (name.size() != 1 + base.size() + kTagSize || !name.startsWith(start) ||
        !name.endsWith(kTagEnd))
        return false;
    for (char c : name.sliced(start.size(), kTagDigits))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// A save that was killed before its rename leaves its temporary file behind. The save that
// writes a temporary file holds a lock on it until the rename, and the lock ends with the
// process, so a temporary file of this target whose lock can be taken belongs to no running
// save and is removed.
void RemoveStaleTemporaries(const QByteArray& folder, const QByteArray& base) {
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    QList<QByteArray> stale;
    while (const dirent* entry = ::readdir(dir))
        if (IsTemporaryOf(entry->d_name, base))
            stale.append(entry->d_name);
    for (const QByteArray& name : stale) {
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int opened = ::openat(::dirfd(dir), name.constData(), O_RDONLY | kFlags);
        if (opened < 0)
            opened = ::openat(::dirfd(dir), name.constData(), O_WRONLY | kFlags);
        Descriptor fd(opened);
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(::dirfd(dir), name.constData(), 0);
    }
    ::closedir(dir);
}

// A new file next to the target, created exclusively, readable by its owner alone, and
// locked (see RemoveStaleTemporaries); its path in *tempPath.
int CreateTemporary(const QByteArray& folder, const QByteArray& base, QByteArray* tempPath) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray tag =
            QByteArray::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 16)
                .rightJustified(kTagDigits, '0');
        const QByteArray candidate = folder + "/." + base + kTagStart + tag + kTagEnd;
        const int fd = ::open(candidate.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return fd;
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

// The bits a file created now loses: the umask, read where the system shows it, so that it
// is not changed for a moment under other threads.
mode_t CreationMask() {
    const Result<QByteArray> status = ReadWholeFile(QStringLiteral("/proc/self/status"));
    if (status) {
        const qsizetype at = status->indexOf("\nUmask:");
        bool ok = false;
        const mode_t mask =
            at < 0 ? 0 : mode_t(status->mid(at + 7).split('\n').value(0).trimmed().toUInt(&ok, 8));
        if (ok)
            return mask;
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Writes the content over the file itself: emptied, written and flushed. It keeps its inode
// and so its other names, its owner and its mode. A write that fails puts the old content
// back where the file could be read.
Result<> WriteInPlace(const QByteArray& target, QByteArrayView content) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int opened = ::open(target.constData(), O_RDWR | kFlags);
    bool restorable = opened >= 0;
    if (opened < 0 && errno == EACCES)
        opened = ::open(target.constData(), O_WRONLY | kFlags);
    Descriptor fd(opened);
    if (fd.get() < 0)
        return ErrorOf(errno);
    QByteArray previous;
    restorable = restorable && ReadAll(fd.get(), previous);
    if (::ftruncate(fd.get(), 0) == 0 && WriteAll(fd.get(), content) && ::fsync(fd.get()) == 0)
        return {};
    const int code = errno;
    if (restorable && ::ftruncate(fd.get(), 0) == 0 && WriteAll(fd.get(), previous))
        ::fsync(fd.get());
    return ErrorOf(code);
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
    // A device or a pipe is refused in words: the system's "Invalid argument" says nothing.
    if (!S_ISREG(st.st_mode))
        return Failure{QStringLiteral("it is a device or a pipe, not a file"), EINVAL};

    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    if (!ReadAll(fd.get(), bytes))
        return ErrorOf(errno);
    return bytes;
}

Result<> ReplaceFileContent(const QString& path, QByteArrayView content) {
    const Result<Resolved> resolved = ResolveLinks(QFile::encodeName(path));
    if (!resolved)
        return resolved.failure();
    const QByteArray& target = resolved->path;
    const QByteArray folder = FolderOf(target);

    struct stat old {};
    const bool exists = ::stat(target.constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        return ErrorOf(errno);
    if (exists && S_ISDIR(old.st_mode))
        return ErrorOf(EISDIR);
    struct stat dir {};
    if (!exists && resolved->linked &&
        (::stat(folder.constData(), &dir) != 0 || !S_ISDIR(dir.st_mode)))
        return Failure{QStringLiteral("It links to %1, whose folder %2 is missing: connect the "
                                      "drive that holds it, or save under another name.")
                           .arg(Shown(target), Shown(folder)),
                       ENOENT};
    // A file the user may not write is refused, as a write in place would be, even where the
    // folder would allow a new file to take its place.
    if (exists && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0) {
        const int code = errno;
        const bool folderToo =
            ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0;
        return RefusedBy(folderToo ? kBothRefused : kFileRefused, code);
    }

    const QByteArray base = TemporaryBase(NameOf(target));
    RemoveStaleTemporaries(folder, base);
    // A new file would take only this name: the file's other names would keep the old content.
    const bool regular = exists && S_ISREG(old.st_mode);
    if (regular && old.st_nlink > 1)
        return WriteInPlace(target, content);

    QByteArray tempName;
    Descriptor fd(CreateTemporary(folder, base, &tempName));
    if (fd.get() < 0) {
        const int code = errno;
        if (!IsRefusal(code))
            return ErrorOf(code);
        if (!regular)
            return RefusedBy(kFolderRefused, code);
        // A folder that takes no new file (read-only, or another user's shared one) may still
        // hold a file the user may write.
        const Result<> written = WriteInPlace(target, content);
        return written || !IsRefusal(written.code()) ? written
                                                     : RefusedBy(kBothRefused, written.code());
    }
    // The lock lasts until the rename: it belongs to the open file, which this second
    // descriptor keeps open after the first is closed.
    const Descriptor lock(::dup(fd.get()));
    auto fail = [&tempName](int code) {
        ::unlink(tempName.constData());
        return ErrorOf(code);
    };

    // A new file gets the old one's owner or is not used: a file of another owner, or of a
    // group the user is not in, is written in place so that it keeps them.
    if (regular && ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
        ::unlink(tempName.constData());
        return WriteInPlace(target, content);
    }
    if (!WriteAll(fd.get(), content)) {
        const int code = errno;
        return fail(code);
    }
    // Only the whole content gets the file's mode, so no one else can open the file before.
    // The mode follows the owner, as a change of owner may clear its set-ID bits; a folder
    // whose file system keeps no modes refuses it, which is no failure.
    (void)!::fchmod(fd.get(), exists ? old.st_mode & 07777 : 0666 & ~CreationMask());
    if (::fsync(fd.get()) != 0 || fd.Close() != 0) {
        const int code = errno;
        return fail(code);
    }
    if (::rename(tempName.constData(), target.constData()) != 0) {
        const int code = errno;
        return fail(code);
    }
    // The rename is in place now; a folder that cannot be flushed (some file systems refuse
    // it) does not make the save a failure.
    Descriptor folderFd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() >= 0)
        ::fsync(folderFd.get());
    return {};
}

} // namespace qn520
