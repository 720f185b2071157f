// Files that were edited by hand, cut short, damaged or never were configuration files load
// what they can and give the defaults for the rest, quickly and without fault.
#include "config/ConfigFile.h"

#include "TestFiles.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace qn520;

namespace {

// Sound values: a station, a fault window, a zone lamp and one device.
const QByteArray kGood("[General]\r\nStation=7\r\nFault=5\r\n"
                       "[Zones]\r\nGate=009\r\n"
                       "[Device 5]\r\nIndex=5\r\nDevice ID=55\r\nText=Door\r\n");

QByteArray Garbage(qsizetype size) {
    QRandomGenerator random(520);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(random.bounded(256));
    // Not a UTF-16 mark: the garbage is 8-bit text.
    bytes[0] = 'G';
    return bytes;
}

QByteArray Replaced(QByteArray bytes, const char* from, const QByteArray& to) {
    return bytes.replace(from, to);
}

QByteArray ManySections(int count) {
    QByteArray bytes;
    bytes.reserve(count * 24);
    for (int i = 0; i < count; ++i)
        bytes += "[Other " + QByteArray::number(i) + "]\r\nIndex=301\r\n";
    return bytes;
}

// Zone lamp lines, after the one of the sound file.
QByteArray ManyZones(int count) {
    QByteArray bytes("Gate=009\r\n");
    for (int i = 0; i < count; ++i)
        bytes += "Zone" + QByteArray::number(i) + "=" + QByteArray::number(i % 1000) + "\r\n";
    return bytes;
}

} // namespace

class TestMalformedFiles : public QObject {
    Q_OBJECT
private slots:
    void load_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("station");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("zoneCount");
        QTest::addColumn<int>("slot5Id");    // 0: slot 5 keeps its old values
        QTest::addColumn<QString>("level1"); // "Level 1" as loaded

        const QByteArray longLine(10 * 1024 * 1024, 'x');
        QTest::newRow("sound file") << kGood << 7 << 5 << 1 << 55 << "";
        QTest::newRow("binary garbage") << Garbage(65536) << 1 << 1 << 0 << 0 << "";
        QTest::newRow("garbage before sound lines")
            << Garbage(65536) + "\r\n" + kGood << 7 << 5 << 1 << 55 << "";
        QTest::newRow("10 MB line")
            << Replaced(kGood, "Fault=", "Level 1=" + longLine + "\r\nFault=") << 7 << 5 << 1 << 55
            << QString(IniFile::kMaxValueLength, u'x');
        QTest::newRow("10 MB line without a break")
            << kGood + "[Notes]\r\n" + longLine << 7 << 5 << 1 << 55 << "";
        QTest::newRow("header without ]")
            << Replaced(kGood, "[Device 5]", "[Device 5") << 7 << 5 << 1 << 55 << "";
        QTest::newRow("header without ] at the end of the file")
            << kGood + "[General" << 7 << 5 << 1 << 55 << "";
        QTest::newRow("keys without =")
            << Replaced(kGood, "Station=7", "Station 7\r\nLevel 1") << 1 << 5 << 1 << 55 << "";
        QTest::newRow("NUL in a number")
            << Replaced(kGood, "Station=7", QByteArray("Station=7\0x", 11)) << 1 << 5 << 1 << 55
            << "";
        QTest::newRow("NUL bytes between lines")
            << Replaced(kGood, "[Zones]", QByteArray("\0\0\0\r\n[Zones]", 12)) << 7 << 5 << 1 << 55
            << "";
        QTest::newRow("UTF-16 of odd length")
            << Utf16(QString::fromLatin1(kGood)) + "\x37" << 7 << 5 << 1 << 55 << "";
        QTest::newRow("UTF-16 big-endian of odd length")
            << Utf16(QString::fromLatin1(kGood), true) + "\x37" << 7 << 5 << 1 << 55 << "";
        QTest::newRow("UTF-16 mark only") << QByteArray("\xFF\xFE") << 1 << 1 << 0 << 0 << "";
        QTest::newRow("UTF-16 mark and one byte")
            << QByteArray("\xFE\xFF[") << 1 << 1 << 0 << 0 << "";
        QTest::newRow("8-bit file read as UTF-16") << "\xFF\xFE" + kGood << 1 << 1 << 0 << 0 << "";
        QTest::newRow("CR-only line ends")
            << Replaced(kGood, "\r\n", "\r") << 7 << 5 << 1 << 55 << "";
        QTest::newRow("LF-only line ends")
            << Replaced(kGood, "\r\n", "\n") << 7 << 5 << 1 << 55 << "";
        QTest::newRow("100000 sections") << ManySections(100000) + kGood << 7 << 5 << 1 << 55 << "";
        QTest::newRow("100000 zone keys")
            << Replaced(kGood, "Gate=009\r\n", ManyZones(100000)) << 7 << 5 << 100001 << 55 << "";
        QTest::newRow("empty file") << QByteArray() << 1 << 1 << 0 << 0 << "";
    }
    // Each file loads without fault and without a reading that grows with the square of its
    // sections or keys (that would take many minutes for 100000 of them; the bound is loose
    // enough for a sanitizer build on a loaded machine); what it holds of a
    // configuration is taken, the rest gets its defaults, and the slots it does not name keep
    // their values.
    void load() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, station);
        QFETCH(int, fault);
        QFETCH(int, zoneCount);
        QFETCH(int, slot5Id);
        QFETCH(QString, level1);
        QTemporaryDir dir;
        const QString path = dir.filePath("QN520.ini");
        WriteBytes(path, bytes);

        SiteSettings settings;
        settings.station = 3;
        settings.level1Capcode = "1234567";
        ZoneLampList zones = ZoneLampList::Defaults();
        DeviceTable table;
        table.Initialise();
        table[5].deviceId = 1;
        table[6].deviceId = 66;
        const DeviceTable before = table;

        QElapsedTimer timer;
        timer.start();
        const Result<> result = LoadConfiguration(path, settings, zones, table, TimeNotation());
        const qint64 ms = timer.elapsed();
        qInfo("%lld bytes loaded in %lld ms", qlonglong(bytes.size()), ms);
        QVERIFY(result.ok());
        QVERIFY2(ms < 60000, qPrintable(QString::number(ms)));

        QCOMPARE(settings.station, station);
        QCOMPARE(settings.faultHours, fault);
        QCOMPARE(settings.momentarySeconds, 2);
        QCOMPARE(settings.armHour, 8);
        QCOMPARE(settings.armItem, kItemPM);
        QCOMPARE(settings.level1Capcode, level1);
        QCOMPARE(zones.count(), zoneCount);
        if (zoneCount > 0)
            QCOMPARE(zones.at(0), "Gate=009");
        QCOMPARE(table[5].deviceId, slot5Id == 0 ? 1 : slot5Id);
        if (slot5Id != 0)
            QCOMPARE(FieldValue(table[5].text), "Door");
        for (int n = 0; n < DeviceTable::size(); ++n)
            if (n != 5)
                QVERIFY2(table[n] == before[n], qPrintable(QString::number(n)));
    }
};

QTEST_GUILESS_MAIN(TestMalformedFiles)
#include "test_malformedfiles.moc"
