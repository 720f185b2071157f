/*
 * Checks the conversion between single bytes and Unicode text, where FromAnsi decodes and ToAnsi
 * encodes. The first two slots send bytes through FromAnsi and back through ToAnsi, so the two
 * functions must stay inverse for all 256 byte values. The other slots fix single results and the
 * substitute for characters the code page lacks.
 */
#include "model/CodePage.h"

#include <QTest>

using namespace qn520;

class TestCodePage : public QObject {
    Q_OBJECT
private slots:
    // The bytes 0x80 to 0x9F as Windows decodes them; undefined bytes keep their value.
    void highBytes() {
        const char16_t expected[32] = {
            0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
        for (int b = 0x80; b <= 0x9F; ++b) {
            const QByteArray byte(1, char(b));
            const QString text = FromAnsi(byte);
            QCOMPARE(text.size(), 1);
            QCOMPARE(text[0].unicode(), expected[b - 0x80]);
            QCOMPARE(ToAnsi(text), byte);
        }
    }

    void everyByteRoundTrips() {
        QByteArray all;
        // Starts at byte 0, so a zero byte must not end the text early; the size check catches
        // that.
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = FromAnsi(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(ToAnsi(text), all);
    }

    void latin1Range() {
        QCOMPARE(FromAnsi("caf\xE9"), QStringLiteral("caf\u00E9"));
        QCOMPARE(ToAnsi(u"\u00E9\u00FF\u00A0"), QByteArray("\xE9\xFF\xA0"));
        // The literal is split because a hex escape takes in every hex digit after it, so the 5
        // would join \x80.
        QCOMPARE(ToAnsi(u"\u20AC5"), QByteArray("\x80"
                                                "5"));
    }

    void missingCharacterBecomesQuestionMark() {
        QCOMPARE(ToAnsi(u"a\u0101b"), QByteArray("a?b")); // a with macron
        QCOMPARE(ToAnsi(u"\u4E2D"), QByteArray("?"));     // CJK
        QCOMPARE(ToAnsi(QString::fromUcs4(U"x\U0001F600y")),
                 QByteArray("x?y")); // one per code point
    }
};

QTEST_GUILESS_MAIN(TestCodePage)
#include "test_codepage.moc"
