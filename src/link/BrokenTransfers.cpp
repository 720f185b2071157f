/*
 * Keeps short-lived notes of addresses whose transfer broke off, and words the advice built on
 * them. The notes live in a text file rather than in memory, so another process that resolves the
 * same folder sees them too. Writing and asking both take one mutex and read through the same
 * filter, which skips stale lines. Asking leaves the file as it is; old lines go when the next
 * note is written.
 */
#include "BrokenTransfers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <mutex>

namespace qn520 {
namespace {

constexpr qint64 kKeepMs = 60000;

// ReadNotes takes no lock itself, so its callers must hold this mutex. It orders the threads of
// one process only.
std::mutex& LogMutex() {
    static std::mutex mutex;
    return mutex;
}

// The user's runtime folder where there is one (emptied at logout), else the user's cache.
QString LogPath() {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists()) {
        const QString cache =
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (cache.isEmpty() || !QDir().mkpath(cache))
            return {};
        folder = cache;
    }
    return QDir(folder).filePath(QStringLiteral("qn520-broken-transfers"));
}

// The notes still fresh at now, as lines "milliseconds-since-the-epoch address".
QList<std::pair<qint64, QString>> ReadNotes(qint64 now) {
    QList<std::pair<qint64, QString>> notes;
    QFile file(LogPath());
    if (!file.open(QIODevice::ReadOnly))
        return notes;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        bool ok = false;
        const qint64 at = line.left(space).toLongLong(&ok);
        // The empty piece after the last newline has no space and is dropped here, as is a line
        // without a number. A time later than now, left by a clock that was set back, is dropped
        // too.
        if (space > 0 && ok && at <= now && now - at < kKeepMs)
            notes.append({at, QString::fromUtf8(line.mid(space + 1))});
    }
    return notes;
}

} // namespace

void NoteBrokenTransfer(const QString& address) {
    const std::lock_guard lock(LogMutex());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QByteArray text;
    // Copying only the other addresses' fresh notes leaves one line per address, the newest.
    for (const auto& [at, noted] : ReadNotes(now))
        if (noted != address)
            text += QByteArray::number(at) + ' ' + noted.toUtf8() + '\n';
    text += QByteArray::number(now) + ' ' + address.toUtf8() + '\n';
    if (LogPath().isEmpty())
        return;
    // QSaveFile puts the new text in place at commit, so a reader never meets a half-written file.
    // A note that cannot be written is lost without a report.
    QSaveFile file(LogPath());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text);
        file.commit();
    }
}

std::optional<qint64> MsSinceBrokenTransfer(const QString& address) {
    const std::lock_guard lock(LogMutex());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::optional<qint64> since;
    for (const auto& [at, noted] : ReadNotes(now))
        if (noted == address)
            since = now - at;
    return since;
}

QString WaitAfterBreakHint() {
    return QStringLiteral("The controller may wait up to %1 s for the rest of this transfer "
                          "and answer nothing meanwhile: wait that long before the next one.")
        .arg(kControllerGiveUpMs / 1000);
}

QString AnswerAfterBreakHint(const QString& address, qint64 breakMs, qint64 sinceMs) {
    // Rounds up to whole seconds: 4200 ms after the break, (15000 - 4200 + 999) / 1000 gives 11.
    // From 15000 ms on the result is 0 or less, which selects the other sentence.
    const qint64 waitS = (kControllerGiveUpMs - sinceMs + 999) / 1000;
    return QStringLiteral("The last transfer over %1 broke off %2 s before this one, and the "
                          "controller may still have been waiting for the rest of it. ")
               .arg(address)
               .arg(breakMs / 1000) +
           (waitS > 0 ? QStringLiteral("Wait %1 s, then try again.").arg(waitS)
                      : QStringLiteral("It should listen again by now: try again."));
}

} // namespace qn520
