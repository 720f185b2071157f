/*
 * Tells whether a command's output may be written and then writes it, each step led by what
 * KindOfOutput says of the path. A caller asks OutputProblem first and WriteOutput last. Nothing
 * is kept between the two calls, and the second does not repeat the refusals of the first, --force
 * among them.
 */
#include "OutputFile.h"

#include "Output.h"
#include "OutputTarget.h"

#include "config/FileAccess.h"

#include <QDir>
#include <QFileInfo>

namespace qn520::cli {

QString OutputName(const QString& path) {
    return path == u"-" ? QStringLiteral("standard output") : path;
}

bool OutputIsFile(const QString& path) {
    return KindOfOutput(path) != OutputKind::Stream;
}

QString OutputProblem(const QString& path, bool force) {
    const QString cannot = QStringLiteral("Unable to write to %1: ").arg(path);
    switch (KindOfOutput(path)) {
    case OutputKind::Stream:
        return {};
    case OutputKind::Folder:
        return cannot + QStringLiteral("it is a folder");
    case OutputKind::Disk:
        return cannot + QStringLiteral("it is a disk device; give a file name");
    case OutputKind::Socket:
        return cannot + QStringLiteral("it is a socket; give a file name, or - for standard "
                                       "output");
    case OutputKind::Missing:
    case OutputKind::File:
        break;
    }
    // Only Missing and File come this far; streams need neither --force nor a folder.
    const QFileInfo file(path);
    if (file.exists() && !force)
        return QStringLiteral("%1 exists; add --force to replace it").arg(path);
    // For a bare name such as "out.csv" this is the current folder, so the checks below need no
    // case of their own for it.
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir())
        return cannot +
               QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(folder));
    if (file.exists() && HeldByAnother(path))
        return cannot + QStringLiteral("another program has it open; close it there and try "
                                       "again");
    // A file that exists may be written in place where its folder takes no new file.
    if (!MayWrite(folder) && !(file.exists() && MayWrite(path)))
        return cannot + QStringLiteral("%1 may not be written")
                            .arg(file.exists() ? QStringLiteral("neither the file nor its folder")
                                               : QStringLiteral("the folder"));
    return {};
}

Result<> WriteOutput(const QString& path, QByteArrayView content) {
    const Result<> written = KindOfOutput(path) == OutputKind::Stream
                                 ? WriteIntoStream(path, content)
                                 : ReplaceFileContent(path, content);
    // The failure is built anew to name the output, but keeps the code, so callers can still tell
    // the causes apart.
    if (!written)
        return Failure{QStringLiteral("Unable to write to %1: %2")
                           .arg(OutputName(path), OneLine(written.message())),
                       written.code()};
    return {};
}

} // namespace qn520::cli
