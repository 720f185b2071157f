#include "Descriptors.h"

namespace qn520::cli {

// Windows counts no open files against a limit of this kind: handles run out only with the
// system's memory.
void RaiseOpenFileLimit() {}

std::optional<int> FreeDescriptors() {
    return std::nullopt;
}

QString TooManyOpenFilesText() {
    return QStringLiteral("Not opened: too many files are open");
}

} // namespace qn520::cli
