/*
 * Decides from attributes and tag whether a path is a link, looking at attributes first.
 */
#include "WindowsReparsePoint.h"

namespace qn520 {

bool IsLinkReparsePoint(DWORD attributes, DWORD reparseTag) {
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    return reparseTag == IO_REPARSE_TAG_SYMLINK || reparseTag == IO_REPARSE_TAG_MOUNT_POINT;
}

} // namespace qn520
