// Any text read as a time of day under the notations of a few locales gives a valid time or
// nothing, and reads the same under its own written form; every time of day written in a
// notation reads back as that time.
//
// Input: one byte choosing the notation, two bytes giving a time of day (seconds of the day),
// then the text to read (as UTF-8, and as Windows-1252 bytes).
#include "FuzzCheck.h"
#include "config/TimeNotation.h"
#include "model/CodePage.h"

#include <QLocale>

#include <array>
#include <cstddef>
#include <cstdint>

using namespace qn520;

namespace {

const std::array<TimeNotation, 10>& Notations() {
    static const std::array<TimeNotation, 10> notations = [] {
        std::array<TimeNotation, 10> n;
        const char* locales[] = {"en_US", "de_DE", "en_GB", "ko_KR", "zh_CN",
                                 "fi_FI", "es_MX", "ar_EG", "hu_HU"};
        for (std::size_t i = 0; i < std::size(locales); ++i)
            n[i] = TimeNotation::FromLocale(QLocale(QString::fromLatin1(locales[i])));
        // A 12-hour clock with its designator first and a separator that is also the
        // decimal separator.
        n[9].twelveHour = true;
        n[9].designatorFirst = true;
        n[9].hourLeadingZero = false;
        n[9].separator = QStringLiteral(".");
        n[9].amText = QStringLiteral("a.m.");
        n[9].pmText = QStringLiteral("p.m.");
        return n;
    }();
    return notations;
}

void CheckRead(const TimeNotation& notation, const QString& text) {
    const std::optional<QTime> time = notation.Parse(text);
    if (!time)
        return;
    FUZZ_CHECK(time->isValid());
    // Its written form (seconds kept, milliseconds not) reads as the same second.
    const QTime second(time->hour(), time->minute(), time->second());
    FUZZ_CHECK(notation.Parse(notation.Format(*time)) == second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const TimeNotation& notation = Notations()[data[0] % Notations().size()];
    const int seconds = (data[1] << 8 | data[2]) % 86400;
    const QTime time = QTime(0, 0).addSecs(seconds);
    FUZZ_CHECK(notation.Parse(notation.Format(time)) == time);

    const QByteArrayView rest(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    CheckRead(notation, QString::fromUtf8(rest));
    CheckRead(notation, FromAnsi(rest));
    return 0;
}
