#pragma once

#include <windows.h>

namespace qn520 {

// Whether a path with these attributes and reparse tag leads somewhere else: a symbolic link
// (IO_REPARSE_TAG_SYMLINK) or a junction (IO_REPARSE_TAG_MOUNT_POINT). Every other reparse
// point is a file or folder of its own that a filter driver keeps: OneDrive's files on demand
// (the cloud tags), deduplicated files, files kept on slower storage. The tag is only looked
// at when the attributes carry FILE_ATTRIBUTE_REPARSE_POINT.
bool IsLinkReparsePoint(DWORD attributes, DWORD reparseTag);

} // namespace qn520
