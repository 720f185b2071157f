#include "Descriptors.h"

namespace qn520::cli {

// Windows counts no open files against a limit of this kind: handles run out only with the
// system's memory.
void RaiseOpenFileLimit() {}

bool DescriptorReserve::Take(int) {
    return true;
}

void DescriptorReserve::Release(int) {}

QString TooManyOpenFilesText() {
    return QStringLiteral("Not opened: too many files are open");
}

} // namespace qn520::cli
