#include "SimLine.h"

#include "link/PosixLineSettings.h"
#include "link/Protocol.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <limits>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace qn520::sim {
namespace {

constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kNsPerMs = 1'000'000;
// One byte on the line: start bit, 8 data bits, stop bit at 2400 baud.
constexpr std::int64_t kBitsPerByte = kBitsPerCharacter;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kBaud = kBaudRate;

volatile std::sig_atomic_t stopFlag = 0;
std::array<int, 2> stopPipe = {-1, -1};

void OnStopSignal(int) {
    stopFlag = 1;
    if (stopPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto n = ::write(stopPipe[1], &byte, 1);
    }
}

std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

std::int64_t DeadlineAfter(int timeoutMs) {
    return timeoutMs < 0 ? kNoDeadline : NowNs() + std::int64_t(timeoutMs) * kNsPerMs;
}

[[noreturn]] void Fail(const QString& what, int error = errno) {
    throw LineError(
        (what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

// The controller's end of the line is set up exactly as the tool's end.
void SetControllerLine(int fd, const QString& path) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        Fail(path + QStringLiteral(" is not a serial device"));
    MakeControllerLine(tio);
    if (tcsetattr(fd, TCSANOW, &tio) != 0)
        Fail(QStringLiteral("cannot set up ") + path);
}

} // namespace

void InstallStopSignals() {
    if (stopPipe[0] < 0 && ::pipe2(stopPipe.data(), O_NONBLOCK | O_CLOEXEC) != 0)
        Fail(QStringLiteral("cannot create a pipe"));
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a sleep in progress ends at once
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool StopRequested() {
    return stopFlag != 0;
}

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
    std::unique_ptr<SimLine> line(new SimLine(master, slave, path));
    SetControllerLine(slave, path);
    if (fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) != 0)
        Fail(QStringLiteral("cannot set up the pseudo-terminal"));
    return line;
}

std::unique_ptr<SimLine> SimLine::OpenDevice(const QString& path) {
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES)
            Fail(QStringLiteral("cannot open %1 (is this user in the device's group, e.g. "
                                "dialout? log out and in again after adding it)")
                     .arg(path),
                 EACCES);
        Fail(QStringLiteral("cannot open ") + path);
    }
    std::unique_ptr<SimLine> line(new SimLine(fd, -1, path));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        Fail(path + QStringLiteral(" is in use by another program"));
    SetControllerLine(fd, path);
    tcflush(fd, TCIOFLUSH);
    return line;
}

SimLine::SimLine(int fd, int slaveFd, QString path)
    : fd_(fd), slaveFd_(slaveFd), path_(std::move(path)) {}

SimLine::~SimLine() {
    if (slaveFd_ >= 0)
        ::close(slaveFd_);
    if (fd_ >= 0)
        ::close(fd_);
}

bool SimLine::Wait(short events, std::int64_t deadlineNs) {
    for (;;) {
        if (StopRequested())
            return false;
        int timeoutMs = -1;
        if (deadlineNs != kNoDeadline) {
            const std::int64_t left = deadlineNs - NowNs();
            if (left <= 0)
                return false;
            timeoutMs = int((left + kNsPerMs - 1) / kNsPerMs);
        }
        std::array<pollfd, 2> fds = {pollfd{fd_, events, 0}, pollfd{stopPipe[0], POLLIN, 0}};
        const int n = ::poll(fds.data(), stopPipe[0] >= 0 ? 2 : 1, timeoutMs);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(QStringLiteral("cannot wait on ") + path_);
        }
        if (fds[0].revents & events)
            return true;
        if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
            throw LineError((path_ + QStringLiteral(" hung up")).toStdString());
    }
}

