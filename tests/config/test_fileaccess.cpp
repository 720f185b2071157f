/*
 * Checks ReplaceFileContent and ReadWholeFile against real files, links and permissions in
 * temporary folders. A test lays out a folder, calls one of the two functions, then compares the
 * bytes, modes, owners and folder listing that remain with what it expects. Two helpers fork a
 * child for what one process cannot show: Unprivileged drops root rights and sends the result back
 * through a pipe, and WatchFolder traces the child to see the folder in the middle of a save.
 * Tests share no files, but umask and resource limits belong to the whole process, so the tests
 * that change them put them back before they check anything.
 */
#include "config/FileAccess.h"

#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <grp.h>
#include <optional>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qn520;

namespace {

// readlink does not end the text with a zero byte, so the returned length alone bounds it. The
// placeholder makes a failed read show up as a readable mismatch in a comparison.
QByteArray LinkTarget(const QString& link) {
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof buffer);
    return n < 0 ? QByteArray("<no link>") : QByteArray(buffer, n);
}

// Follows links. The mask drops the file type and keeps the permission, set-id and sticky bits. A
// file that cannot be examined gives 0, the same as a file with no permissions at all.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Everything in a folder, hidden files too: a left-over temporary file shows here.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Both end their lines with CR LF, so any newline translation on the way to disk or back fails the
// byte comparisons.
const QByteArray kOld("[Old]\r\nkept=1\r\n");
const QByteArray kNew("[New]\r\nvalue=2\r\n");

// The user that stands for someone other than root.
constexpr uid_t kNobody = 65534;

// Runs the operation in a child process as an ordinary user: nobody when the test runs as
// root, the test's own user otherwise. The outcome comes back through a pipe.
Result<> Unprivileged(const std::function<Result<>()>& operation) {
    // The pipe has to exist before the fork, so that the child inherits its write end. Code -1
    // marks a failure of this helper and cannot be mistaken for an errno value such as EACCES.
    int fds[2];
    if (::pipe(fds) != 0)
        return Failure{QStringLiteral("<no pipe>"), -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The order matters: once setuid has given up root, the calls that change the groups would
        // be refused. If one of the three fails, the child exits before the operation, which
        // therefore never runs with root's rights by accident.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(2);
        const Result<> result = operation();
        // The report is "ok" or the code, a newline, then the message. Only the first newline
        // separates, so a message may hold more of them.
        const QByteArray report = (result ? QByteArray("ok") : QByteArray::number(result.code())) +
                                  '\n' + result.message().toUtf8();
        // A short write ends in status 3, which the parent treats as a failure. _exit skips exit
        // handlers and the flushing of buffers copied from the parent, so test output is not
        // printed twice.
        const bool sent = ::write(fds[1], report.constData(), std::size_t(report.size())) ==
                          ssize_t(report.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(fds[1]);
    // Read ends only when no write end is open, hence the parent closes its own first. Draining
    // the pipe before waiting also keeps a child with a long report from blocking for ever.
    QByteArray report;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Status 0 is given only after a complete report, so a killed child, a failed change of user
    // and a short write all end here with code -1 and the raw wait status.
    const qsizetype newline = report.indexOf('\n');
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || newline < 0)
        return Failure{QStringLiteral("<child ended with status %1>").arg(status), -1};
    if (report.startsWith("ok\n"))
        return {};
    // For EACCES, 13 on Linux, the report "13\nThe file..." has its newline at 2: the two bytes
    // before it become the code and the rest the message.
    return Failure{QString::fromUtf8(report.mid(newline + 1)), report.left(newline).toInt()};
}

// Mode and size come from the same lstat call, so they describe the file at one moment.
struct Sighting {
    mode_t mode;
    qint64 size;
};

// Runs the operation in a child process that stops at every system call, and at each stop
// looks at every file of the folder but fileName: what another user could open meanwhile.
// Empty when system calls cannot be traced here.
std::optional<QList<Sighting>> WatchFolder(const QString& folder, const QString& fileName,
                                           const std::function<Result<>()>& operation) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child asks to be traced and then stops itself, which lets the parent set its options
        // before the operation makes its first system call.
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(2);
        ::raise(SIGSTOP);
        ::_exit(operation().ok() ? 0 : 1);
    }
    int status = 0;
    // A child that could not be traced has exited instead of stopping, and is caught here.
    // TRACESYSGOOD sets bit 0x80 in the signal of a system call stop; EXITKILL ends the child if
    // the test process dies.
    if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status) ||
        ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return std::nullopt;
    }
    QList<Sighting> seen;
    int signal = 0;
    // Resumes the child up to the next entry to or exit from a system call, handing over the
    // signal held back at the last stop. The first round passes 0, which discards the initial
    // SIGSTOP. When the child ends, waitpid reports an exit rather than a stop and the loop
    // finishes.
    while (::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(intptr_t(signal))) == 0 &&
           ::waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        // SIGTRAP is 5, so a system call stop reads as 133 and passes nothing on. Any other value
        // is a real signal, which the child would lose if it were not delivered at the next
        // resume.
        signal = WSTOPSIG(status) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(status);
        if (signal != 0)
            continue;
        // The child stands still during the listing, so it cannot rename or remove a file between
        // entryList and lstat.
        for (const QString& name :
             QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            struct stat st {};
            // The file being saved is left out because its own mode may rightly let others read
            // it.
            if (name != fileName &&
                ::lstat(QFile::encodeName(folder + u'/' + name).constData(), &st) == 0)
                seen.append({mode_t(st.st_mode & 07777), qint64(st.st_size)});
        }
    }
    ::waitpid(pid, &status, 0);
    // The list says nothing about whether the operation succeeded; the caller has to check the
    // file itself.
    return seen;
}

