#include "DesktopHandler.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace qn520 {

DesktopOpener::DesktopOpener(QObject* parent) : QObject(parent) {}

bool DesktopOpener::Open(const QString& path) {
    // The shell's own opening, with the program the user chose for the file's type.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString DesktopOpener::UnavailableText() {
    return QCoreApplication::translate("Help", "Windows has no program to open it; choose one "
                                               "for the file's type in the Settings' Default "
                                               "apps");
}

} // namespace qn520
