#include "config/FileAccess.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qn520;

namespace {

mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Everything in a folder, hidden files too: a left-over temporary file shows here.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

const QByteArray kOld("[Old]\r\nkept=1\r\n");
const QByteArray kNew("[New]\r\nvalue=2\r\n");

} // namespace

class TestFileAccess : public QObject {
    Q_OBJECT
private slots:
    void newFileGetsUsualMode() {
        QTemporaryDir dir;
        const QString path = dir.filePath("QN520.ini");
        QVERIFY(ReplaceFileContent(path, kNew).ok());
        QCOMPARE(Bytes(path), kNew);
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(ModeOf(path), mode_t(0666 & ~mask));
        QCOMPARE(Entries(dir.path()), QStringList{"QN520.ini"});
    }

    void replaceKeepsMode() {
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        WriteBytes(path, kOld);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);
        QVERIFY(ReplaceFileContent(path, kNew).ok());
        QCOMPARE(Bytes(path), kNew);
        QCOMPARE(ModeOf(path), mode_t(0640));
        QCOMPARE(Entries(dir.path()), QStringList{"site.ini"});
    }

    void linkIsFollowed() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("real"));
        const QString target = dir.filePath("real/site.ini");
        const QString link = dir.filePath("link.ini");
        WriteBytes(target, kOld);
        QVERIFY(QFile::link(target, link));
        QVERIFY(ReplaceFileContent(link, kNew).ok());
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(Bytes(target), kNew);
        QCOMPARE(Entries(dir.filePath("real")), QStringList{"site.ini"});
    }

    // Failures that hold for any user, root included.
    void refused_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("code");
        QTest::newRow("parent is a file") << "plain.txt/QN520.ini" << int(ENOTDIR);
        QTest::newRow("missing folder") << "missing/QN520.ini" << int(ENOENT);
        QTest::newRow("target is a folder") << "folder" << int(EISDIR);
    }
    void refused() {
        QFETCH(QString, relative);
        QFETCH(int, code);
        QTemporaryDir dir;
        WriteBytes(dir.filePath("plain.txt"), kOld);
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        const QStringList before = Entries(dir.path());

        const Result<> result = ReplaceFileContent(dir.filePath(relative), kNew);
        QVERIFY(!result.ok());
        QCOMPARE(result.code(), code);
        QCOMPARE(result.message(), qt_error_string(code));
        QCOMPARE(Entries(dir.path()), before);
        QCOMPARE(Bytes(dir.filePath("plain.txt")), kOld);
        QVERIFY(Entries(dir.filePath("folder")).isEmpty());
    }

    // Root may write anything, so these hold only for other users.
    void readOnly_data() {
        QTest::addColumn<bool>("folderReadOnly");
        QTest::newRow("read-only file") << false;
        QTest::newRow("read-only folder") << true;
    }
    void readOnly() {
        QFETCH(bool, folderReadOnly);
        if (::geteuid() == 0)
            QSKIP("root writes read-only files and folders");
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        WriteBytes(path, kOld);
        const QByteArray locked = QFile::encodeName(folderReadOnly ? dir.path() : path);
        QVERIFY(::chmod(locked.constData(), folderReadOnly ? 0555 : 0444) == 0);
        const Result<> result = ReplaceFileContent(path, kNew);
        ::chmod(locked.constData(), 0755);
        QVERIFY(!result.ok());
        QCOMPARE(result.code(), EACCES);
        QCOMPARE(Bytes(path), kOld);
        QCOMPARE(Entries(dir.path()), QStringList{"site.ini"});
    }

    // A write refused part-way (here by a file size limit, which binds root too) leaves the
    // old file whole and no temporary file behind.
    void failedWriteLeavesOldFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        WriteBytes(path, kOld);

        struct rlimit saved {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 4096;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        const Result<> result = ReplaceFileContent(path, QByteArray(100000, 'x'));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!result.ok());
        QCOMPARE(result.code(), EFBIG);
        QCOMPARE(Bytes(path), kOld);
        QCOMPARE(Entries(dir.path()), QStringList{"site.ini"});
    }

    void readWholeFile_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("file") << "plain.txt" << 0 << kOld;
        QTest::newRow("empty file") << "empty.txt" << 0 << QByteArray("");
        QTest::newRow("missing") << "nothing.ini" << int(ENOENT) << QByteArray();
        QTest::newRow("folder") << "folder" << int(EISDIR) << QByteArray();
        QTest::newRow("pipe does not block") << "pipe" << int(EINVAL) << QByteArray();
        QTest::newRow("not allowed") << "locked.txt" << int(EACCES) << QByteArray();
    }
    void readWholeFile() {
        QFETCH(QString, relative);
        QFETCH(int, code);
        QFETCH(QByteArray, bytes);
        if (relative == u"locked.txt" && ::geteuid() == 0)
            QSKIP("root reads files without read permission");
        QTemporaryDir dir;
        WriteBytes(dir.filePath("plain.txt"), kOld);
        WriteBytes(dir.filePath("empty.txt"), QByteArray());
        WriteBytes(dir.filePath("locked.txt"), kOld);
        QVERIFY(::chmod(QFile::encodeName(dir.filePath("locked.txt")).constData(), 0200) == 0);
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600) == 0);

        const Result<QByteArray> read = ReadWholeFile(dir.filePath(relative));
        QCOMPARE(read.ok(), code == 0);
        QCOMPARE(read.code(), code);
        if (read)
            QCOMPARE(*read, bytes);
        else
            QCOMPARE(read.message(), qt_error_string(code));
    }
};

QTEST_GUILESS_MAIN(TestFileAccess)
#include "test_fileaccess.moc"