// The name of this tool's temporary file of a file: the name, cut where it must be so that
// the whole fits the longest name a folder holds (255 bytes) without splitting a character.
QByteArray TemporaryName(const QByteArray& name, const char* tag) {
    // The 18 bytes are the dot, ".qn520-" (7), a tag of six and ".tmp" (4). A tag of another
    // length would break the sum.
    qsizetype cut = std::min<qsizetype>(name.size(), 255 - 18);
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to the
    // character's first byte. With 236 letters and then a three-byte character, 237 lands on its
    // second byte and the cut becomes 236. A name that fits whole is not touched.
    while (cut < name.size() && cut > 0 && (uchar(name[cut]) & 0xC0) == 0x80)
        --cut;
    return '.' + name.left(cut) + ".qn520-" + tag + ".tmp";
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table for
// its namesake, which then runs once per row and reads the columns with QFETCH by name and type. A
// column's type must therefore match in both places.
class TestFileAccess : public QObject {
    Q_OBJECT
private slots:
    void newFileGetsUsualMode() {
        QTemporaryDir dir;
        const QString path = dir.filePath("QN520.ini");
        QVERIFY(ReplaceFileContent(path, kNew).ok());
        QCOMPARE(Bytes(path), kNew);
        // The mask can only be read by setting it, so it is zeroed and put back at once, after the
        // save has run under the real one. A mask of 022 gives an expected mode of 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        QCOMPARE(ModeOf(path), mode_t(0666 & ~mask));
        QCOMPARE(Entries(dir.path()), QStringList{"QN520.ini"});
    }

    void replaceKeepsMode() {
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        WriteBytes(path, kOld);
        // With the common mask 022 a new file would get 0644, so 0640 tells a kept mode from a
        // default one.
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
        // Replacing the link itself would also make the new content readable through it; this
        // check and the read of the target tell the two apart.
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
        // Taken before the save, so the later comparison catches both a left-over temporary file
        // and a missing folder created on the way.
        const QStringList before = Entries(dir.path());

        const Result<> result = ReplaceFileContent(dir.filePath(relative), kNew);
        QVERIFY(!result.ok());
        QCOMPARE(result.code(), code);
        QCOMPARE(result.message(), qt_error_string(code));
        QCOMPARE(Entries(dir.path()), before);
        QCOMPARE(Bytes(dir.filePath("plain.txt")), kOld);
        QVERIFY(Entries(dir.filePath("folder")).isEmpty());
    }

    void unprivileged_data() {
        QTest::addColumn<bool>("folderMine"); // the folder belongs to the saving user, or root
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("fileMine");
        QTest::addColumn<int>("fileMode");    // 0: no file yet
        QTest::addColumn<QString>("refusal"); // empty: saved
        const QString file = "The file may not be written: " + qt_error_string(EACCES);
        const QString folder = "The folder may not be written: " + qt_error_string(EACCES);
        const QString both =
            "Neither the file nor its folder may be written: " + qt_error_string(EACCES);
        // Renaming a new file over this one needs only the folder's permission, which is granted
        // here. The row thus demands that the file's own mode is respected.
        QTest::newRow("read-only file") << true << 0755 << true << 0444 << file;
        QTest::newRow("read-only folder, own file") << true << 0555 << true << 0644 << "";
        QTest::newRow("read-only folder, another's file open to all")
            << false << 0755 << false << 0666 << "";
        // In a sticky folder anyone may create a file, but only the owner of the file or folder,
        // or root, may rename over it. A temporary file could be made here yet not put in place.
        QTest::newRow("shared sticky folder, another's file open to all")
            << false << 01777 << false << 0666 << "";
        // Here a rename would succeed but leave a file owned by the saver, which the owner check
        // after the save would catch.
        QTest::newRow("open folder, another's file open to all")
            << false << 0777 << false << 0666 << "";
        QTest::newRow("read-only folder and file") << true << 0555 << true << 0444 << both;
        QTest::newRow("read-only folder, another's read-only file")
            << false << 0755 << false << 0644 << both;
        QTest::newRow("new file in a read-only folder") << true << 0555 << true << 0 << folder;
    }
    // An ordinary user's save: where the folder refuses a new file, or the file has an owner
    // the user cannot give a new file, the file is written in place, so what the file's mode
    // allows is saved and the file keeps its owner. A refusal says which refused.
    void unprivileged() {
        QFETCH(bool, folderMine);
        QFETCH(int, folderMode);
        QFETCH(bool, fileMine);
        QFETCH(int, fileMode);
        QFETCH(QString, refusal);
        const bool root = ::geteuid() == 0;
        // Giving files to someone else takes root, so without it only the rows where both folder
        // and file belong to the saver can run.
        if (!root && (!folderMine || !fileMine))
            QSKIP("files of another user need a test run as root");
        const uid_t saver = root ? kNobody : ::geteuid();
        const gid_t saverGroup = root ? kNobody : ::getegid();
        QTemporaryDir dir;
        // QTemporaryDir makes its folder with mode 0700, which would stop the other user from
        // reaching anything inside. The inner folder is the one whose mode varies.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        QVERIFY(QDir(dir.path()).mkdir("shared"));
        const QString folder = dir.filePath("shared");
        const QString path = folder + "/site.ini";
        const QByteArray folderName = QFile::encodeName(folder);
        const QByteArray fileName = QFile::encodeName(path);
        struct stat before {};
        // The file is prepared while the folder still has its default mode; a mode of 0555 set
        // first would keep an ordinary user from creating it. Its state is recorded after chown
        // and chmod, as the saver will find it.
        if (fileMode != 0) {
            WriteBytes(path, kOld);
            if (root && fileMine)
                QVERIFY(::chown(fileName.constData(), saver, saverGroup) == 0);
            QVERIFY(::chmod(fileName.constData(), mode_t(fileMode)) == 0);
            QVERIFY(::stat(fileName.constData(), &before) == 0);
        }
        if (root && folderMine)
            QVERIFY(::chown(folderName.constData(), saver, saverGroup) == 0);
        QVERIFY(::chmod(folderName.constData(), mode_t(folderMode)) == 0);

        // The folder is reopened right after the save, before any check, because a failed check
        // returns from the function and an ordinary user could not then clear a read-only folder.
        const Result<> result = Unprivileged([&] { return ReplaceFileContent(path, kNew); });
        ::chmod(folderName.constData(), 0755);

        if (refusal.isEmpty()) {
            QVERIFY2(result.ok(), qPrintable(result.message()));
            QCOMPARE(Bytes(path), kNew);
            struct stat after {};
            QVERIFY(::stat(fileName.constData(), &after) == 0);
            QCOMPARE(after.st_uid, before.st_uid);
            QCOMPARE(after.st_gid, before.st_gid);
            QCOMPARE(after.st_mode, before.st_mode);
        } else {
            QVERIFY(!result.ok());
            QCOMPARE(result.message(), refusal);
            QCOMPARE(result.code(), EACCES);
            if (fileMode != 0)
                QCOMPARE(Bytes(path), kOld);
        }
        // Holds for saved and refused rows alike: no temporary file stays, and a refused new file
        // leaves the folder empty.
        QCOMPARE(Entries(folder), fileMode != 0 ? QStringList{"site.ini"} : QStringList());
    }

    // A file with a second name is written in place: both names keep sharing the content.
    void hardLinkedFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        const QString second = dir.filePath("copy.ini");
        WriteBytes(path, kOld);
        QVERIFY(::link(QFile::encodeName(path).constData(),
                       QFile::encodeName(second).constData()) == 0);
        QVERIFY(ReplaceFileContent(path, kNew).ok());
        QCOMPARE(Bytes(path), kNew);
        // A rename would give the first name a new inode and leave this one with the old content.
        QCOMPARE(Bytes(second), kNew);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(st.st_nlink, nlink_t(2));
        QCOMPARE(Entries(dir.path()), (QStringList{"copy.ini", "site.ini"}));
    }

    void danglingLink_data() {
        QTest::addColumn<QString>("target");  // of link.ini; "{dir}" stands for the folder
        QTest::addColumn<QString>("written"); // the file that receives the content
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");
        // The temporary folder does not exist yet when the table is built, so the test fills in
        // "{dir}" for each row.
        QTest::newRow("absolute") << "{dir}/real/site.ini"
                                  << "real/site.ini" << 0 << "";
        // A relative target counts from the folder that holds the link, not from the working
        // directory.
        QTest::newRow("relative") << "real/site.ini"
                                  << "real/site.ini" << 0 << "";
        QTest::newRow("through another link") << "hop.ini"
                                              << "real/site.ini" << 0 << "";
        QTest::newRow("folder missing too")
            << "usb/site.ini"
            << "" << int(ENOENT)
            << "It links to {dir}/usb/site.ini, whose folder {dir}/usb is missing: connect the "
               "drive that holds it, or save under another name.";
        QTest::newRow("link to itself") << "link.ini"
                                        << "" << int(ELOOP) << qt_error_string(ELOOP);
    }
    // A link whose file is missing gets the file where it points; the link stays. Where the
    // link's folder is missing as well (a drive not mounted) the save is refused.
    void danglingLink() {
        QFETCH(QString, target);
        QFETCH(QString, written);
        QFETCH(int, code);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("real"));
        target.replace("{dir}", dir.path());
        reason.replace("{dir}", dir.path());
        const QString link = dir.filePath("link.ini");
        // Made for every row, although only one goes through it, so the expected listing is the
        // same throughout. symlink stores the target text as given, which the relative rows need.
        QVERIFY(::symlink("real/site.ini",
                          QFile::encodeName(dir.filePath("hop.ini")).constData()) == 0);
        QVERIFY(::symlink(QFile::encodeName(target).constData(),
                          QFile::encodeName(link).constData()) == 0);

        const Result<> result = ReplaceFileContent(link, kNew);
        // Successful rows expect code 0 and an empty message, so the same two comparisons serve
        // both outcomes.
        QCOMPARE(result.code(), code);
        QCOMPARE(result.message(), reason);
        QCOMPARE(LinkTarget(link), QFile::encodeName(target));
        // Also shows that the missing "usb" folder was not created and that no temporary file was
        // left beside the link.
        QCOMPARE(Entries(dir.path()), (QStringList{"hop.ini", "link.ini", "real"}));
        QCOMPARE(Entries(dir.filePath("real")),
                 written.isEmpty() ? QStringList() : QStringList{"site.ini"});
        if (!written.isEmpty())
            QCOMPARE(Bytes(dir.filePath(written)), kNew);
    }

    void longName_data() {
        QTest::addColumn<QByteArray>("name");
        const QByteArray euro("\xE2\x82\xAC");
        // Even this shortest name plus 18 bytes makes 261, over the limit of 255, so every row
        // needs its temporary name cut.
        QTest::newRow("243 bytes") << QByteArray(239, 'a') + ".ini";
        QTest::newRow("244 bytes") << QByteArray(240, 'a') + ".ini";
        QTest::newRow("255 bytes") << QByteArray(251, 'a') + ".ini";
        // 125 characters of two bytes and five single bytes make 255. Byte 237 is the second half
        // of a character, so the cut falls back to 236.
        QTest::newRow("255 bytes, two-byte characters")
            << QByteArray("\xC3\xA9").repeated(125) + "a.ini";
        QTest::newRow("255 bytes, a character across the cut")
            << QByteArray(236, 'a') + euro + QByteArray(12, 'b') + ".ini";
    }
    // Names up to the longest a folder holds are saved, and the temporary file that a killed
    // save of such a file left is found.
    void longName() {
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        const QString fileName = QFile::decodeName(name);
        const QString path = dir.filePath(fileName);
        // Stands in for what a killed save leaves. The name is worked out here independently, so a
        // change to the naming scheme in the saving code must be made in TemporaryName too.
        const QString stale = QFile::decodeName(TemporaryName(name, "0a1b2c"));
        WriteBytes(path, kOld);
        WriteBytes(dir.filePath(stale), "partial [Dev");
        // Makes sure the stale file really exists beside the original; otherwise its absence after
        // the save would prove nothing.
        QCOMPARE(Entries(dir.path()).size(), 2);

        const Result<> result = ReplaceFileContent(path, kNew);
        QVERIFY2(result.ok(), qPrintable(result.message()));
        QCOMPARE(Bytes(path), kNew);
        QCOMPARE(Entries(dir.path()), QStringList{fileName});
    }

    void temporaryFileIsPrivate_data() {
        QTest::addColumn<int>("mode"); // of the file before the save; 0: no file yet
        QTest::newRow("private file") << 0600;
        QTest::newRow("shared file") << 0644;
        QTest::newRow("new file") << 0;
    }
    // Looked at between any two system calls of a save, the temporary file is open to no one
    // but its owner until the whole content is in it.
    void temporaryFileIsPrivate() {
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        if (mode != 0) {
            WriteBytes(path, kOld);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
        }
        const QByteArray content(20000, 'x');
        const auto seen =
            WatchFolder(dir.path(), "site.ini", [&] { return ReplaceFileContent(path, content); });
        // An empty optional means tracing was refused, which says nothing about the save, so the
        // row is skipped instead of failed.
        if (!seen)
            QSKIP("the system calls of a child process cannot be traced here");
        QCOMPARE(Bytes(path), content);
        // Without a single sighting the loop below would pass having checked nothing.
        QVERIFY(!seen->isEmpty());
        // 077 covers the group and all others. Mode 0600 passes at any size, while 0644 passes
        // only once all 20000 bytes are there.
        for (const Sighting& s : *seen)
            QVERIFY2((s.mode & 077) == 0 || s.size == content.size(),
                     qPrintable(QStringLiteral("mode %1 with %2 bytes")
                                    .arg(s.mode, 4, 8, QLatin1Char('0'))
                                    .arg(s.size)));
    }

    void failedWriteLeavesOldFile_data() {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("replaced") << false;
        QTest::newRow("written in place (a second name)") << true;
    }
    // A write refused part-way (here by a file size limit, which binds root too) leaves the
    // old file whole and no temporary file behind.
    void failedWriteLeavesOldFile() {
        QFETCH(bool, inPlace);
        QTemporaryDir dir;
        const QString path = dir.filePath("site.ini");
        WriteBytes(path, kOld);
        if (inPlace)
            QVERIFY(::link(QFile::encodeName(path).constData(),
                           QFile::encodeName(dir.filePath("copy.ini")).constData()) == 0);

        struct rlimit saved {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // By default SIGXFSZ kills the process. Ignored, it lets the write fail with EFBIG, which
        // the test can examine.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered, so an ordinary user may raise it again. At 4096 bytes
        // the 15 old bytes fit but the 100000 new ones do not. The limit binds the whole process,
        // hence its return before the checks.
        struct rlimit small = saved;
        small.rlim_cur = 4096;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        const Result<> result = ReplaceFileContent(path, QByteArray(100000, 'x'));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!result.ok());
        QCOMPARE(result.code(), EFBIG);
        // The harder case is the second row, where the file shares its inode with copy.ini and the
        // old bytes must still be there after the failure.
        QCOMPARE(Bytes(path), kOld);
        QCOMPARE(Entries(dir.path()),
                 (inPlace ? QStringList{"copy.ini", "site.ini"} : QStringList{"site.ini"}));
    }

    void readWholeFile_data() {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message"); // empty: the system's text for the code
        QTest::newRow("file") << "plain.txt" << 0 << kOld << QString();
        QTest::newRow("empty file") << "empty.txt" << 0 << QByteArray("") << QString();
        QTest::newRow("missing") << "nothing.ini" << int(ENOENT) << QByteArray() << QString();
        QTest::newRow("folder") << "folder" << int(EISDIR) << QByteArray() << QString();
        // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a
        // plain open would hang the test run.
        QTest::newRow("pipe does not block")
            << "pipe" << int(EINVAL) << QByteArray() << "it is a device or a pipe, not a file";
        QTest::newRow("not allowed") << "locked.txt" << int(EACCES) << QByteArray() << QString();
    }
    void readWholeFile() {
        QFETCH(QString, relative);
        QFETCH(int, code);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        if (relative == u"locked.txt" && ::geteuid() == 0)
            QSKIP("root reads files without read permission");
        QTemporaryDir dir;
        WriteBytes(dir.filePath("plain.txt"), kOld);
        WriteBytes(dir.filePath("empty.txt"), QByteArray());
        WriteBytes(dir.filePath("locked.txt"), kOld);
        // Mode 0200 lets the owner write but not read. It is set after the content is written, and
        // the skip above is needed because root passes such permission checks.
        QVERIFY(::chmod(QFile::encodeName(dir.filePath("locked.txt")).constData(), 0200) == 0);
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600) == 0);

        const Result<QByteArray> read = ReadWholeFile(dir.filePath(relative));
        QCOMPARE(read.ok(), code == 0);
        QCOMPARE(read.code(), code);
        // The content may be taken only from a successful result; a failed one is compared by its
        // message, with the system's text for the code as the default.
        if (read)
            QCOMPARE(*read, bytes);
        else
            QCOMPARE(read.message(), message.isEmpty() ? qt_error_string(code) : message);
    }
};

// Supplies a main with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestFileAccess)
#include "test_fileaccess.moc"
