// Configuration files that once reached the controller as other values: each is now either
// refused before any byte goes out, naming the value and what to change, or sent so exactly
// that a load gives back what the tool showed for the file. The send and the load run
// in-process against a controller that stores every byte it receives (fuzz/SendRoundTrip.h,
// which the send property fuzz target shares).
#include "SendRoundTrip.h"
#include "config/ConfigFile.h"
#include "link/UnsendableValues.h"
#include "model/CodePage.h"

#include <QTest>

using namespace qn520;

namespace {

const QDateTime kNow(QDate(2026, 3, 14), QTime(15, 9, 26));

// A small file: station 3, the zone lamps given (three by default), devices 5 and 9. The
// lines of general are added to the General section; those of device5 ("Key=value") take the
// place of the key's line in device 5's section.
QByteArray File(const QString& general, const QString& zones, const QString& device5,
                bool utf16 = false) {
    QStringList five{"Index=5",   "Device ID=258", "Device Output=3", "Device Type=10",
                     "Dome ID=5", "Zone Data=5",   "Capcode=1234567", "Text=Front Door"};
    for (const QString& line : device5.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QString key = line.left(line.indexOf(u'=') + 1);
        for (QString& existing : five)
            if (existing.startsWith(key))
                existing = line;
    }
    const QString text =
        "[General]\r\nStation=3\r\nFault=4\r\nMomentary=10\r\n" + general + "[Zones]\r\n" +
        (zones.isEmpty() ? "Hall=010\r\nLobby=011\r\nExits=012\r\n" : zones) + "[Device 5]\r\n" +
        five.join(QStringLiteral("\r\n")) +
        "\r\n[Device 9]\r\nIndex=9\r\nDevice ID=16777215\r\nDevice Output=127\r\nDevice "
        "Type=66\r\nDome ID=255\r\nZone Data=255\r\nText=Pendant\r\n";
    if (!utf16)
        return ToAnsi(text);
    QByteArray bytes("\xFF\xFE", 2);
    for (QChar c : text)
        bytes += char(c.unicode() & 0xFF), bytes += char(c.unicode() >> 8);
    return bytes;
}

Configuration Read(const QByteArray& bytes) {
    Configuration c = Configuration::Blank();
    ReadConfiguration(IniFile::FromBytes(bytes), c.settings, c.zones, c.devices, TimeNotation{});
    return c;
}

// "Lamp 1=001" to "Lamp n=00n".
QString ZoneLines(int n) {
    QString zones;
    for (int i = 1; i <= n; ++i)
        zones += QStringLiteral("Lamp %1=%2\r\n").arg(i).arg(i, 3, 10, QLatin1Char('0'));
    return zones;
}

} // namespace

class TestSendRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void exactOrRefused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("refusal"); // empty: sent, and a load gives it back
        QTest::addColumn<int>("offset");      // into the general block; -1: not looked at
        QTest::addColumn<QByteArray>("wire"); // the bytes there

        const QString none;
        auto sent = [](const char* name, const QByteArray& file, int offset = -1,
                       const QByteArray& wire = {}) {
            QTest::newRow(name) << file << QString() << offset << wire;
        };
        auto refused = [](const char* name, const QByteArray& file, const QString& refusal) {
            QTest::newRow(name) << file << refusal << -1 << QByteArray();
        };
        sent("plain file", File(none, none, none));

        // Numbers of a device past what its three digits hold: never wrapped to 000, 001.
        refused("Device Output 65536", File(none, none, "Device Output=65536\r\n"),
                "Device 5: its outputs are 65536 (Device Output)");
        refused("Device Output 65537", File(none, none, "Device Output=65537\r\n"),
                "Device 5: its outputs are 65537 (Device Output)");
        refused("Device Type 65536", File(none, none, "Device Type=65536\r\n"),
                "Device 5: its type and options are 65536 (Device Type)");
        refused("Dome ID 66535", File(none, none, "Dome ID=66535\r\n"),
                "Device 5: the Dome Light ID is 66535");
        refused("Zone Data 65536", File(none, none, "Zone Data=65536\r\n"),
                "Device 5: its zone lamps are 65536 (Zone Data)");
        refused("Device Output 65535", File(none, none, "Device Output=65535\r\n"),
                "Device 5: its outputs are 65535");
        sent("Dome ID 999", File(none, none, "Dome ID=999\r\n"));

        // The capcodes of the General page: their plain digits, or refused.
        refused("capcode 12a", File("Level 1=12a\r\n", none, none),
                "General page: the Level 1 pager escalation capcode is \"12a\"");
        refused("capcode +123", File("Level 1=+123\r\n", none, none),
                "General page: the Level 1 pager escalation capcode is \"+123\"");
        refused("capcode 0x10", File("Level 2=0x10\r\n", none, none),
                "General page: the Level 2 pager escalation capcode is \"0x10\"");
        refused("capcode of 8 digits", File("Level 1=12345678\r\n", none, none),
                "General page: the Level 1 pager escalation capcode is 12345678; it is sent as 7 "
                "digits");
        sent("capcode 123", File("Level 1=123\r\n", none, none),
             SendBlockLayout::kLevel1Capcode.offset, "0000123");
        sent("capcode with leading zeros", File("Level 1=0012345\r\n", none, none),
             SendBlockLayout::kLevel1Capcode.offset, "0012345");
        sent("empty capcode", File("Level 2=\r\n", none, none),
             SendBlockLayout::kLevel2Capcode.offset, "0000000");

        // Zone lamps.
        refused("zone lamp ID abc", File(none, "Hall=abc\r\n", none),
                "Zone lamp 1 (Hall): the ID abc is sent as 3 digits");
        refused("zone lamp ID -5", File(none, "Hall=-5\r\n", none),
                "Zone lamp 1 (Hall): the ID -5 is sent as 3 digits");
        sent("zone lamp ID 7", File(none, "Hall=7\r\n", "Zone Data=1\r\n"),
             SendBlockLayout::kZoneIds.offset, "007000000");
        refused("zone lamp name in Chinese",
                File(none, QString::fromUtf8("\u5927\u5385=001\r\n"), "Zone Data=1\r\n", true),
                QString::fromUtf8("Zone lamp 1 (\u5927\u5385): the name holds \u5927, \u5385, "
                                  "which a controller cannot hold"));
        refused("zone lamp name with an emoji",
                File(none, QString::fromUtf8("Hall \U0001F600=001\r\n"), "Zone Data=1\r\n", true),
                QString::fromUtf8("the name holds \U0001F600, which a controller cannot hold"));
        sent("zone lamp name in Windows-1252",
             File(none, QString::fromUtf8("Caf\u00e9 \u20ac=001\r\n"), "Zone Data=1\r\n", true),
             SendBlockLayout::kZoneNames.offset, QByteArray("Caf\xE9 \x80").leftJustified(16, ' '));
        refused("zone lamp name of 17", File(none, "NNNNNNNNNNNNNNNNN=001\r\n", "Zone Data=1\r\n"),
                "Zone lamp 1 (NNNNNNNNNNNNNNNNN): the name has 17 characters");
        refused("zone lamp name after a control character",
                File(none, "\x01Hall=001\r\n", "Zone Data=1\r\n"),
                "Zone lamp 1 (\x01Hall): a controller gives the name back as \"Hall\"");
        sent("zone lamps of one name", File(none, "Hall=010\r\nHall=011\r\nHALL=012\r\n", none));

        // More than eight zone lamps: a device on lamps 9 and 10 is refused, not sent as 773.
        refused("device on zone lamps 9 and 10", File(none, ZoneLines(10), "Zone Data=773\r\n"),
                "Device 5: its zone lamps are 773 (Zone Data), but a controller holds eight zone "
                "lamps, so clear zone lamps 9 and 10");
        sent("ten zone lamps, devices on the first eight",
             File(none, ZoneLines(10), "Zone Data=255\r\n"));

        // Texts the tool holds whole: what the file read kept goes out and comes back as it is.
        sent("text of 25", File(none, none, "Text=" + QString(25, u'T') + "\r\n"));
        sent("device capcode of letters", File(none, none, "Capcode=12a\r\n"));
    }
    void exactOrRefused() {
        QFETCH(QByteArray, file);
        QFETCH(QString, refusal);
        QFETCH(int, offset);
        QFETCH(QByteArray, wire);
        const Configuration shown = Read(file);
        const roundtrip::RoundTrip r = roundtrip::SendThenLoad(shown, kNow);
        if (!refusal.isEmpty()) {
            QVERIFY2(r.refused, qPrintable(r.message));
            QCOMPARE(r.portOpened, 0);
            QCOMPARE(r.written, QByteArray());
            QVERIFY2(r.message.contains(refusal), qPrintable(r.message));
            // The front ends check with the same encoders before they open any port.
            QCOMPARE(r.message, RefusedSendText(UnsendableValues(shown)));
            return;
        }
        QVERIFY2(!r.refused, qPrintable(r.message));
        QVERIFY(r.sendCompleted);
        QVERIFY(r.loadCompleted);
        QCOMPARE(roundtrip::ShownDifferences(shown, r.loaded), QStringList());
        QCOMPARE(CompareConfigurations(AsSentToController(shown), r.loaded), QList<Difference>());
        if (offset >= 0)
            QCOMPARE(r.written.mid(1 + kSendCommand.size() + offset, wire.size()), wire);
    }

    // The window and qn520-cli say the same of the zone lamps that a send leaves out.
    void zoneLampsPastEightAreNamed() {
        const Configuration shown = Read(File(QString(), ZoneLines(10), QString()));
        QCOMPARE(ZoneLampsNotSentText(shown.zones),
                 QString("zone lamps 9 to 10 are not sent (a controller holds eight)"));
        const roundtrip::RoundTrip r = roundtrip::SendThenLoad(shown, kNow);
        QVERIFY(r.sendCompleted);
        QCOMPARE(r.loaded.zones.count(), kZoneLampCount);
        QCOMPARE(r.loaded.zones.at(7), QString("Lamp 8=008"));
    }
};

QTEST_GUILESS_MAIN(TestSendRoundTrip)
#include "test_send_roundtrip.moc"
