// The paths the Windows file functions are given: absolute, with backslashes, and past the
// length of a plain path in the \\?\ form, which real Windows needs (Wine takes long plain
// paths too, so only this decision can be seen here).
#include "config/WindowsPaths.h"

#include <QDir>
#include <QTest>

using namespace qn520;

class TestWinPaths : public QObject {
    Q_OBJECT
private slots:
    void apiPath_data() {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");
        const QString at247 = "C:\\" + QString(238, u'a') + "\\s.ini"; // 247 characters
        const QString at248 = "C:\\" + QString(239, u'a') + "\\s.ini";
        const QString share = "\\\\server\\share\\" + QString(240, u'b') + "\\s.ini";
        QTest::newRow("short, forward slashes") << "C:/sites/site.ini"
                                                << "C:\\sites\\site.ini";
        QTest::newRow("cleaned") << "C:\\sites\\..\\book\\.\\site.ini"
                                 << "C:\\book\\site.ini";
        QTest::newRow("relative") << "site.ini"
                                  << QDir::toNativeSeparators(QDir::currentPath()) + "\\site.ini";
        QTest::newRow("247 characters stay plain") << at247 << at247;
        QTest::newRow("248 characters in the long form") << at248 << "\\\\?\\" + at248;
        QTest::newRow("long, forward slashes")
            << QDir::fromNativeSeparators(at248) << "\\\\?\\" + at248;
        QTest::newRow("a share, short") << "\\\\server\\share\\site.ini"
                                        << "\\\\server\\share\\site.ini";
        QTest::newRow("a share, long") << share << "\\\\?\\UNC\\" + share.mid(2);
        QTest::newRow("already in the long form") << "\\\\?\\C:\\x\\site.ini"
                                                  << "\\\\?\\C:\\x\\site.ini";
        QTest::newRow("a device") << "\\\\.\\COM5"
                                  << "\\\\.\\COM5";
    }
    void apiPath() {
        QFETCH(QString, given);
        QFETCH(QString, expected);
        QCOMPARE(QString::fromStdWString(WindowsApiPath(given)), expected);
    }
};

QTEST_GUILESS_MAIN(TestWinPaths)
#include "test_winpaths.moc"
