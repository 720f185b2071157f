/*
 * Makes a path absolute and clean for Windows' wide functions, and prefixes it only when it is
 * long.
 */
#include "WindowsPaths.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace qn520 {

std::wstring WindowsApiPath(const QString& path) {
    if (path.startsWith(QLatin1StringView("\\\\?\\")) ||
        path.startsWith(QLatin1StringView("\\\\.\\")))
        return path.toStdWString();
    QString native = QDir::toNativeSeparators(
        QDir::cleanPath(QFileInfo(QDir::fromNativeSeparators(path)).absoluteFilePath()));
    // MAX_PATH is 260, so this starts at 248 characters. A share \\server\x becomes
    // \\?\UNC\server\x.
    if (native.size() >= MAX_PATH - 12)
        native = native.startsWith(QLatin1StringView("\\\\"))
                     ? QLatin1StringView("\\\\?\\UNC\\") + native.mid(2)
                     : QLatin1StringView("\\\\?\\") + native;
    return native.toStdWString();
}

} // namespace qn520
