#pragma once

#include <QString>

#include <string>

namespace qn520 {

// A path as Windows' wide file functions take it: absolute, cleaned, with backslashes, and
// from the length where the functions stop taking a plain path (MAX_PATH, less the 12
// characters that a folder's creation keeps free) in the \\?\ form (\\?\UNC\ for a share),
// which they take up to 32,767 characters whether or not the system allows long paths. A path
// already in that form, or a device's (\\.\), is taken as it is.
std::wstring WindowsApiPath(const QString& path);

} // namespace qn520
