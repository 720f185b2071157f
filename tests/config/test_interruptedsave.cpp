// A save cut short by a full disk or by the death of its process leaves the file it replaces
// whole: old content or complete new content, never a mix. Temporary files that killed saves
// leave behind do not pile up; the next save removes them.
#include "config/ConfigFile.h"

#include "TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qn520;

namespace {

const TimeNotation kNotation;

// Every slot used, with full texts: the largest file a save writes.
DeviceTable FullTable() {
    DeviceTable table;
    table.Initialise();
    for (int n = 0; n < DeviceTable::size(); ++n) {
        table[n].deviceId = 100000 + n;
        table[n].zoneMask = std::uint16_t(n);
        StoreField(table[n].capcode, QByteArray::number(1000000 + n));
        StoreField(table[n].text, "Device text of slot " + QByteArray::number(n).rightJustified(5));
    }
    return table;
}

// The file before the save: another configuration and a section of someone else's.
const QByteArray kOld("[General]\r\nStation=4\r\n[Notes]\r\nby=hand\r\n"
                      "[Device 7]\r\nIndex=7\r\nDevice ID=99\r\n");

QByteArray NewContent() {
    IniFile file = IniFile::FromBytes(kOld);
    WriteConfiguration(file, SiteSettings{}, ZoneLampList::Defaults(), FullTable(), kNotation);
    return file.ToBytes();
}

Result<> SaveFull(const QString& path) {
    return SaveConfiguration(path, SiteSettings{}, ZoneLampList::Defaults(), FullTable(),
                             kNotation);
}

// The temporary files in a folder: everything but the file itself.
QStringList Others(const QString& folder, const QString& fileName) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.removeAll(fileName);
    return names;
}

// Runs a save in a child process under a file size limit, with SIGXFSZ ignored as a full
// disk refuses a write: the child reports the save's message (empty on success) on a pipe.
QString SaveUnderSizeLimit(const QString& path, rlim_t limit) {
    int fds[2];
    if (::pipe(fds) != 0)
        return QStringLiteral("<no pipe>");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small {};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = limit;
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
            ::_exit(2);
        const QByteArray message = SaveFull(path).message().toUtf8();
        const bool sent = ::write(fds[1], message.constData(), std::size_t(message.size())) ==
                          ssize_t(message.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(fds[1]);
    QByteArray message;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("<child ended with status %1>").arg(status);
    return QString::fromUtf8(message);
}

} // namespace

class TestInterruptedSave : public QObject {
    Q_OBJECT
private slots:
    void fullDisk_data() {
        QTest::addColumn<int>("limit"); // bytes a file may grow to; -1: the new size
        QTest::addColumn<bool>("fits");
        QTest::newRow("nothing") << 0 << false;
        QTest::newRow("one byte") << 1 << false;
        QTest::newRow("old content's size") << int(kOld.size()) << false;
        QTest::newRow("one byte short") << -2 << false;
        QTest::newRow("just enough") << -1 << true;
    }
    // The disk fills up at various points of the new file: the save names the file and the
    // reason, the old file stays byte for byte, and no temporary file is left. With room
    // for exactly the new content the same save succeeds.
    void fullDisk() {
        QFETCH(int, limit);
        QFETCH(bool, fits);
        const QByteArray fresh = NewContent();
        QVERIFY(fresh.size() > 40000);
        const rlim_t bytes = limit == -1   ? rlim_t(fresh.size())
                             : limit == -2 ? rlim_t(fresh.size() - 1)
                                           : rlim_t(limit);
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        WriteBytes(path, kOld);

        const QString message = SaveUnderSizeLimit(path, bytes);
        if (fits) {
            QCOMPARE(message, QString());
            QCOMPARE(Bytes(path), fresh);
        } else {
            QCOMPARE(message, "Unable to write to " + path + "\n" + qt_error_string(EFBIG));
            QCOMPARE(Bytes(path), kOld);
        }
        QCOMPARE(Others(dir.path(), "site.ini"), QStringList());
    }

