#include "TimeNotation.h"

#include <QList>

#include <array>

namespace qn520 {
namespace {

// One part of a Qt time format.
struct FormatToken {
    enum Kind { Hour, Minute, Second, Designator, Other, Literal } kind = Literal;
    QString text;
};

// Splits a Qt time format into its fields and the literal text between them. Quoted text
// ('...', with '' for a quote) is literal.
QList<FormatToken> Tokenise(const QString& format) {
    QList<FormatToken> tokens;
    auto literal = [&tokens](const QString& text) {
        if (tokens.isEmpty() || tokens.back().kind != FormatToken::Literal)
            tokens.append({FormatToken::Literal, QString()});
        tokens.back().text += text;
    };
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = format[i];
        if (c == u'\'') {
            if (i + 1 < n && format[i + 1] == u'\'') {
                literal(QStringLiteral("'"));
                i += 2;
                continue;
            }
            const qsizetype end = format.indexOf(u'\'', i + 1);
            const qsizetype stop = end < 0 ? n : end;
            literal(format.mid(i + 1, stop - i - 1));
            i = stop + 1;
            continue;
        }
        qsizetype run = 1;
        if (c == u'a' || c == u'A') {
            // AM/PM: "A", "a", "AP", "ap", "Ap", "aP".
            if (i + 1 < n && (format[i + 1] == u'p' || format[i + 1] == u'P'))
                run = 2;
            tokens.append({FormatToken::Designator, format.mid(i, run)});
            i += run;
            continue;
        }
        while (i + run < n && format[i + run] == c)
            ++run;
        const QString text = format.mid(i, run);
        if (c == u'h' || c == u'H')
            tokens.append({FormatToken::Hour, text});
        else if (c == u'm')
            tokens.append({FormatToken::Minute, text});
        else if (c == u's')
            tokens.append({FormatToken::Second, text});
        else if (c == u'z' || c == u't')
            tokens.append({FormatToken::Other, text}); // milliseconds, time zone
        else
            literal(text);
        i += run;
    }
    return tokens;
}

bool IsBlank(QChar c) {
    return c.isSpace();
}

// The designator in the case the format token asks for: "AP" and "A" upper case, "ap" and
// "a" lower case, the mixed forms as the locale spells it.
QString DesignatorCase(const QString& text, const QString& token) {
    if (token == token.toUpper())
        return text.toUpper();
    if (token == token.toLower())
        return text.toLower();
    return text;
}

} // namespace

TimeNotation TimeNotation::FromLocale(const QLocale& locale) {
    TimeNotation notation;
    const QList<FormatToken> tokens = Tokenise(locale.timeFormat(QLocale::LongFormat));

    qsizetype hourAt = -1, designatorAt = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == FormatToken::Hour && hourAt < 0)
            hourAt = i;
        if (tokens[i].kind == FormatToken::Designator && designatorAt < 0)
            designatorAt = i;
    }
    if (hourAt >= 0) {
        const QString& hour = tokens[hourAt].text;
        notation.hourLeadingZero = hour.size() >= 2;
        // "H" counts 0 to 23 even beside a designator; "h" is 1 to 12 only with one.
        notation.twelveHour = hour[0] == u'h' && designatorAt >= 0;
        notation.designatorFirst = designatorAt >= 0 && designatorAt < hourAt;

        // The separator is the text between hour and minutes without its blanks. Formats
        // that put words there (hour and minute units) have no separator of their own;
        // they get ":".
        QString between;
        for (qsizetype i = hourAt + 1; i < tokens.size(); ++i) {
            if (tokens[i].kind == FormatToken::Minute)
                break;
            if (tokens[i].kind == FormatToken::Literal)
                between += tokens[i].text;
        }
        between = between.trimmed();
        bool usable = !between.isEmpty();
        for (QChar c : between)
            usable = usable && !c.isLetterOrNumber();
        if (usable)
            notation.separator = between;
    }
    if (designatorAt >= 0) {
        const QString& token = tokens[designatorAt].text;
        if (!locale.amText().isEmpty())
            notation.amText = DesignatorCase(locale.amText(), token);
        if (!locale.pmText().isEmpty())
            notation.pmText = DesignatorCase(locale.pmText(), token);
    }
    if (!locale.decimalPoint().isEmpty())
        notation.decimalSeparator = locale.decimalPoint();
    return notation;
}

