#include "BookLocks.h"

#include "BookGit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>

#include <cerrno>

namespace qn520::book {
namespace {

// The file in the repository's folder that two programs recording at once take in turn. While
// a recording runs it holds a mark; a mark found by the next recording means the last one was
// killed, and lock files of git's it may have left are removed.
const char kLockName[] = "qn520-book.lock";
constexpr int kLockPollMs = 20;
const QByteArray kMarkWord = "recording";

// The mark's first line, which names its holder: a recording that waits sees the book change
// hands by it.
QByteArray HolderLine(const FileLock& file) {
    const Result<QByteArray> content = file.Content(256);
    return content ? content->split('\n').constFirst() : QByteArray();
}

// The lock files of the index and of the branch a killed recording may have left: those
// made since its mark, and no later than a recording takes.
void RemoveLeftLocks(git_repository* repository, const QByteArray& gitDir, qint64 markSeconds) {
    // A sync also writes git's settings (the remote's address), its packed references and the
    // references of what it fetched and sends.
    QList<QByteArray> locks{gitDir + "index.lock", gitDir + "HEAD.lock", gitDir + "config.lock",
                            gitDir + "packed-refs.lock"};
    for (const char* folder : {"refs/remotes/origin/", "refs/qn520-sync/"})
        for (const QString& name :
             QDir(QFile::decodeName(gitDir + folder)).entryList({QStringLiteral("*.lock")}))
            locks.append(gitDir + folder + QFile::encodeName(name));
    git_reference* head = nullptr;
    if (git_reference_lookup(&head, repository, "HEAD") == 0) {
        const Reference owned(head);
        if (const char* target = git_reference_symbolic_target(head))
            locks.append(gitDir + target + ".lock");
    }
    for (const QByteArray& lock : locks) {
        const QFileInfo left(FromGitPath(lock.constData()));
        const qint64 leftSeconds = left.lastModified().toSecsSinceEpoch();
        if (left.exists() && leftSeconds >= markSeconds - 1 && leftSeconds <= markSeconds + 60)
            QFile::remove(left.filePath());
    }
}

} // namespace

RecordingLock::~RecordingLock() {
    // Emptied so that no stale mark is read; should that fail, the mark only names an
    // owner that has gone, which the next recording takes as free. The lock ends with the
    // file's closing.
    if (marked_ && !kept_) [[maybe_unused]]
        const Result<> emptied = file_.Mark({});
}

Result<> RecordingLock::Take(git_repository* repository, const QString& folder, int waitMs,
                             QStringList& left) {
    const QByteArray gitDir = git_repository_path(repository);
    const QByteArray path = gitDir + kLockName;
    if (const Result<> opened = file_.Open(path); !opened)
        return Failure{QStringLiteral("The site book %1 cannot be written: %2")
                           .arg(QDir::toNativeSeparators(folder), opened.message()),
                       opened.code()};
    // Many programs recording at once take turns: the wait starts again each time the book
    // changes hands, and gives up only when one holder keeps it for waitMs.
    QElapsedTimer held;
    held.start();
    QByteArray holder = HolderLine(file_);
    for (;;) {
        const Result<bool> taken = file_.TryLock();
        if (!taken)
            return Failure{QStringLiteral("The site book %1 cannot be locked: %2")
                               .arg(QDir::toNativeSeparators(folder), taken.message()),
                           taken.code()};
        if (*taken)
            break;
        if (const QByteArray now = HolderLine(file_); now != holder) {
            holder = now;
            held.restart();
        }
        if (held.elapsed() >= waitMs)
            return Failure{QStringLiteral("The site book %1 is busy: another program has "
                                          "been recording into it for %2 s. Try again "
                                          "when it has finished.")
                               .arg(QDir::toNativeSeparators(folder))
                               .arg(waitMs / 1000.0),
                           EWOULDBLOCK};
        // Spread out, so that the waiting programs do not all look at once.
        QThread::msleep(kLockPollMs / 2 + QRandomGenerator::global()->bounded(kLockPollMs));
    }
    RemoveLeftTemporaries(folder);
    RemoveLeftTemporaries(FromGitPath(gitDir.constData()) + QStringLiteral("info"));
    const Result<QByteArray> content = file_.Content(1 << 16);
    const QByteArray mark = content ? *content : QByteArray();
    if (mark.startsWith(kMarkWord)) {
        const QFileInfo marked(FromGitPath(path.constData()));
        RemoveLeftLocks(repository, gitDir, marked.lastModified().toSecsSinceEpoch());
        // The mark ends at its first empty line: line ends follow a shorter mark.
        const QList<QByteArray> lines = mark.split('\n');
        for (qsizetype i = 1; i < lines.size() && !lines[i].isEmpty(); ++i)
            if (!left.contains(QString::fromUtf8(lines[i])))
                left.append(QString::fromUtf8(lines[i]));
    }
    // Until they are put right, the files left half-done stay named.
    files_ = left;
    if (const Result<> marked = WriteMark(); !marked)
        return Failure{QStringLiteral("The site book %1 cannot be written: %2")
                           .arg(QDir::toNativeSeparators(folder), marked.message()),
                       marked.code()};
    marked_ = true;
    return {};
}

Result<> RecordingLock::Touching(const QString& file) {
    files_.append(file);
    if (const Result<> marked = WriteMark(); !marked)
        return Failure{
            QStringLiteral("the mark of the recording cannot be written: %1").arg(marked.message()),
            marked.code()};
    return {};
}

void RecordingLock::Clear() {
    files_.clear();
    [[maybe_unused]] const Result<> marked = WriteMark();
}

Result<> RecordingLock::WriteMark() {
    // The holder's line tells one recording from the next, also of the same program.
    static std::atomic<quint64> taken{0};
    if (holder_.isEmpty())
        holder_ = kMarkWord + ' ' + QByteArray::number(QCoreApplication::applicationPid()) + '.' +
                  QByteArray::number(++taken) + ' ' +
                  QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    QByteArray text = holder_ + '\n';
    for (const QString& file : files_)
        text += file.toUtf8() + '\n';
    return file_.Mark(text);
}

Result<> IndexLock::Take(git_repository* repository) {
    path_ = FromGitPath(git_repository_path(repository)) + QStringLiteral("index.lock");
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo::exists(path_) || QFileInfo(path_).isSymLink())
            return Failure{QStringLiteral("git's index of the book is locked (%1 exists): a "
                                          "git program is working in the book, or one was "
                                          "stopped before it finished. Wait for it to "
                                          "finish or, when none runs, remove %1; then "
                                          "record again")
                               .arg(QDir::toNativeSeparators(path_)),
                           EEXIST};
        return Failure{
            QStringLiteral("git's index of the book cannot be locked: %1").arg(file.errorString()),
            EACCES};
    }
    file.close();
    held_ = true;
    return {};
}

void IndexLock::Release() {
    if (held_)
        QFile::remove(path_);
    held_ = false;
}

} // namespace qn520::book
