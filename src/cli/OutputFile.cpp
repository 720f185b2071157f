/*
 * Decides whether an output path is a stream to write into or a file to replace, and writes it
 * accordingly. OutputProblem does the checks that need no content, and WriteOutput does the
 * writing. Both ask WrittenAsItStands, so a path exempt from the file checks is also written in
 * place, as long as the path still means the same thing at the time of writing.
 */
#include "OutputFile.h"

#include "Output.h"

#include "config/FileAccess.h"
#include "link/PortAccess.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace qn520::cli {
namespace {

// The descriptor of this process that the path names, when it names one.
std::optional<int> StreamDescriptor(const QString& path) {
    if (path == u"-" || path == u"/dev/stdout")
        return STDOUT_FILENO;
    if (path == u"/dev/stderr")
        return STDERR_FILENO;
    // For /dev/fd/7 the rest parses as 7, and F_GETFD succeeds only if that descriptor is open. A
    // closed or malformed number falls through and the path is treated like any other.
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

// The kind of an existing path, its links followed; nullopt when there is nothing there.
std::optional<mode_t> ExistingKind(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return st.st_mode & S_IFMT;
}

bool WrittenAsItStands(const QString& path) {
    if (StreamDescriptor(path))
        return true;
    // Since links are followed, a link to /dev/null counts as the device. A path with nothing
    // there has no kind and so counts as a file to create.
    const std::optional<mode_t> kind = ExistingKind(path);
    return kind && (*kind == S_IFCHR || *kind == S_IFIFO);
}

Result<> WriteAll(int fd, QByteArrayView content) {
    qsizetype done = 0;
    // One write may take only part: if 4 of 10 bytes go through, the next call starts at offset 4
    // with 6 left. Empty content succeeds without a call.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, std::size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno, so EIO stands in for it and the loop cannot spin
        // without progress.
        if (n <= 0)
            return Failure{SystemErrorText(n < 0 ? errno : EIO), n < 0 ? errno : EIO};
        done += n;
    }
    return {};
}

Result<> WriteInPlace(const QString& path, QByteArrayView content) {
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
    // Some errors show up only on close. They are reported only when the writing succeeded, so
    // that the first failure is the one kept.
    if (::close(fd) != 0 && written)
        return Failure{SystemErrorText(errno), errno};
    return written;
}

} // namespace

QString OutputName(const QString& path) {
    return path == u"-" ? QStringLiteral("standard output") : path;
}

bool OutputIsFile(const QString& path) {
    return !WrittenAsItStands(path);
}

QString OutputProblem(const QString& path, bool force) {
    if (WrittenAsItStands(path))
        return {};
    const QString cannot = QStringLiteral("Unable to write to %1: ").arg(path);
    // A missing path is taken as a regular file and goes on to the folder checks below.
    switch (ExistingKind(path).value_or(S_IFREG)) {
    case S_IFDIR:
        return cannot + QStringLiteral("it is a folder");
    case S_IFBLK:
        return cannot + QStringLiteral("it is a disk device; give a file name");
    case S_IFSOCK:
        return cannot + QStringLiteral("it is a socket; give a file name, or - for standard "
                                       "output");
    default:
        break;
    }
    const QFileInfo file(path);
    if (file.exists() && !force)
        return QStringLiteral("%1 exists; add --force to replace it").arg(path);
    // A bare name such as site.ini resolves against the current directory, so that is the folder
    // checked.
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir())
        return cannot + QStringLiteral("the folder %1 does not exist").arg(folder);
    auto writable = [](const QString& name) {
        return ::access(QFile::encodeName(name).constData(), W_OK) == 0;
    };
    // A file that exists may be written in place where its folder takes no new file.
    if (!writable(folder) && !(file.exists() && writable(path)))
        return cannot + QStringLiteral("%1 may not be written")
                            .arg(file.exists() ? QStringLiteral("neither the file nor its folder")
                                               : QStringLiteral("the folder"));
    return {};
}

Result<> WriteOutput(const QString& path, QByteArrayView content) {
    // A multi-line reason is joined into one line for the message, while the error code passes
    // through unchanged.
    const Result<> written =
        WrittenAsItStands(path) ? WriteInPlace(path, content) : ReplaceFileContent(path, content);
    if (!written)
        return Failure{QStringLiteral("Unable to write to %1: %2")
                           .arg(OutputName(path), OneLine(written.message())),
                       written.code()};
    return {};
}

} // namespace qn520::cli
