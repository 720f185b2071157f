// A configuration file made from the input, junk included in every field (signs, blanks,
// hexadecimal, exponents, long digit strings, 65535 to 65537, text Windows-1252 cannot hold,
// over-long texts and capcodes, more than eight zone lamps, names given twice), is read as the
// tool reads a file and sent to a controller that stores what it receives; then a load gives
// it back. Either the send is refused before any byte reaches the controller, or the load
// gives back exactly what the tool showed for the file (SendRoundTrip.h). A plain decimal
// number that the file holds is what the tool holds for it.
#include "FuzzCheck.h"
#include "SendRoundTrip.h"
#include "config/ConfigFile.h"
#include "model/CodePage.h"

#include <cstddef>
#include <cstdint>

using namespace qn520;

namespace {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    int Below(int n) { return n <= 1 ? 0 : int(Byte() % unsigned(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    // Up to max characters straight from the input, as code points of the basic plane.
    QString Raw(int max) {
        QString text;
        const int n = Below(max + 1);
        for (int i = 0; i < n; ++i) {
            const char16_t c = char16_t(Byte() | (Chance(20) ? Byte() << 8 : 0));
            // A line break or NUL would end the value: it becomes a letter.
            text += (c == u'\r' || c == u'\n' || c == 0 || (c >= 0xD800 && c < 0xE000))
                        ? QChar(u'x')
                        : QChar(c);
        }
        return text;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A number field's text: mostly a plain decimal the field may hold, else junk. plain is set to
// the value when the text is a plain decimal of the signed 32-bit range.
QString NumberText(Input& in, int junkPercent, std::int64_t usual, std::optional<qint64>& plain) {
    static const QStringList junk = {
        "65535",      "65536",       "65537",
        "66535",      "1000",        "999",
        "-1",         "+5",          " 7",
        "7 ",         "0x10",        "$FF",
        "1e3",        "5.0",         "",
        "abc",        "99999999999", "2147483648",
        "2147483647", "-2147483648", "0000000000000000000001",
        "12a",        "\t3",         "0",
        "255",        "256",         "773",
        "16777215",   "16777216",    QString::fromUtf8("\u0661\u0662")};
    QString text;
    if (!in.Chance(junkPercent))
        text = QString::number(in.Below(int(usual) + 1));
    else if (in.Chance(70))
        text = junk[in.Below(int(junk.size()))];
    else
        text = in.Raw(12);
    plain.reset();
    bool digits = !text.isEmpty() && text.size() <= 10;
    for (QChar c : text)
        digits = digits && c >= u'0' && c <= u'9';
    if (digits && text.toLongLong() <= 2147483647)
        plain = text.toLongLong();
    return text;
}

QString Text(Input& in, int junkPercent, int usualLength, bool digitsOnly) {
    static const QStringList junk = {QString::fromUtf8("Caf\u00e9"),
                                     QString::fromUtf8("\U0001F600 smile"),
                                     QString::fromUtf8("\u5927\u5385"),
                                     QString::fromUtf8("\u20ac and \u0153"),
                                     QString(26, u'T'),
                                     QString(25, u'T'),
                                     "12345678",
                                     "1234567",
                                     "12a",
                                     "+123",
                                     "0x10",
                                     "-1",
                                     " 12",
                                     "",
                                     "0000000",
                                     "007",
                                     "a;b",
                                     "\"quoted\""};
    if (in.Chance(junkPercent))
        return in.Chance(70) ? junk[in.Below(int(junk.size()))] : in.Raw(30);
    QString text;
    const int n = in.Below(usualLength + 1);
    for (int i = 0; i < n; ++i)
        text += digitsOnly ? QChar(u'0' + in.Below(10)) : QChar(u'A' + in.Below(26));
    return text;
}

// A number the file holds for a slot: its value when it is a plain decimal.
struct Written {
    int slot;
    QString key;
    std::optional<qint64> value;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const int junk = in.Below(40); // percent of the fields that get junk
    const bool utf16 = in.Chance(30);

    QString ini = "[General]\r\n";
    std::optional<qint64> plain;
    ini += "Station=" + NumberText(in, junk, 15, plain) + "\r\n";
    ini += "Fault=" + NumberText(in, junk, 18, plain) + "\r\n";
    ini += "Momentary=" + NumberText(in, junk, 99, plain) + "\r\n";
    ini += "Level 1=" + Text(in, junk, 7, true) + "\r\n";
    ini += "Level 2=" + Text(in, junk, 7, true) + "\r\n";

    ini += "[Zones]\r\n";
    const int lamps = in.Chance(80) ? in.Below(9) : 9 + in.Below(4);
    QStringList names;
    for (int i = 0; i < lamps; ++i) {
        QString name = in.Chance(10) && !names.isEmpty() ? names[in.Below(int(names.size()))]
                                                         : Text(in, junk, 12, false);
        if (name.isEmpty() || name.contains(u'=') || !ZoneLampList::NameFitsFile(name))
            name = QStringLiteral("Z%1").arg(i);
        names << name;
        ini += name + "=" +
               (in.Chance(junk) ? Text(in, 100, 3, true) : QString::number(in.Below(1000)))
                   .rightJustified(in.Chance(50) ? 3 : 0, u'0') +
               "\r\n";
    }

    QList<Written> written;
    const int devices = in.Below(5);
    for (int d = 0; d < devices; ++d) {
        const int slot = in.Chance(90) ? 1 + in.Below(300) : in.Below(301);
        // Sections of one name would be one section; each has its own, and the last one that
        // names a slot decides, as a file read goes in file order.
        ini += QStringLiteral("[Device %1 of %2]\r\nIndex=%1\r\n").arg(slot).arg(d);
        const struct {
            const char* key;
            std::int64_t usual;
        } numbers[] = {{"Device ID", 16777215},
                       {"Device Output", 127},
                       {"Device Type", 127},
                       {"Dome ID", 255},
                       {"Zone Data", 255}};
        for (const auto& n : numbers) {
            const QString text = NumberText(in, junk, n.usual, plain);
            ini += QString::fromLatin1(n.key) + "=" + text + "\r\n";
            written.append({slot, QString::fromLatin1(n.key), plain});
        }
        ini += "Capcode=" + Text(in, junk, 7, true) + "\r\n";
        ini += "Text=" + Text(in, junk, 25, false) + "\r\n";
    }

    QByteArray bytes;
    if (utf16) {
        bytes = QByteArray("\xFF\xFE", 2);
        for (QChar c : ini) {
            bytes += char(c.unicode() & 0xFF);
            bytes += char(c.unicode() >> 8);
        }
    } else {
        bytes = ToAnsi(ini);
    }

    Configuration shown = Configuration::Blank();
    ReadConfiguration(IniFile::FromBytes(bytes), shown.settings, shown.zones, shown.devices,
                      TimeNotation{});

    // A plain decimal of the file is the number the tool holds, whole: 65536 is not 0. (The last
    // section of a slot decides; a slot named twice is checked by its last one only.)
    for (qsizetype i = 0; i < written.size(); ++i) {
        const Written& w = written[i];
        bool later = false;
        for (qsizetype j = i + 1; j < written.size(); ++j)
            later = later || (written[j].slot == w.slot && written[j].key == w.key);
        if (later || !w.value)
            continue;
        const DeviceSlot& s = shown.devices[w.slot];
        const qint64 held = w.key == "Device ID"       ? s.deviceId
                            : w.key == "Device Output" ? s.outputFlags
                            : w.key == "Device Type"   ? s.deviceFlags
                            : w.key == "Dome ID"       ? s.domeId
                                                       : s.zoneMask;
        if (held != *w.value)
            std::fprintf(stderr, "slot %d %s: the file holds %lld, the tool %lld, in\n%s\n", w.slot,
                         qPrintable(w.key), *w.value, held, qPrintable(ini));
        FUZZ_CHECK(held == *w.value);
    }

    const QDateTime now(QDate(2026, 3, 14), QTime(15, 9, 26));
    const roundtrip::RoundTrip r = roundtrip::SendThenLoad(shown, now);
    if (r.refused) {
        // Refused before anything reached the controller: the port was not even opened.
        FUZZ_CHECK(r.portOpened == 0);
        FUZZ_CHECK(r.written.isEmpty());
        FUZZ_CHECK(!r.message.isEmpty());
        return 0;
    }
    FUZZ_CHECK(r.sendCompleted);
    FUZZ_CHECK(r.loadCompleted);
    const QStringList differences = roundtrip::ShownDifferences(shown, r.loaded);
    if (!differences.isEmpty())
        std::fprintf(stderr, "sent, and came back otherwise: %s, for\n%s\n",
                     qPrintable(differences.join("; ")), qPrintable(ini));
    FUZZ_CHECK(differences.isEmpty());
    // The comparison of diff, verify and compare finds nothing either.
    const QList<Difference> compared = CompareConfigurations(AsSentToController(shown), r.loaded);
    if (!compared.isEmpty())
        std::fprintf(stderr, "compare: %s\n", qPrintable(DifferenceLine(compared.first())));
    FUZZ_CHECK(compared.isEmpty());
    return 0;
}
