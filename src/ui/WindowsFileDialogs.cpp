/*
 * Gives the user's documents folder, or the home folder when Qt reports none.
 */
#include "FileDialogs.h"

#include <QDir>
#include <QStandardPaths>

namespace qn520 {

QString StartFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

} // namespace qn520