void SimLine::AwaitPacedInput(qsizetype bytes) {
    // The tool's side of a pseudo-terminal delivers its bytes at once; a real line would carry
    // them one every 10/2400 s. The controller takes them in at that pace, so that a send
    // costs the time it costs on the wire.
    inputDoneNs_ =
        std::max(inputDoneNs_, NowNs()) + std::int64_t(bytes) * kBitsPerByte * kNsPerSecond / kBaud;
    const timespec ts{time_t(inputDoneNs_ / kNsPerSecond), long(inputDoneNs_ % kNsPerSecond)};
    while (!StopRequested() &&
           clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

std::optional<char> SimLine::readByte(int timeoutMs) {
    const QByteArray bytes = read(1, timeoutMs);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes[0];
}

QByteArray SimLine::read(int count, int timeoutMs) {
    const std::int64_t deadline = DeadlineAfter(timeoutMs);
    QByteArray out;
    while (out.size() < count && Wait(POLLIN, deadline)) {
        std::array<char, 256> buffer{};
        const auto want = std::min<std::size_t>(buffer.size(), std::size_t(count - out.size()));
        const qsizetype got = ReadAvailable(buffer.data(), want);
        out.append(buffer.data(), got);
        if (paced_ && got > 0)
            AwaitPacedInput(got);
    }
    return out;
}

qsizetype SimLine::ReadAvailable(char* buffer, std::size_t size) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n > 0)
        return qsizetype(n);
    if (n == 0)
        throw LineError((path_ + QStringLiteral(" was closed")).toStdString());
    if (errno != EAGAIN && errno != EINTR)
        Fail(QStringLiteral("cannot read from ") + path_);
    return 0;
}

bool SimLine::WriteSome(QByteArrayView bytes, qsizetype& done, std::int64_t deadlineNs) {
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, std::size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            Fail(QStringLiteral("cannot write to ") + path_);
        if (!Wait(POLLOUT, deadlineNs))
            return false;
    }
    return true;
}

bool SimLine::WritePaced(QByteArrayView bytes, std::int64_t deadlineNs) {
    // Byte k of a burst has fully arrived at the far end k + 1 byte times after the burst
    // began, and is handed over then.
    auto due = [this](std::int64_t k) {
        return burstStartNs_ + (k + 1) * kBitsPerByte * kNsPerSecond / kBaud;
    };
    // A line that has been idle for more than a byte's time starts a new burst now; otherwise
    // the next byte keeps its place in the running burst.
    if (burstBytes_ == 0 || NowNs() > due(burstBytes_)) {
        burstStartNs_ = NowNs();
        burstBytes_ = 0;
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const std::int64_t at = due(burstBytes_);
        const timespec ts{time_t(at / kNsPerSecond), long(at % kNsPerSecond)};
        while (!StopRequested() &&
               clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
        if (StopRequested())
            return false;
        qsizetype done = 0;
        if (!WriteSome(bytes.sliced(i, 1), done, deadlineNs))
            return false;
        ++burstBytes_;
    }
    return true;
}

bool SimLine::write(QByteArrayView bytes, int timeoutMs) {
    const std::int64_t deadline = DeadlineAfter(timeoutMs);
    if (paced_)
        return WritePaced(bytes, deadline);
    qsizetype done = 0;
    return WriteSome(bytes, done, deadline);
}

void SimLine::Pause(int ms) {
    const std::int64_t deadline = DeadlineAfter(ms);
    while (!StopRequested()) {
        const std::int64_t left = deadline - NowNs();
        if (left <= 0)
            return;
        pollfd stop{stopPipe[0], POLLIN, 0};
        ::poll(&stop, stopPipe[0] >= 0 ? 1 : 0, int((left + kNsPerMs - 1) / kNsPerMs));
    }
}

void SimLine::FinishOutput(int maxMs) {
    if (slaveFd_ < 0) {
        tcdrain(fd_);
        return;
    }
    // Bytes written to the master reach the slave's input queue a moment later, so the queue
    // must be seen empty twice, some milliseconds apart, after a first short wait.
    const std::int64_t end = DeadlineAfter(maxMs);
    int emptyChecks = 0;
    Pause(20);
    while (emptyChecks < 2 && !StopRequested() && NowNs() < end) {
        int pending = 0;
        if (ioctl(slaveFd_, FIONREAD, &pending) != 0)
            return;
        emptyChecks = pending == 0 ? emptyChecks + 1 : 0;
        Pause(10);
    }
}

int SimLine::Drain(int quietMs, int maxMs) {
    const std::int64_t end = DeadlineAfter(maxMs);
    int discarded = 0;
    while (Wait(POLLIN, std::min(DeadlineAfter(quietMs), end))) {
        std::array<char, 256> buffer{};
        discarded += int(ReadAvailable(buffer.data(), buffer.size()));
    }
    return discarded;
}

} // namespace qn520::sim
