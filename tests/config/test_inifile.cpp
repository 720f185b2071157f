/*
 * Checks how IniFile turns bytes into sections, keys and values and back into bytes, entirely in
 * memory. The reading tests pass a file's bytes to FromBytes and query the result with a default
 * that shows when nothing was found. The writing tests apply changes and compare the complete
 * output of ToBytes, so an unintended change to a neighbouring line, comment or line end is caught
 * as well. The remaining tests cover UTF-16, times written in a locale's notation, and bytes that
 * must pass through unchanged.
 */
#include "config/IniFile.h"

#include "TestFiles.h"

#include <QTest>

using namespace qn520;

namespace {

// Given as the default when reading, so a key that is missing can be told from a key with an empty
// value.
const QString kAbsent = QStringLiteral("<absent>");

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void readString_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        QTest::newRow("names ignore case") << QByteArray("[General]\r\nStation=5\r\n") << "gENERAL"
                                           << "STATION"
                                           << "5";
        // Blanks around the section name, key and value go, while those inside stay: "k one" keeps
        // its blank and "v  w" both of its own.
        QTest::newRow("blanks around name and value")
            << QByteArray(" [ S ] \r\n  k one \t=  v  w \t\r\n") << "S"
            << "k one"
            << "v  w";
        QTest::newRow("double quotes") << QByteArray("[S]\r\nk=\" a \"\r\n") << "S"
                                       << "k"
                                       << " a ";
        QTest::newRow("single quotes") << QByteArray("[S]\r\nk='x'\r\n") << "S"
                                       << "k"
                                       << "x";
        QTest::newRow("quotes inside blanks") << QByteArray("[S]\r\nk=  \"q\"  \r\n") << "S"
                                              << "k"
                                              << "q";
        // One quote is taken from each end, so ""x"" still reads as "x" with its inner pair.
        QTest::newRow("one pair only") << QByteArray("[S]\r\nk=\"\"x\"\"\r\n") << "S"
                                       << "k"
                                       << "\"x\"";
        QTest::newRow("unmatched quotes") << QByteArray("[S]\r\nk=\"x'\r\n") << "S"
                                          << "k"
                                          << "\"x'";
        // A single quote character cannot serve as both opening and closing quote, so it stays as
        // the value.
        QTest::newRow("lone quote") << QByteArray("[S]\r\nk=\"\r\n") << "S"
                                    << "k"
                                    << "\"";
        QTest::newRow("empty quotes") << QByteArray("[S]\r\nk=\"\"\r\n") << "S"
                                      << "k"
                                      << "";
        QTest::newRow("empty value") << QByteArray("[S]\r\nk=\r\n") << "S"
                                     << "k"
                                     << "";
        QTest::newRow("equals in value") << QByteArray("[S]\r\nk=a=b\r\n") << "S"
                                         << "k"
                                         << "a=b";
        QTest::newRow("LF ends") << QByteArray("[S]\nk=1\nj=2\n") << "S"
                                 << "j"
                                 << "2";
        QTest::newRow("CR ends") << QByteArray("[S]\rk=1\rj=2") << "S"
                                 << "j"
                                 << "2";
        // CR LF, a lone CR and a lone LF each end one line. LF followed by CR is therefore two
        // ends with an empty line between, and "k=1\r\r\n" is followed by an empty line too.
        QTest::newRow("mixed ends") << QByteArray("[A]\r\nk=1\r\r\n[S]\n\rj=2") << "S"
                                    << "j"
                                    << "2";
        QTest::newRow("no final line end") << QByteArray("[S]\r\nk=last") << "S"
                                           << "k"
                                           << "last";
        // The key is asked for with its semicolon, to show that the line is skipped altogether and
        // not stored under the name ";k".
        QTest::newRow("comment is no key") << QByteArray("[S]\r\n;k=1\r\n") << "S"
                                           << ";k" << kAbsent;
        QTest::newRow("indented comment") << QByteArray("[S]\r\n \t;k=1\r\n") << "S"
                                          << "k" << kAbsent;
        QTest::newRow("line without equals") << QByteArray("[S]\r\nk\r\n") << "S"
                                             << "k" << kAbsent;
        // The name stops at the first closing bracket and is then trimmed, so "[ A ]x]" is section
        // A and the rest of the line is ignored.
        QTest::newRow("header up to first bracket") << QByteArray("[ A ]x]\r\nk=1\r\n") << "A"
                                                    << "k"
                                                    << "1";
        // Without a closing bracket the name runs to the end of the line and is trimmed.
        QTest::newRow("header without bracket") << QByteArray("[A \r\nk=1\r\n") << "A"
                                                << "k"
                                                << "1";
        QTest::newRow("first of duplicate keys") << QByteArray("[S]\r\nk=1\r\nK=2\r\n") << "S"
                                                 << "k"
                                                 << "1";
        // Names ignore case, so [S] and [s] are the same section, but the search ends with the
        // first one and does not go on to find j in the second.
        QTest::newRow("first duplicate section searched")
            << QByteArray("[S]\r\nk=1\r\n[s]\r\nj=3\r\n") << "S"
            << "j" << kAbsent;
        QTest::newRow("key before any section") << QByteArray("k=1\r\n[S]\r\n") << "S"
                                                << "k" << kAbsent;
        QTest::newRow("missing section") << QByteArray("[S]\r\nk=1\r\n") << "T"
                                         << "k" << kAbsent;
        // A missing file is represented by empty bytes, and reading from it gives the default.
        QTest::newRow("missing file") << QByteArray() << "S"
                                      << "k" << kAbsent;
        QTest::newRow("Windows-1252") << QByteArray("[S]\r\nk=caf\xE9 \x80\r\n") << "S"
                                      << "k" << QStringLiteral("caf\u00E9 \u20AC");
        // The mark is not removed, so the first line does not begin with a bracket and is no
        // header. The key then stands before any section and cannot be found.
        QTest::newRow("UTF-8 mark is bytes of the first line")
            << QByteArray("\xEF\xBB\xBF[S]\r\nk=1\r\n") << "S"
            << "k" << kAbsent;
        QTest::newRow("UTF-16LE") << Utf16(QStringLiteral("[S]\r\nk=\u00E9\u03A9\r\n"), false)
                                  << "S"
                                  << "k" << QStringLiteral("\u00E9\u03A9");
        QTest::newRow("UTF-16BE") << Utf16(QStringLiteral("[S]\nk=\u00E9\u03A9"), true) << "S"
                                  << "k" << QStringLiteral("\u00E9\u03A9");
        // The limit applies after the quotes are taken off: cutting first would leave the opening
        // quote and only 2046 letters.
        QTest::newRow("2047 characters")
            << QByteArray("[S]\r\nk=\"" + QByteArray(3000, 'x') + "\"\r\n") << "S"
            << "k" << QString(2047, u'x');
    }
    void readString() {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(IniFile::FromBytes(file).ReadString(section, key, kAbsent), expected);
    }

    void readInteger_data() {
        // The default 77 appears in no row as a stored number, so an expected 77 means that the
        // text was refused or the key was missing.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << QByteArray("k=12") << 12;
        QTest::newRow("signs") << QByteArray("k=-5") << -5;
        QTest::newRow("plus") << QByteArray("k=+5") << 5;
        QTest::newRow("dollar hex") << QByteArray("k=$1F") << 31;
        QTest::newRow("0x hex") << QByteArray("k=0x1f") << 31;
        QTest::newRow("X hex") << QByteArray("k=X1F") << 31;
        // Hexadecimal text may fill all 32 bits and is read as a signed number, so $FFFFFFFF
        // becomes -1. Decimal text has to fit the signed range, which is why 2147483648 below
        // falls back to the default.
        QTest::newRow("all 32 bits") << QByteArray("k=$FFFFFFFF") << -1;
        QTest::newRow("smallest") << QByteArray("k=-2147483648") << INT_MIN;
        QTest::newRow("beyond 32 bits") << QByteArray("k=2147483648") << 77;
        QTest::newRow("padded and quoted") << QByteArray("k= \"9\" ") << 9;
        // The whole value has to be a number; the leading 12 is not used on its own.
        QTest::newRow("trailing letter") << QByteArray("k=12a") << 77;
        QTest::newRow("fraction") << QByteArray("k=1.5") << 77;
        QTest::newRow("empty") << QByteArray("k=") << 77;
        QTest::newRow("absent") << QByteArray("j=1") << 77;
    }
    void readInteger() {
        QFETCH(QByteArray, line);
        QFETCH(int, expected);
        QCOMPARE(IniFile::FromBytes("[S]\r\n" + line + "\r\n").ReadInteger(u"S", u"k", 77),
                 expected);
    }

    void listings_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("entries");

        // Asking for "a" reaches the first section [A]. The comment and the line without an equals
        // sign are left out, k and K are both listed, and z from the later [ a ] is not. Entries
        // look each value up by name, so K shows 1, the value of the first match, and not its own
        // 2.
        const QByteArray dup("k=0\r\n[A]\r\nk=1\r\n;c=3\r\nx\r\nK = 2\r\n[B]\r\n[ a ]\r\nz=9\r\n");
        QTest::newRow("duplicates listed, first read")
            << dup << "a" << QStringList{"A", "B", "a"} << QStringList{"k", "K"}
            << QStringList{"k=1", "K=1"};
        // Listings return names as the file spells them and in file order, and the values in
        // entries are trimmed and freed of quotes as in reading.
        QTest::newRow("spelling and order kept")
            << QByteArray("[Z]\r\n  Key One = \"v\" \r\nb=2\r\na=1\r\n") << "z" << QStringList{"Z"}
            << QStringList{"Key One", "b", "a"} << QStringList{"Key One=v", "b=2", "a=1"};
        QTest::newRow("missing section") << QByteArray("[A]\r\nk=1\r\n") << "Zones"
                                         << QStringList{"A"} << QStringList{} << QStringList{};
        QTest::newRow("empty file")
            << QByteArray() << "A" << QStringList{} << QStringList{} << QStringList{};
    }
    void listings() {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QStringList, sections);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, entries);
        const IniFile ini = IniFile::FromBytes(file);
        QCOMPARE(ini.SectionNames(), sections);
        QCOMPARE(ini.KeyNames(section), keys);
        QCOMPARE(ini.SectionEntries(section), entries);
    }

    // Each change is "w|section|key|value" (write) or "e|section" (erase).
    void changes_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("first write creates the file")
            << QByteArray() << QStringList{"w|S|k|v", "w|S|j|w"}
            << QByteArray("[S]\r\nk=v\r\nj=w\r\n");
        // The changed line is built anew from the file's own spelling of the key, so " Key = 1"
        // becomes "Key=9": the blanks are lost, but "KEY" from the call is not taken over.
        QTest::newRow("replaced where it stands, spelling kept")
            << QByteArray("[S]\r\n Key = 1\r\nz=2\r\n") << QStringList{"w|s|KEY|9"}
            << QByteArray("[S]\r\nKey=9\r\nz=2\r\n");
        // The new key goes ahead of the blank line that closes the section, so the gap before [B]
        // is kept.
        QTest::newRow("new key at the end of its section")
            << QByteArray("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n") << QStringList{"w|a|n|3"}
            << QByteArray("[A]\r\nx=1\r\nn=3\r\n\r\n[B]\r\ny=2\r\n");
        // Comments count as content of the section, unlike blank lines, so the new key follows
        // ";end".
        QTest::newRow("new key after a closing comment")
            << QByteArray("[A]\r\nx=1\r\n;end\r\n[B]\r\n") << QStringList{"w|A|y|2"}
            << QByteArray("[A]\r\nx=1\r\n;end\r\ny=2\r\n[B]\r\n");
        // The last line had no line end and must be given one first, or the new header would be
        // joined to "x=1".
        QTest::newRow("new section at the end, no blank line")
            << QByteArray("[A]\r\nx=1") << QStringList{"w|B|y|2"}
            << QByteArray("[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
        QTest::newRow("LF and CR ends become CR LF")
            << QByteArray("[A]\nx=1\ry=2\n") << QStringList{"w|A|x|3"}
            << QByteArray("[A]\r\nx=3\r\ny=2\r\n");
        // Lines that are not changed keep their exact text, such as the words after the header's
        // bracket and the blank before ";x=0". That commented line is not mistaken for the key x.
        QTest::newRow("comments kept on rewrite")
            << QByteArray("; top\r\n[A] ; head\r\n ;x=0\r\nx=1\r\n") << QStringList{"w|A|x|2"}
            << QByteArray("; top\r\n[A] ; head\r\n ;x=0\r\nx=2\r\n");
        QTest::newRow("write goes to the first duplicate section")
            << QByteArray("[A]\r\n[a]\r\nk=0\r\n") << QStringList{"w|A|k|1"}
            << QByteArray("[A]\r\nk=1\r\n[a]\r\nk=0\r\n");
        // The header, keys, loose text and blank lines go and ";note" remains. With its header
        // gone, the comment now stands at the top of the file.
        QTest::newRow("erase keeps comments only")
            << QByteArray("[A]\r\nx=1\r\n;note\r\ntext\r\n\r\ny=2\r\n[B]\r\nz=3\r\n")
            << QStringList{"e|a"} << QByteArray(";note\r\n[B]\r\nz=3\r\n");
        // Erasing differs from reading and writing, which use the first section of a name: it
        // removes them all, whatever their case or inner blanks.
        QTest::newRow("erase removes every section of the name")
            << QByteArray("[A]\r\nx=1\r\n[B]\r\n[ a ]\r\ny=2\r\n") << QStringList{"e|A"}
            << QByteArray("[B]\r\n");
        QTest::newRow("erase of a missing section")
            << QByteArray("[A]\r\nx=1\r\n") << QStringList{"e|Q"} << QByteArray("[A]\r\nx=1\r\n");
        QTest::newRow("erase in a missing file")
            << QByteArray() << QStringList{"e|Q"} << QByteArray();
        // After the erase no section [A] is left to write into, so the write creates one at the
        // end, behind [B].
        QTest::newRow("erase then write appends")
            << QByteArray("[A]\r\nx=1\r\n[B]\r\ny=2\r\n") << QStringList{"e|A", "w|A|x|5"}
            << QByteArray("[B]\r\ny=2\r\n[A]\r\nx=5\r\n");
        // The euro sign has a place in Windows-1252 and becomes the byte 80; the Greek letter has
        // none and becomes a question mark.
        QTest::newRow("Windows-1252 text, ? for the rest")
            << QByteArray() << QStringList{QStringLiteral("w|S|k|caf\u00E9\u20AC\u03A9")}
            << QByteArray("[S]\r\nk=caf\xE9\x80?\r\n");
        QTest::newRow("UTF-8 mark stays bytes")
            << QByteArray("\xEF\xBB\xBFx=1\r\n") << QStringList{"w|S|k|v"}
            << QByteArray("\xEF\xBB\xBFx=1\r\n[S]\r\nk=v\r\n");
        // Each CR and each LF becomes one blank, so CR LF leaves two. A break written as it is
        // would split the value over several lines.
        QTest::newRow("line breaks in a value")
            << QByteArray() << QStringList{"w|S|k|a\nb\r\nc"} << QByteArray("[S]\r\nk=a b  c\r\n");
    }
    void changes() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, changes);
        QFETCH(QByteArray, after);
        IniFile ini = IniFile::FromBytes(before);
        for (const QString& change : changes) {
            // The fields are split at every bar, so no name or value in the table may contain one.
            const QStringList p = change.split(u'|');
            if (p[0] == u"w")
                ini.WriteString(p[1], p[2], p[3]);
            else
                ini.EraseSection(p[1]);
        }
        QCOMPARE(ini.ToBytes(), after);
    }

    void utf16StaysUtf16_data() {
        QTest::addColumn<bool>("bigEndian");
        QTest::newRow("little-endian") << false;
        QTest::newRow("big-endian") << true;
    }
    void utf16StaysUtf16() {
        QFETCH(bool, bigEndian);
        // The input mixes CR LF, LF and a last line without an end, so the test also covers how
        // line ends are evened out in two-byte text.
        IniFile ini =
            IniFile::FromBytes(Utf16(QStringLiteral("[Extra]\r\nk=\u03A9\r\n[S]\nx=1"), bigEndian));
        QCOMPARE(ini.encoding(),
                 bigEndian ? IniFile::Encoding::Utf16BE : IniFile::Encoding::Utf16LE);
        // The second character does not exist in Windows-1252, so it would come out as a question
        // mark if the file lost its UTF-16 encoding on writing.
        ini.WriteString(u"S", u"x", QStringLiteral("\u20AC\u4E2D"));
        ini.WriteString(u"T", u"y", u"2");
        QCOMPARE(
            ini.ToBytes(),
            Utf16(QStringLiteral("[Extra]\r\nk=\u03A9\r\n[S]\r\nx=\u20AC\u4E2D\r\n[T]\r\ny=2\r\n"),
                  bigEndian));
    }

    void writeTime_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("US") << QByteArray() << "en_US" << QByteArray("[S]\r\nt=8:05:00 PM\r\n");
        QTest::newRow("German") << QByteArray() << "de_DE" << QByteArray("[S]\r\nt=20:05:00\r\n");
        // The Korean marker for the afternoon cannot be written in Windows-1252, so PM takes its
        // place, still in front of the time as the Korean order demands.
        QTest::newRow("Korean in Windows-1252")
            << QByteArray() << "ko_KR" << QByteArray("[S]\r\nt=PM 8:05:00\r\n");
        // The empty UTF-16 text still fixes the encoding of the file, so the Korean marker can be
        // written as it is.
        QTest::newRow("Korean in UTF-16")
            << Utf16(QString(), false) << "ko_KR"
            << Utf16(QStringLiteral("[S]\r\nt=\uC624\uD6C4 8:05:00\r\n"), false);
    }
    void writeTime() {
        QFETCH(QByteArray, before);
        QFETCH(QString, locale);
        QFETCH(QByteArray, after);
        const TimeNotation notation = TimeNotation::FromLocale(QLocale(locale));
        IniFile ini = IniFile::FromBytes(before);
        ini.WriteTime(u"S", u"t", QTime(20, 5), notation);
        QCOMPARE(ini.ToBytes(), after);
        // Reading starts from the expected bytes and not from ini, so it is checked apart from the
        // writing. The default is an invalid time and cannot pass for 20:05.
        QCOMPARE(IniFile::FromBytes(after).ReadTime(u"S", u"t", QTime(), notation), QTime(20, 5));
    }

    // Every byte of a Windows-1252 file, the five the code page leaves undefined too,
    // survives a rewrite.
    void everyByteSurvives() {
        QByteArray value;
        // CR and LF are left out because they would end the line, and the equals sign because it
        // separates key and value. That leaves 252 of the 255 values from 1 to 255 to go through
        // decoding and encoding.
        for (int b = 1; b < 256; ++b)
            if (b != '\r' && b != '\n' && b != '=')
                value.append(char(b));
        const QByteArray file = "[S]\r\nk=" + value + "\r\n";
        IniFile ini = IniFile::FromBytes(file);
        // Writing to a different section changes the file without touching k, so its value has to
        // come back from the decoded text exactly as it was read.
        ini.WriteString(u"T", u"j", u"1");
        QCOMPARE(ini.ToBytes(), file + "[T]\r\nj=1\r\n");
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "test_inifile.moc"
