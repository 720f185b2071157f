// The short date format of a C library locale (LC_TIME).
#include "ShortDate.h"

#include <clocale>
#include <langinfo.h>
#include <locale.h>

namespace qn520 {

std::optional<ShortDateLayout> ShortDateLayout::FromLocaleName(const char* name) {
    locale_t loc = newlocale(LC_TIME_MASK, name, locale_t(nullptr));
    if (loc == locale_t(nullptr))
        return std::nullopt;
    const QString format = QString::fromLocal8Bit(nl_langinfo_l(D_FMT, loc));
    freelocale(loc);
    return FromStrftime(format);
}

} // namespace qn520
