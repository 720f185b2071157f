/*
 * Plays the device end of a serial line: a script of steps runs in its own thread on the master of
 * a pseudo-terminal, while the code under test opens the slave. The first step that fails records
 * its message and ends the script, so later steps do not run. received_ and failure_ pass between
 * the threads under mutex_, and done_ tells finish() that the thread can be joined. The
 * descriptors are closed by a Hangup step, or by the destructor once the thread has ended.
 */
#include "ScriptedPeer.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <unistd.h>

namespace qn520::test {

namespace {
qint64 NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

ScriptedPeer::ScriptedPeer() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("posix_openpt failed");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0)
        throw std::runtime_error("ptsname failed");
    slavePath_ = QString::fromLocal8Bit(name);
    slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
}

ScriptedPeer::~ScriptedPeer() {
    // The thread uses master_, so it is joined before the descriptors close. A script still
    // running after 20 seconds is then waited for without limit.
    finish(20000);
    if (thread_.joinable())
        thread_.join();
    closeAll();
}

void ScriptedPeer::closeAll() {
    if (master_ >= 0)
        ::close(master_);
    if (slaveKeeper_ >= 0)
        ::close(slaveKeeper_);
    master_ = slaveKeeper_ = -1;
}

void ScriptedPeer::start(QList<Step> script, int stepTimeoutMs) {
    done_ = false;
    // An earlier script must have been joined by finish() first: assigning to a joinable
    // std::thread ends the program.
    thread_ = std::thread([this, script = std::move(script), stepTimeoutMs] {
        run(script, stepTimeoutMs);
        done_ = true;
    });
}

bool ScriptedPeer::finish(int timeoutMs) {
    if (!thread_.joinable())
        return true;
    const qint64 end = NowMs() + timeoutMs;
    while (!done_ && NowMs() < end)
        ::usleep(1000);
    if (!done_)
        return false;
    thread_.join();
    return true;
}

QString ScriptedPeer::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

QByteArray ScriptedPeer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

// Takes up to count bytes and returns fewer if the deadline passes first. Whatever came is added
// to received_, so the bytes of a failed step can still be seen there.
QByteArray ScriptedPeer::readBytes(int count, int timeoutMs) {
    QByteArray data;
    const qint64 end = NowMs() + timeoutMs;
    char buffer[512];
    while (data.size() < count) {
        const qint64 left = end - NowMs();
        if (left <= 0)
            break;
        pollfd p{master_, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        // Asking for no more than is missing leaves the bytes of the next step in the terminal:
        // with 3 of 4 bytes in, it reads 1.
        const ssize_t n =
            ::read(master_, buffer,
                   std::min<std::size_t>(sizeof buffer, std::size_t(count - data.size())));
        if (n > 0) {
            data.append(buffer, n);
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        ::usleep(1000); // no slave open at the moment: wait for the tool to open it
    }
    std::lock_guard lock(mutex_);
    received_ += data;
    return data;
}

void ScriptedPeer::run(QList<Step> script, int stepTimeoutMs) {
    auto fail = [&](int step, const QString& what) {
        std::lock_guard lock(mutex_);
        failure_ = QStringLiteral("step %1: %2").arg(step).arg(what);
    };
    for (int i = 0; i < script.size(); ++i) {
        const Step& step = script[i];
        switch (step.kind) {
        case Step::Expect: {
            const QByteArray got = readBytes(int(step.bytes.size()), stepTimeoutMs);
            if (got != step.bytes)
                return fail(i, QStringLiteral("expected %1, got %2")
                                   .arg(QString::fromLatin1(step.bytes.toHex(' ')),
                                        QString::fromLatin1(got.toHex(' '))));
            break;
        }
        case Step::Collect: {
            const QByteArray got = readBytes(step.count, stepTimeoutMs);
            if (got.size() != step.count)
                return fail(
                    i, QStringLiteral("expected %1 bytes, got %2").arg(step.count).arg(got.size()));
            break;
        }
        case Step::Send:
            // A partial write counts as a failure, as the rest is not sent again.
            if (::write(master_, step.bytes.constData(), std::size_t(step.bytes.size())) !=
                step.bytes.size())
                return fail(i, QStringLiteral("write failed"));
            break;
        case Step::Pause:
            ::usleep(useconds_t(step.ms) * 1000);
            break;
        case Step::Silence: {
            // Ends at the first byte, so an unwanted one fails the step at once; otherwise the
            // wait lasts the whole of ms.
            const QByteArray got = readBytes(1, step.ms);
            if (!got.isEmpty())
                return fail(i, QStringLiteral("expected silence, got %1")
                                   .arg(QString::fromLatin1(got.toHex(' '))));
            break;
        }
        case Step::Hangup:
            // This closes the keeper too, so toolHoldsSlave() then allows for no descriptor of the
            // peer's own.
            closeAll();
            break;
        }
    }
}

bool ScriptedPeer::toolHoldsSlave() const {
    // Once the pseudo-terminal is gone its links read "<path> (deleted)".
    const QByteArray path = slavePath_.toLocal8Bit();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    int count = 0;
    for (const QString& fd :
         fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        char target[256];
        // readlink adds no terminating zero, so the length it returns bounds the text.
        const ssize_t n =
            ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        const QByteArray link(target, n);
        if (link == path || link == path + " (deleted)")
            ++count;
    }
    // The keeper is itself one link to the slave: while it is open, a count of 1 is the peer alone
    // and 2 means the tool has the port open too.
    return count > (slaveKeeper_ >= 0 ? 1 : 0);
}

} // namespace qn520::test
