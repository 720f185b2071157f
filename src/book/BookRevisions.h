#pragma once

#include "config/IniFile.h"
#include "model/Configuration.h"

#include <QByteArrayView>

namespace qn520::book {

// A configuration as "Load from File" reads a file into a window that has just started.
Configuration ReadFile(const IniFile& file);

// The same for a file's bytes.
Configuration ReadBytes(QByteArrayView bytes);

} // namespace qn520::book
