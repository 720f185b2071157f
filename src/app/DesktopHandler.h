#pragma once

#include <QString>

#include <optional>

namespace qn520 {

// Whether the desktop has a program for a file's type, asked of xdg-mime: false when it names
// none, nullopt when that cannot be told (no xdg-mime on the PATH, or no answer in time).
// Needed because xdg-open starts detached and reports no missing handler.
std::optional<bool> DesktopHasHandler(const QString& path);

// Opens a local file with the desktop's program for its type; false when there is none or the
// desktop cannot start it.
bool OpenWithDesktop(const QString& path);

} // namespace qn520