QString TimeNotation::Format(QTime time) const {
    int hour = time.hour();
    QString designator;
    if (twelveHour) {
        designator = hour >= 12 ? pmText : amText;
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    const QString body = QStringLiteral("%1%2%3%4%5")
                             .arg(hour, hourLeadingZero ? 2 : 1, 10, QLatin1Char('0'))
                             .arg(separator)
                             .arg(time.minute(), 2, 10, QLatin1Char('0'))
                             .arg(separator)
                             .arg(time.second(), 2, 10, QLatin1Char('0'));
    if (!twelveHour)
        return body;
    return designatorFirst ? designator + u' ' + body : body + u' ' + designator;
}

namespace {

// Walks a time text from left to right.
class TimeScanner {
public:
    explicit TimeScanner(QStringView text) : text_(text) {}

    void SkipBlanks() {
        while (at_ < text_.size() && IsBlank(text_[at_]))
            ++at_;
    }
    bool AtEnd() const { return at_ == text_.size(); }

    // The longest of the given texts that stands here, compared without regard to case;
    // its index, or -1.
    template <std::size_t N> int Designator(const std::array<QStringView, N>& candidates) {
        int best = -1;
        for (std::size_t i = 0; i < N; ++i) {
            const QStringView c = candidates[i];
            if (c.isEmpty() || !text_.sliced(at_).startsWith(c, Qt::CaseInsensitive))
                continue;
            if (best < 0 || c.size() > candidates[std::size_t(best)].size())
                best = int(i);
        }
        if (best >= 0)
            at_ += candidates[std::size_t(best)].size();
        return best;
    }

    // One of two texts, compared exactly.
    bool Literal(QStringView first, QStringView second) {
        for (QStringView t : {first, second}) {
            if (!t.isEmpty() && text_.sliced(at_).startsWith(t)) {
                at_ += t.size();
                return true;
            }
        }
        return false;
    }

    // ASCII digits; nullopt when there is none. Values grow no further than 100000, which
    // no part of a time reaches.
    std::optional<int> Number() {
        const qsizetype start = at_;
        int value = 0;
        while (at_ < text_.size() && text_[at_] >= u'0' && text_[at_] <= u'9') {
            value = std::min(value * 10 + (text_[at_].unicode() - u'0'), 100000);
            ++at_;
        }
        if (at_ == start)
            return std::nullopt;
        return value;
    }

private:
    QStringView text_;
    qsizetype at_ = 0;
};

} // namespace

std::optional<QTime> TimeNotation::Parse(QStringView text) const {
    // Even indexes are AM, odd ones PM.
    const std::array<QStringView, 4> designators = {amText, pmText, u"AM", u"PM"};
    const QStringView colon = u":";
    const QStringView dot = u".";

    TimeScanner scan(text);
    scan.SkipBlanks();
    int designator = scan.Designator(designators);
    scan.SkipBlanks();
    const auto hour = scan.Number();
    if (!hour)
        return std::nullopt;
    // Minutes, seconds and milliseconds, each behind its separator; each is optional, but
    // only when the ones after it are absent too.
    const QStringView leads[3][2] = {
        {separator, colon}, {separator, colon}, {decimalSeparator, dot}};
    int parts[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        scan.SkipBlanks();
        if (!scan.Literal(leads[k][0], leads[k][1]))
            break;
        scan.SkipBlanks();
        const auto value = scan.Number();
        if (!value)
            return std::nullopt;
        parts[k] = *value;
    }
    scan.SkipBlanks();
    if (designator < 0) {
        designator = scan.Designator(designators);
        scan.SkipBlanks();
    }
    if (!scan.AtEnd())
        return std::nullopt;

    int hour24 = *hour;
    if (designator >= 0) {
        if (hour24 < 1 || hour24 > 12)
            return std::nullopt;
        const bool pm = designator % 2 == 1;
        if (hour24 == 12)
            hour24 = pm ? 12 : 0;
        else if (pm)
            hour24 += 12;
    }
    const auto [minute, second, millisecond] = parts;
    if (hour24 > 23 || minute > 59 || second > 59 || millisecond > 999)
        return std::nullopt;
    return QTime(hour24, minute, second, millisecond);
}

} // namespace qn520
