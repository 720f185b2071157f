// Reading and replacing a file as every system does it, the same tests on POSIX systems and on
// Windows: the replacement takes the old file's place whole, leaves no temporary file, takes
// paths with the system's own separators, and refuses what cannot be replaced.
#include "config/FileAccess.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace qn520;

namespace {

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

class TestReplaceFile : public QObject {
    Q_OBJECT
private slots:
    // The content is replaced whole or the file is made, under any name the user's system
    // takes, given with its own separators; nothing else is left in the folder.
    void replaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("native");
        QTest::newRow("existing file") << "site.ini" << true << false;
        QTest::newRow("new file") << "site.ini" << false << false;
        QTest::newRow("native separators") << "site.ini" << true << true;
        QTest::newRow("name beyond ASCII") << u"Zone Ä 北.ini"_qs << true << true;
        QTest::newRow("name with blanks, new") << "north wing site.ini" << false << true;
        // The temporary file's name is cut short to fit the longest name a folder holds.
        QTest::newRow("name of 250 characters") << QString(246, u'a') + ".ini" << true << true;
        QTest::newRow("name of 255 characters, new")
            << QString(251, u'b') + ".ini" << false << false;
    }
    void replaces() {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QFETCH(bool, native);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir("sites"));
        const QString path = dir.path() + "/sites/" + name;
        if (exists)
            WriteBytes(path, QByteArray(5000, 'o'));
        const QByteArray content = "[General]\r\nStation=1\r\n" + QByteArray(3000, 'n');
        const QString given = native ? QDir::toNativeSeparators(path) : path;
        const Result<> written = ReplaceFileContent(given, content);
        QVERIFY2(written, qPrintable(written.message()));
        QCOMPARE(Bytes(path), content);
        QCOMPARE(Entries(dir.path() + "/sites"), QStringList{name});
        const Result<QByteArray> read = ReadWholeFile(given);
        QVERIFY2(read, qPrintable(read.message()));
        QCOMPARE(*read, content);
    }

    // What cannot be replaced is refused with the system's reason, and nothing changes.
    void refuses_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::newRow("a folder") << "folder" << EISDIR;
        QTest::newRow("a missing folder") << "missing" << ENOENT;
    }
    void refuses() {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString path = dir.path() + "/site.ini";
        if (kind == "folder")
            QVERIFY(QDir(dir.path()).mkdir("site.ini"));
        if (kind == "missing")
            path = dir.path() + "/no such folder/site.ini";
        const Result<> written = ReplaceFileContent(path, "new");
        QVERIFY(!written);
        QCOMPARE(written.code(), code);
        QVERIFY(!written.message().isEmpty());
        QCOMPARE(Entries(dir.path()), kind == "folder" ? QStringList{"site.ini"} : QStringList{});
        QVERIFY(!ReadWholeFile(path));
    }

    // A file marked read-only keeps its content; the refusal says that the file refused. On
    // Windows the mark is the file's own, whoever the user is.
    void readOnlyFile() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.path() + "/site.ini";
        WriteBytes(path, "old");
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser));
#ifndef Q_OS_WIN
        QFile probe(path);
        if (probe.open(QIODevice::WriteOnly | QIODevice::Append))
            QSKIP("this user may write files marked read-only (the superuser)");
#endif
        const Result<> written = ReplaceFileContent(path, "new");
        QVERIFY(!written);
        QVERIFY2(written.message().startsWith("The file may not be written: "),
                 qPrintable(written.message()));
        QCOMPARE(written.code(), EACCES);
        QCOMPARE(Bytes(path), QByteArray("old"));
        QCOMPARE(Entries(dir.path()), QStringList{"site.ini"});
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

#ifdef Q_OS_WIN
    // The marks a user gave the file (hidden, not indexed) stay with it through a save, as
    // Explorer shows them; a new file has none.
    void keepsMarks() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.path() + "/site.ini";
        WriteBytes(path, "old");
        const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
        const DWORD marks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
        QVERIFY(SetFileAttributesW(native.c_str(), marks));
        const DWORD given = GetFileAttributesW(native.c_str());
        if ((given & marks) != marks)
            QSKIP("this file system keeps no such marks");
        QVERIFY(ReplaceFileContent(path, "new"));
        QCOMPARE(Bytes(path), QByteArray("new"));
        QCOMPARE(GetFileAttributesW(native.c_str()) & marks, marks);
        const QString fresh = dir.path() + "/new.ini";
        QVERIFY(ReplaceFileContent(fresh, "new"));
        QCOMPARE(GetFileAttributesW(QDir::toNativeSeparators(fresh).toStdWString().c_str()) & marks,
                 DWORD(0));
    }
#endif

    // A path longer than the 260 characters of Windows' plain paths, in folders made with
    // Qt's own calls, is written and read.
    void longPath() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString folder = dir.path();
        for (int i = 0; i < 3; ++i)
            folder += u'/' + QString(100, QChar(u'k' + i));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/site.ini";
        QVERIFY(path.size() > 300);
        const Result<> written = ReplaceFileContent(QDir::toNativeSeparators(path), "[General]");
        QVERIFY2(written, qPrintable(written.message()));
        QCOMPARE(Bytes(path), QByteArray("[General]"));
        QCOMPARE(Entries(folder), QStringList{"site.ini"});
        const Result<QByteArray> read = ReadWholeFile(path);
        QVERIFY2(read, qPrintable(read.message()));
        QCOMPARE(*read, QByteArray("[General]"));
    }

    // The temporary files a killed save left behind go with the next save of the same file,
    // their names cut as a save cuts them; files of other names stay.
    void staleTemporaries_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stale");
        QTest::newRow("short name") << "site.ini"
                                    << ".site.ini.qn520-0a1b2c.tmp";
        QTest::newRow("name of 250 characters")
            << QString(246, u'a') + ".ini" << u'.' + QString(237, u'a') + ".qn520-0a1b2c.tmp";
    }
    void staleTemporaries() {
        QFETCH(QString, name);
        QFETCH(QString, stale);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.path() + u'/' + name;
        WriteBytes(path, "old");
        const QStringList kept{".other.ini.qn520-0a1b2c.tmp",
                               QString(stale).replace("0a1b2c", "notHex"), "notes.txt"};
        for (const QString& entry : kept + QStringList{stale})
            WriteBytes(dir.path() + u'/' + entry, "left");
        QVERIFY(ReplaceFileContent(path, "new"));
        QStringList expected = kept + QStringList{name};
        expected.sort();
        QStringList entries = Entries(dir.path());
        entries.sort();
        QCOMPARE(entries, expected);
        QCOMPARE(Bytes(path), QByteArray("new"));
    }
};

QTEST_GUILESS_MAIN(TestReplaceFile)
#include "test_replacefile.moc"
