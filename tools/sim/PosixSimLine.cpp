// The stop signals and the serial lines of a POSIX system: a pseudo-terminal or a serial
// device, waited on with poll().
#include "SimLine.h"

#include "link/PosixLineSettings.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace qn520::sim {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// Lock-free, so that a signal handler may set it.
std::atomic<bool> stopFlag = false;
// An atomic that used a lock could deadlock if the signal arrived while the interrupted code held
// that lock.
static_assert(std::atomic<bool>::is_always_lock_free);
// Wakes waits on a stop: the handler writes to [1], and the waits poll [0] beside their own
// descriptor. This covers a signal that arrives between the test of the flag and the call to poll.
// The byte is not read back, so later waits wake as well. Both ends are -1 until
// InstallStopSignals has run, and the waits then leave the pipe out.
std::array<int, 2> stopPipe = {-1, -1};

// Runs in signal context, so it is limited to a lock-free store and write(), which are allowed
// there. The flag is set before the byte is written, so whoever the pipe wakes finds it set. A
// full pipe may reject the byte without harm, since it is readable already.
void OnStopSignal(int) {
    stopFlag = true;
    if (stopPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(stopPipe[1], &byte, 1);
    }
}

// The default argument takes errno at the point of the call. A caller that has to close a
// descriptor first saves the value and passes it in, because close() may change errno.
[[noreturn]] void Fail(const QString& what, int error = errno) {
    throw LineError(
        (what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

// The controller's end of the line is set up exactly as the tool's end.
void SetControllerLine(int fd, const QString& path) {
    // The present settings are read first, so whatever MakeControllerLine leaves alone keeps its
    // value. The read also fails for a path that is not a terminal, which gives the first message.
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        Fail(path + QStringLiteral(" is not a serial device"));
    MakeControllerLine(tio);
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        Fail(QStringLiteral("cannot set up ") + path);
}

// A terminal device the simulator reads and writes through its descriptor.
class TerminalLine : public SimLine {
public:
    // Takes ownership of both descriptors. Once a line object exists, an exception in the
    // functions that open it closes them through the destructor. Copying is deleted because a
    // second object would close the same numbers again.
    TerminalLine(int fd, int slaveFd, QString path)
        : SimLine(std::move(path)), fd_(fd), slaveFd_(slaveFd) {}
    ~TerminalLine() override {
        if (slaveFd_ >= 0)
            ::close(slaveFd_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    TerminalLine(const TerminalLine&) = delete;
    TerminalLine& operator=(const TerminalLine&) = delete;

    void FinishOutput(int maxMs) override;

protected:
    bool Wait(Ready ready, std::int64_t deadlineNs) override;
    qsizetype ReadAvailable(char* buffer, qsizetype size) override;
    qsizetype WriteAvailable(const char* bytes, qsizetype size) override;

private:
    int fd_ = -1;
    int slaveFd_ = -1; // pseudo-terminal only
};

// Returns true when the line is ready and false on a stop or when the deadline has passed; a
// failed or closed line throws. A wake-up through the stop pipe needs no branch of its own, since
// the next pass finds the flag set.
bool TerminalLine::Wait(Ready ready, std::int64_t deadlineNs) {
    const short events = ready == Ready::Read ? POLLIN : POLLOUT;
    for (;;) {
        if (StopRequested())
            return false;
        int timeoutMs = -1;
        if (deadlineNs != kNoDeadline) {
            const std::int64_t left = deadlineNs - NowNs();
            if (left <= 0)
                return false;
            // Rounded up to whole milliseconds: with 0.4 ms left, poll waits 1 ms. Rounding down
            // would give 0 and make the loop spin until the deadline.
            timeoutMs = int((left + kNsPerMs - 1) / kNsPerMs);
        }
        std::array<pollfd, 2> fds = {pollfd{fd_, events, 0}, pollfd{stopPipe[0], POLLIN, 0}};
        const int n = ::poll(fds.data(), stopPipe[0] >= 0 ? 2 : 1, timeoutMs);
        if (n < 0) {
            // A signal interrupted the wait. The next pass tests the stop flag and works out the
            // remaining time afresh.
            if (errno == EINTR)
                continue;
            Fail(QStringLiteral("cannot wait on ") + path());
        }
        // Readiness comes before the error flags, so bytes that arrived before a hang-up are still
        // read.
        if (fds[0].revents & events)
            return true;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            throw LineError((path() + QStringLiteral(" hung up")).toStdString());
    }
}

// Returns 0 when nothing is there at the moment, which sends the caller back to waiting. A 0 from
// read() itself means the end of the line and throws instead, as otherwise the caller would wait
// and read in circles.
qsizetype TerminalLine::ReadAvailable(char* buffer, qsizetype size) {
    const ssize_t n = ::read(fd_, buffer, std::size_t(size));
    if (n > 0)
        return qsizetype(n);
    if (n == 0)
        throw LineError((path() + QStringLiteral(" was closed")).toStdString());
    if (errno != EAGAIN && errno != EINTR)
        Fail(QStringLiteral("cannot read from ") + path());
    return 0;
}

// May take fewer bytes than offered, and the caller has to offer the rest again. A result of 0
// means that there is no room yet.
qsizetype TerminalLine::WriteAvailable(const char* bytes, qsizetype size) {
    const ssize_t n = ::write(fd_, bytes, std::size_t(size));
    if (n > 0)
        return qsizetype(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR)
        Fail(QStringLiteral("cannot write to ") + path());
    return 0;
}

void TerminalLine::FinishOutput(int maxMs) {
    if (slaveFd_ < 0) {
        tcdrain(fd_);
        return;
    }
    // A pseudo-terminal discards unread input when its master closes. Bytes written to the
    // master reach the slave's input queue a moment later, so the queue must be seen empty
    // twice, some milliseconds apart, after a first short wait.
    const std::int64_t end = DeadlineAfter(maxMs);
    // Counts empty checks in a row; pending input sets it back. Readings of 0, 12, 0, 0 end the
    // loop after the fourth.
    int emptyChecks = 0;
    Pause(20);
    while (emptyChecks < 2 && !StopRequested() && NowNs() < end) {
        int pending = 0;
        // Counts what the tool has not read yet. The queue can be asked because this side keeps
        // its own descriptor of the slave open.
        if (ioctl(slaveFd_, FIONREAD, &pending) != 0)
            return;
        emptyChecks = pending == 0 ? emptyChecks + 1 : 0;
        Pause(10);
    }
}

} // namespace

bool ServesLocalLines() {
    return true;
}

// Creates the pipe before the handlers, so that the first signal already finds it. A second call
// keeps the existing pipe. Both ends are non-blocking, which keeps the handler from hanging on a
// full pipe.
void InstallStopSignals() {
    if (stopPipe[0] < 0 && ::pipe2(stopPipe.data(), O_NONBLOCK | O_CLOEXEC) != 0)
        Fail(QStringLiteral("cannot create a pipe"));
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a sleep in progress ends at once
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
    // With SIGPIPE ignored, writing to a closed pipe returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() {
    return stopFlag;
}

// Takes the handler's path, so a wait in progress wakes just as it does for a signal. A stop is
// final: nothing here clears the flag again.
void RequestStop() {
    OnStopSignal(0);
}

void SleepUntil(std::int64_t deadlineNs) {
    // The stop pipe is watched with a time-out to the nanosecond: a stop ends the sleep at once,
    // and the pace of a line keeps to its byte times.
    while (!StopRequested()) {
        // A null time-out makes ppoll wait without limit, which is what kNoDeadline asks for. The
        // result of ppoll is not looked at, because each pass tests the flag and the clock again.
        timespec left{};
        timespec* timeout = nullptr;
        if (deadlineNs != kNoDeadline) {
            const std::int64_t ns = deadlineNs - NowNs();
            if (ns <= 0)
                return;
            // The nanosecond part must stay below one second: 1,500,000,000 ns become 1 s and
            // 500,000,000 ns.
            left = {time_t(ns / kNsPerSecond), long(ns % kNsPerSecond)};
            timeout = &left;
        }
        pollfd stop{stopPipe[0], POLLIN, 0};
        ::ppoll(&stop, stopPipe[0] >= 0 ? 1 : 0, timeout, nullptr);
    }
}

// The simulator works on the master, and the tool opens the slave under the line's path. The slave
// is also kept open here, so the master does not report a hang-up while no tool is connected, and
// FinishOutput can look into its queue.
std::unique_ptr<SimLine> SimLine::OpenPty() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        Fail(QStringLiteral("cannot create a pseudo-terminal"));
    std::array<char, 128> name{};
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name.data(), name.size()) != 0) {
        const int error = errno;
        ::close(master);
        Fail(QStringLiteral("cannot set up the pseudo-terminal"), error);
    }
    const QString path = QString::fromLocal8Bit(name.data());
    const int slave = ::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        const int error = errno;
        ::close(master);
        Fail(QStringLiteral("cannot open ") + path, error);
    }
    // The line owns both descriptors from here on, so the failures below need no close of their
    // own.
    auto line = std::make_unique<TerminalLine>(master, slave, path);
    SetControllerLine(slave, path);
    // The existing flags are kept and O_NONBLOCK is added. Without it, a read or write could block
    // past the deadline and a stop.
    if (fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) != 0)
        Fail(QStringLiteral("cannot set up the pseudo-terminal"));
    return line;
}

std::unique_ptr<SimLine> SimLine::OpenDevice(const QString& path) {
    const QByteArray native = path.toLocal8Bit();
    // O_NOCTTY keeps the device from becoming the process's controlling terminal, and O_NONBLOCK
    // keeps open() from waiting for a carrier signal.
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES)
            Fail(QStringLiteral("cannot open %1 (is this user in the device's group, e.g. "
                                "dialout? log out and in again after adding it)")
                     .arg(path),
                 EACCES);
        Fail(QStringLiteral("cannot open ") + path);
    }
    auto line = std::make_unique<TerminalLine>(fd, -1, path);
    // The lock is advisory, so it keeps out programs that also use flock. LOCK_NB makes a held
    // lock fail at once, and closing the descriptor gives the lock up.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        Fail(path + QStringLiteral(" is in use by another program"));
    SetControllerLine(fd, path);
    // Discards what was queued before the line was set up, so that old bytes are not read as part
    // of a handshake.
    tcflush(fd, TCIOFLUSH);
    return line;
}

} // namespace qn520::sim
