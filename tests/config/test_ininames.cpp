// Section and key names that hold line breaks are written on one line, and the same names
// find what was written, before and after the file goes through its bytes.
#include "config/IniFile.h"

#include <QTest>

using namespace qn520;

class TestIniNames : public QObject {
    Q_OBJECT
private slots:
    void namesWithLineBreaks_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("written"); // the name as it stands in the file
        QTest::newRow("break before the key") << "Zones"
                                              << "\nLobby"
                                              << "Lobby";
        QTest::newRow("breaks around the key") << "Zones"
                                               << "\r\nLobby\r\n"
                                               << "Lobby";
        QTest::newRow("break inside the key") << "Zones"
                                              << "Front\rDoor"
                                              << "Front Door";
        QTest::newRow("break before the section") << "\nNotes"
                                                  << "Lobby"
                                                  << "Lobby";
    }
    void namesWithLineBreaks() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, written);
        IniFile file;
        file.WriteString(section, key, u"101");
        QCOMPARE(file.ReadString(section, key, "absent"), "101");
        QCOMPARE(file.KeyNames(section), QStringList{written});

        const IniFile reread = IniFile::FromBytes(file.ToBytes());
        QCOMPARE(reread.ReadString(section, key, "absent"), "101");
        QCOMPARE(reread.KeyNames(section), QStringList{written});
        QCOMPARE(reread.SectionNames(), file.SectionNames());
        // Writing again under the same name replaces the value rather than adding a key.
        file.WriteString(section, key, u"102");
        QCOMPARE(file.SectionEntries(section), QStringList{written + "=102"});
    }
};

QTEST_GUILESS_MAIN(TestIniNames)
#include "test_ininames.moc"
