#include "TelnetBytes.h"
#include "link/Rfc2217Codec.h"

#include <QTest>

using namespace qn520;
using qn520::test::Bytes;
using qn520::test::Sub;

namespace {

using C = Rfc2217Codec;

// What a device server offers on connection: suppress go-ahead both ways, echo, binary both
// ways and the COM port option.
QByteArray ServerOffer() {
    return Bytes({C::kIac,  C::kWill, 3,        C::kIac,  C::kDo,  3,       C::kIac,
                  C::kWill, 1,        C::kIac,  C::kDont, 1,       C::kIac, C::kDo,
                  0,        C::kIac,  C::kWill, 0,        C::kIac, C::kDo,  44});
}

// The server's confirmations of the four line settings and of no flow control.
QByteArray Confirmations(int baud = 2400) {
    return Sub({101, (baud >> 24) & 0xFF, (baud >> 16) & 0xFF, (baud >> 8) & 0xFF, baud & 0xFF}) +
           Sub({102, 8}) + Sub({103, 1}) + Sub({104, 1}) + Sub({105, 1});
}

// A codec that has agreed everything with the server.
C ReadyCodec() {
    C codec;
    codec.Decode(ServerOffer());
    codec.TakeReplies();
    codec.Decode(Confirmations());
    return codec;
}

} // namespace

class TestRfc2217Codec : public QObject {
    Q_OBJECT
private slots:
    void opening() { QCOMPARE(C::Opening(), Bytes({255, 251, 44, 255, 251, 0, 255, 253, 0})); }

    // The line requests follow the server's agreement to the option; the other offers are
    // answered (go-ahead suppressed, no echo) and the codec is ready once the four settings
    // are confirmed, without waiting for anything about modem lines.
    void negotiation() {
        C codec;
        QCOMPARE(codec.Decode(ServerOffer()), QByteArray());
        QCOMPARE(codec.state(), C::State::Negotiating);
        const QByteArray expected = Bytes({255, 253, 3, 255, 251, 3, 255, 254, 1}) +
                                    Sub({1, 0, 0, 9, 96}) + Sub({2, 8}) + Sub({3, 1}) +
                                    Sub({4, 1}) + Sub({5, 1});
        QCOMPARE(codec.TakeReplies(), expected);
        QCOMPARE(codec.TakeReplies(), QByteArray());
        // An offer repeated is not answered again, and the line is not asked for twice.
        codec.Decode(ServerOffer());
        QCOMPARE(codec.TakeReplies(), QByteArray());
        codec.Decode(Sub({107, 0x30}) + Sub({101, 0, 0, 9, 96}) + Sub({102, 8}) + Sub({103, 1}));
        QCOMPARE(codec.state(), C::State::Negotiating);
        codec.Decode(Sub({104, 1}));
        QCOMPARE(codec.state(), C::State::Ready);
    }

    void refusals_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("problem");
        QTest::newRow("option refused")
            << Bytes({255, 254, 44}) << int(C::State::Refused)
            << "the device server does not offer RFC 2217 (COM Port Control)";
        QTest::newRow("other baud rate")
            << ServerOffer() + Confirmations(9600) << int(C::State::Mismatch)
            << "the device server set 9600 baud instead of 2400";
        QTest::newRow("seven data bits")
            << ServerOffer() + Sub({101, 0, 0, 9, 96}) + Sub({102, 7}) << int(C::State::Mismatch)
            << "the device server set 7 data bits instead of 8";
    }
    void refusals() {
        QFETCH(QByteArray, stream);
        QFETCH(int, state);
        QFETCH(QString, problem);
        C codec;
        codec.Decode(stream);
        QCOMPARE(int(codec.state()), state);
        QCOMPARE(codec.problem(), problem);
    }

    void decoding_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("plain") << QByteArray("01x\r") << QByteArray("01x\r");
        QTest::newRow("IAC IAC") << Bytes({'a', 255, 255, 'b'}) << Bytes({'a', 255, 'b'});
        QTest::newRow("two IACs doubled") << Bytes({255, 255, 255, 255}) << Bytes({255, 255});
        QTest::newRow("line state inside a record")
            << QByteArray("0123") + Sub({106, 0x60}) + QByteArray("4567\r")
            << QByteArray("01234567\r");
        QTest::newRow("modem state with an escaped 0xFF")
            << QByteArray("ab") + Sub({107, 255, 255}) + QByteArray("c") << QByteArray("abc");
        QTest::newRow("NOP and go-ahead")
            << Bytes({'a', 255, 241, 'b', 255, 249, 'c'}) << QByteArray("abc");
        QTest::newRow("option command inside data")
            << Bytes({'x', 255, 251, 1, 'y'}) << QByteArray("xy");
        QTest::newRow("over-long subnegotiation passed over")
            << Sub({107}).left(3) + QByteArray(200, 'z') + Bytes({255, 240}) + QByteArray("ok")
            << QByteArray("ok");
        QTest::newRow("subnegotiation cut by a command")
            << Bytes({255, 250, 44, 106, 255, 251, 3}) + QByteArray("ok") << QByteArray("ok");
        QTest::newRow("binary CR NUL kept")
            << ServerOffer() + QByteArray("\r\0a", 3) << QByteArray("\r\0a", 3);
    }
    // The data comes through whole however the stream is cut: in two pieces at every position,
    // and byte by byte.
    void decoding() {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, data);
        C whole;
        QCOMPARE(whole.Decode(stream), data);
        const QByteArray replies = whole.TakeReplies();
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            C codec;
            QByteArray got = codec.Decode(stream.first(cut));
            got += codec.Decode(stream.sliced(cut));
            QVERIFY2(got == data, qPrintable(QStringLiteral("cut at %1").arg(cut)));
            QCOMPARE(codec.TakeReplies(), replies);
        }
        C single;
        QByteArray got;
        for (char b : stream)
            got += single.Decode(QByteArrayView(&b, 1));
        QCOMPARE(got, data);
    }

    // The confirmations are found at every cut too, also in the middle of a record.
    void confirmationsSplit() {
        const QByteArray stream = ServerOffer() + QByteArray("01") + Confirmations() + "x\r";
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            C codec;
            QByteArray got = codec.Decode(stream.first(cut));
            got += codec.Decode(stream.sliced(cut));
            QCOMPARE(got, QByteArray("01x\r"));
            QCOMPARE(codec.state(), C::State::Ready);
        }
    }

    void encoding_data() {
        QTest::addColumn<bool>("binary");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("0xFF doubled")
            << true << Bytes({'a', 255, 'b'}) << Bytes({'a', 255, 255, 'b'});
        QTest::newRow("binary CR as it is") << true << QByteArray("1\r") << QByteArray("1\r");
        QTest::newRow("text CR NUL") << false << QByteArray("1\r") << QByteArray("1\r\0", 3);
    }
    void encoding() {
        QFETCH(bool, binary);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, wire);
        const C codec = binary ? ReadyCodec() : C();
        QCOMPARE(codec.Encode(data), wire);
    }
};

QTEST_GUILESS_MAIN(TestRfc2217Codec)
#include "test_rfc2217codec.moc"
