#include "PortList.h"

#include <QDir>
#include <QFileInfo>

namespace qn520 {

QString ByIdName(const QString& device, const QString& byIdDir) {
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const QDir dir(byIdDir);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name))
        if (QFileInfo(dir.filePath(name)).canonicalFilePath() == target)
            return name;
    return {};
}

} // namespace qn520
