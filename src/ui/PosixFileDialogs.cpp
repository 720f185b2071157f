/*
 * Gives the process's current working directory as the start folder.
 */
#include "FileDialogs.h"

#include <QDir>

namespace qn520 {

QString StartFolder() {
    return QDir::currentPath();
}

} // namespace qn520
