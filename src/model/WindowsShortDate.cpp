// The short date format of a Windows locale: the user's own (Region settings) for "", else the
// locale of a name such as "de_DE.UTF-8", looked up as "de-DE".
#include "ShortDate.h"

#include <windows.h>

namespace qn520 {

std::optional<ShortDateLayout> ShortDateLayout::FromLocaleName(const char* name) {
    QString locale = QString::fromLatin1(name);
    locale = locale.left(locale.indexOf(u'.')).left(locale.indexOf(u'@'));
    if (locale == u"C" || locale == u"POSIX")
        return FromStrftime(QStringLiteral("%m/%d/%y"));
    locale.replace(u'_', u'-');
    const std::wstring wide = locale.toStdWString();
    const wchar_t* localeName = locale.isEmpty() ? LOCALE_NAME_USER_DEFAULT : wide.c_str();
    // An unknown name is not an error to Windows (it may fall back to a neutral locale), so the
    // name is checked first.
    if (!locale.isEmpty() && !IsValidLocaleName(localeName))
        return std::nullopt;
    wchar_t picture[LOCALE_NAME_MAX_LENGTH * 4] = {};
    if (GetLocaleInfoEx(localeName, LOCALE_SSHORTDATE, picture, int(std::size(picture))) <= 0)
        return std::nullopt;
    // The picture uses d, dd, M, MM, yy and yyyy as Qt's formats do, and quotes text likewise.
    return FromQtFormat(QString::fromWCharArray(picture));
}

} // namespace qn520
