/*
 * Asks xdg-mime which program is registered for a file's type before handing the file to the
 * desktop.
 */
#include "DesktopHandler.h"

#include <QDesktopServices>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace qn520 {

// nullopt means the question could not be answered: xdg-mime is missing, crashed or took over 3
// seconds.
std::optional<bool> DesktopHasHandler(const QString& path) {
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return std::nullopt;
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    QProcess query;
    query.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), type});
    if (!query.waitForFinished(3000) || query.exitStatus() != QProcess::NormalExit) {
        query.kill();
        return std::nullopt;
    }
    return !QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed().isEmpty();
}

bool OpenWithDesktop(const QString& path) {
    // Only a definite no stops here; nullopt does not equal false, so an unknown answer still
    // tries.
    if (DesktopHasHandler(path) == false)
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace qn520
