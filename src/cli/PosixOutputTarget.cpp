#include "OutputTarget.h"

#include "Output.h"

#include "link/PortAccess.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace qn520::cli {
namespace {

// The descriptor of this process that the path names, when it names one: "-", /dev/stdout,
// /dev/stderr, /dev/fd/N and /proc/self/fd/N are the descriptors the shell gave the program.
std::optional<int> StreamDescriptor(const QString& path) {
    if (path == u"-" || path == u"/dev/stdout")
        return STDOUT_FILENO;
    if (path == u"/dev/stderr")
        return STDERR_FILENO;
    for (const QString& prefix : {QStringLiteral("/dev/fd/"), QStringLiteral("/proc/self/fd/")}) {
        if (!path.startsWith(prefix))
            continue;
        bool isNumber = false;
        const int fd = path.mid(prefix.size()).toInt(&isNumber);
        if (isNumber && fd >= 0 && ::fcntl(fd, F_GETFD) != -1)
            return fd;
    }
    return std::nullopt;
}

Result<> WriteAll(int fd, QByteArrayView content) {
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, std::size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Failure{SystemErrorText(n < 0 ? errno : EIO), n < 0 ? errno : EIO};
        done += n;
    }
    return {};
}

} // namespace

OutputKind KindOfOutput(const QString& path) {
    if (StreamDescriptor(path))
        return OutputKind::Stream;
    // Links followed.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return OutputKind::Missing;
    switch (st.st_mode & S_IFMT) {
    case S_IFCHR:
    case S_IFIFO:
        return OutputKind::Stream;
    case S_IFDIR:
        return OutputKind::Folder;
    case S_IFBLK:
        return OutputKind::Disk;
    case S_IFSOCK:
        return OutputKind::Socket;
    default:
        return OutputKind::File;
    }
}

bool MayWrite(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

bool HeldByAnother(const QString&) {
    return false;
}

Result<> WriteIntoStream(const QString& path, QByteArrayView content) {
    if (const std::optional<int> fd = StreamDescriptor(path)) {
        // Standard output goes through the stream the data lines use, so nothing overtakes.
        if (*fd == STDOUT_FILENO)
            return PrintBytes(content);
        return WriteAll(*fd, content);
    }
    // No O_TRUNC and no O_CREAT: a device or a pipe is written as it is.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Failure{SystemErrorText(errno), errno};
    const Result<> written = WriteAll(fd, content);
    if (::close(fd) != 0 && written)
        return Failure{SystemErrorText(errno), errno};
    return written;
}

} // namespace qn520::cli
