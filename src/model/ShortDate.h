#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <optional>

namespace qn520 {

// The current date field: three two-character parts (day, month, last two digits of the
// year) in the order of the user's short date format, joined by its date separator.
//
// The order and separator come from a numeric source: the C library's date format of the
// LC_TIME locale ("%m/%d/%y" under C, "%d.%m.%Y" under de_DE). Qt's own short format is not
// numeric under the C locale, so it is only a fallback for a locale the C library lacks.
struct ShortDateLayout {
    std::array<char, 3> order{'m', 'd', 'y'}; // 'd' day, 'm' month, 'y' year
    QChar separator = u'/';

    // The layout of the current LC_TIME locale (LC_ALL, LC_TIME, LANG).
    static ShortDateLayout FromLocale();
    // The layout of a named C library locale, such as "de_DE.UTF-8"; nullopt when the
    // locale is not installed.
    static std::optional<ShortDateLayout> FromLocaleName(const char* name);
    // The layout of a strftime date format such as "%d.%m.%Y" or "%D".
    static std::optional<ShortDateLayout> FromStrftime(const QString& format);
    // The layout of a Qt date format such as "dd.MM.yy"; nullopt when it is not numeric.
    static std::optional<ShortDateLayout> FromQtFormat(const QString& format);

    // Eight characters, each part zero-padded to two digits: 12/14/24.
    QString Format(const QDate& date) const;
    // The line edit mask of the field: digits required for day and month, year as typed.
    QString InputMask() const;
    // Reads a field text back in this layout. Blanks and mask fill characters around a part
    // are ignored; a year of one or two digits lies in 2000 to 2099.
    std::optional<QDate> Parse(const QString& text) const;

    bool operator==(const ShortDateLayout&) const = default;
};

} // namespace qn520
