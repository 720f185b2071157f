/*
 * Reduces a date format to an order of three parts and one separator, then writes, masks and reads
 * a date field by that layout. FromStrftime and FromQtFormat walk different format syntaxes but
 * feed the same LayoutBuilder, which gives a layout only once day, month and year have all turned
 * up. FromLocale tries the C library first, then Qt, then the default member values. Format drops
 * the century and Parse puts two-digit years in 2000 to 2099, so only dates in that range can
 * survive a round trip.
 */
#include "ShortDate.h"

#include <QLocale>
#include <QStringList>

namespace qn520 {
namespace {

// Collects the order of day, month and year and the first separator between two of them.
class LayoutBuilder {
public:
    void Field(char kind) {
        // A repeated kind takes no second place: "%C%y" yields one year part. The count check
        // keeps the index inside the three entries of order.
        if (count_ < 3 && !Seen(kind))
            layout_.order[std::size_t(count_++)] = kind;
        pendingSeparator_ = true;
    }
    void Literal(QChar c) {
        // The first non-blank character between the first and the third part wins: "%d. %m. %Y"
        // gives a dot. Text before the first part or behind the third is ignored.
        if (pendingSeparator_ && count_ > 0 && count_ < 3 && !separatorSet_ && !c.isSpace()) {
            layout_.separator = c;
            separatorSet_ = true;
        }
    }
    std::optional<ShortDateLayout> Result() const {
        if (count_ != 3)
            return std::nullopt;
        return layout_;
    }

private:
    bool Seen(char kind) const {
        for (int i = 0; i < count_; ++i)
            if (layout_.order[std::size_t(i)] == kind)
                return true;
        return false;
    }
    ShortDateLayout layout_;
    int count_ = 0;
    bool pendingSeparator_ = false;
    bool separatorSet_ = false;
};

} // namespace

std::optional<ShortDateLayout> ShortDateLayout::FromStrftime(const QString& format) {
    LayoutBuilder builder;
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A percent sign at the very end has no conversion behind it and is taken as a literal.
        if (format[i] != u'%' || i + 1 >= format.size()) {
            builder.Literal(format[i]);
            continue;
        }
        QChar conversion = format[++i];
        // Flags and modifiers of the C library: %-d, %_m, %0e, %Ey, %Od, ...
        while ((conversion == u'-' || conversion == u'_' || conversion == u'0' ||
                conversion == u'^' || conversion == u'#' || conversion == u'E' ||
                conversion == u'O') &&
               i + 1 < format.size())
            conversion = format[++i];
        switch (conversion.unicode()) {
        case u'd':
        case u'e':
            builder.Field('d');
            break;
        case u'm':
            builder.Field('m');
            break;
        case u'y':
        case u'Y':
        case u'C':
            builder.Field('y');
            break;
        case u'D': // %m/%d/%y
            // This conversion is a whole date by itself, so the parts collected so far are dropped
            // and the expanded format alone decides.
            return FromStrftime(QStringLiteral("%m/%d/%y"));
        case u'F': // %Y-%m-%d
            return FromStrftime(QStringLiteral("%Y-%m-%d"));
        // Other conversions, such as a weekday name, add no part.
        default:
            break;
        }
    }
    return builder.Result();
}

std::optional<ShortDateLayout> ShortDateLayout::FromQtFormat(const QString& format) {
    LayoutBuilder builder;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A run of one letter is one field: "dd" has run 2 and is a day number, "dddd" has run 4
        // and makes the format unusable.
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        if (c == u'd' && run <= 2)
            builder.Field('d');
        else if (c == u'M' && run <= 2)
            builder.Field('m');
        else if (c == u'y')
            builder.Field('y');
        else if (c == u'd' || c == u'M')
            return std::nullopt; // day or month names
        else if (c == u'\'')
            ; // quoted text is not a separator we can use
        else
            builder.Literal(c);
        // The loop's own increment takes the last step, so a run of 4 moves on by 3 here.
        i += run - 1;
    }
    return builder.Result();
}

ShortDateLayout ShortDateLayout::FromLocale() {
    if (auto layout = FromLocaleName(""))
        return *layout;
    if (auto layout = FromQtFormat(QLocale::system().dateFormat(QLocale::ShortFormat)))
        return *layout;
    // Neither source gave three numeric parts, so the order is month, day, year with a slash.
    return ShortDateLayout{};
}

QString ShortDateLayout::Format(const QDate& date) const {
    QStringList parts;
    for (char kind : order) {
        // The remainder keeps two digits of the year, 2024 giving 24. An invalid QDate reports 0
        // for each part and so shows as zeros.
        const int value = kind == 'd' ? date.day() : kind == 'm' ? date.month() : date.year() % 100;
        parts << QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    }
    return parts.join(separator);
}

QString ShortDateLayout::InputMask() const {
    QStringList parts;
    for (char kind : order)
        parts << (kind == 'y' ? QStringLiteral("99") : QStringLiteral("00"));
    // A separator that means something in a mask is escaped.
    const QString sep = QStringLiteral("AaNnXx90Dd#HhBb><!{}[]\\;").contains(separator)
                            ? QStringLiteral("\\") + separator
                            : QString(separator);
    // What follows the semicolon is the character shown at empty positions; Parse removes the same
    // character, so the two must change together.
    return parts.join(sep) + QStringLiteral(";_");
}

std::optional<QDate> ShortDateLayout::Parse(const QString& text) const {
    const QStringList parts = text.split(separator);
    if (parts.size() != 3)
        return std::nullopt;
    int day = 0, month = 0, year = 0;
    for (int i = 0; i < 3; ++i) {
        QString part = parts[i];
        part.remove(u'_');
        part = part.trimmed();
        // Four digits are accepted for a year although Format writes two, so "12/14/2031" can be
        // read as well.
        const int maxDigits = order[std::size_t(i)] == 'y' ? 4 : 2;
        if (part.isEmpty() || part.size() > maxDigits)
            return std::nullopt;
        int value = 0;
        for (QChar c : part) {
            // isDigit also accepts digits of other scripts, for which subtracting '0' would give a
            // wrong value; the upper bound leaves only ASCII digits.
            if (!c.isDigit() || c.unicode() > 0x7F)
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        switch (order[std::size_t(i)]) {
        case 'd':
            day = value;
            break;
        case 'm':
            month = value;
            break;
        default:
            // The length decides, not the value: "24" becomes 2024, while "0024" stays the year
            // 24.
            year = part.size() <= 2 ? 2000 + value : value;
            break;
        }
    }
    const QDate date(year, month, day);
    // The parts were checked for length only; QDate refuses day 0, month 13 or 31 April here.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace qn520