    // Saves killed at moments spread over the length of a save: after each the file holds
    // the old or the complete new content. A killed save leaves at most its own temporary
    // file, since each save first removes those of earlier killed saves, and a save that
    // completes leaves none.
    void killedSave() {
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        const QByteArray fresh = NewContent();

        // How long a save in a child process takes from the fork to its end, so that the
        // kills fall before, inside and after it.
        WriteBytes(path, kOld);
        QElapsedTimer timer;
        timer.start();
        const pid_t timed = ::fork();
        if (timed == 0)
            ::_exit(SaveFull(path).ok() ? 0 : 1);
        int timedStatus = 0;
        QCOMPARE(::waitpid(timed, &timedStatus, 0), timed);
        QVERIFY(WIFEXITED(timedStatus) && WEXITSTATUS(timedStatus) == 0);
        QCOMPARE(Bytes(path), fresh);
        const qint64 saveUs = std::max<qint64>(timer.nsecsElapsed() / 1000, 1000);

        constexpr int kRounds = 30;
        int oldSeen = 0, newSeen = 0, leftBehind = 0;
        for (int round = 0; round < kRounds; ++round) {
            WriteBytes(path, kOld);
            const pid_t pid = ::fork();
            if (pid == 0)
                ::_exit(SaveFull(path).ok() ? 0 : 1);
            QVERIFY(pid > 0);
            ::usleep(useconds_t(saveUs * round * 2 / kRounds));
            ::kill(pid, SIGKILL);
            int status = 0;
            QCOMPARE(::waitpid(pid, &status, 0), pid);
            QVERIFY2(WIFSIGNALED(status) || WEXITSTATUS(status) == 0,
                     qPrintable(QStringLiteral("round %1: the save failed").arg(round)));

            const QByteArray now = Bytes(path);
            QVERIFY2(now == kOld || now == fresh,
                     qPrintable(QStringLiteral("round %1: %2 bytes of neither content")
                                    .arg(round)
                                    .arg(now.size())));
            (now == kOld ? oldSeen : newSeen) += 1;
            const QStringList others = Others(dir.path(), "site.ini");
            QVERIFY2(others.size() <= 1, qPrintable(others.join(u' ')));
            leftBehind += int(others.size());
        }
        qInfo("one save: %lld us; of %d killed saves %d left the old file, %d the new one, "
              "%d a temporary file",
              saveUs, kRounds, oldSeen, newSeen, leftBehind);
        // Kills at the very start and long after the end of a save.
        QVERIFY(oldSeen > 0);
        QVERIFY(newSeen > 0);

        QVERIFY(SaveFull(path).ok());
        QCOMPARE(Bytes(path), fresh);
        QCOMPARE(Others(dir.path(), "site.ini"), QStringList());
    }

    void staleTemporaries_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("held"); // locked by a running save
        QTest::addColumn<bool>("removed");
        QTest::newRow("ours, left by a killed save")
            << ".site.ini.qn520-0a1b2c.tmp" << false << true;
        QTest::newRow("ours, being written") << ".site.ini.qn520-0a1b2c.tmp" << true << false;
        QTest::newRow("a user's file of a like name") << ".site.ini.decade.tmp" << false << false;
        QTest::newRow("another file's") << ".other.ini.qn520-0a1b2c.tmp" << false << false;
        QTest::newRow("upper-case digits") << ".site.ini.qn520-0A1B2C.tmp" << false << false;
        QTest::newRow("five digits") << ".site.ini.qn520-0a1b2.tmp" << false << false;
        QTest::newRow("no digits") << ".site.ini.qn520-.tmp" << false << false;
        QTest::newRow("not hidden") << "site.ini.qn520-0a1b2c.tmp" << false << false;
        QTest::newRow("a backup") << "site.ini.bak" << false << false;
    }
    // A save removes the temporary files of its own file that no running save holds, and
    // nothing else: a user's file is never taken for one.
    void staleTemporaries() {
        QFETCH(QString, name);
        QFETCH(bool, held);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        WriteBytes(path, kOld);
        const QString other = dir.filePath(name);
        WriteBytes(other, "partial [Dev");
        const int fd = ::open(QFile::encodeName(other).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        if (held)
            QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);

        QVERIFY(SaveFull(path).ok());
        ::close(fd);
        QCOMPARE(Bytes(path), NewContent());
        QCOMPARE(Others(dir.path(), "site.ini"), removed ? QStringList() : QStringList{name});
    }
};

QTEST_GUILESS_MAIN(TestInterruptedSave)
#include "test_interruptedsave.moc"
