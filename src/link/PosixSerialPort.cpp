#include "PosixSerialPort.h"

#include "PollWait.h"
#include "PortAccess.h"
#include "PosixLineSettings.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace qn520 {

namespace {

qint64 MonotonicMs() {
    return MonotonicUs() / 1000;
}

// The longest close() lets queued output drain: the end-of-table record (57 bytes) takes about
// 240 ms at 2400 baud.
constexpr qint64 kMaxDrainMs = 1000;

// The driver's own wait for output when the device is closed is up to 30 s on many adapters;
// by then the transfer has decided its outcome, so the port is closed without it. Setting it
// needs privileges on some drivers: without them the output has been discarded anyway.
void SkipClosingWait(int fd) {
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0 || serial.closing_wait == ASYNC_CLOSING_WAIT_NONE)
        return;
    serial.closing_wait = ASYNC_CLOSING_WAIT_NONE;
    ::ioctl(fd, TIOCSSERIAL, &serial);
}

} // namespace

Result<std::unique_ptr<PosixSerialPort>> PosixSerialPort::Open(const QString& device,
                                                               ReadTimeouts timeouts) {
    const QByteArray path = QFile::encodeName(device);
    // O_NONBLOCK so the open does not wait for carrier; it stays set, as every read and write
    // waits on poll().
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Failure{OpenFailureMessage(errno, device), errno};
    auto fail = [&](int error, const QString& message) {
        ::close(fd);
        return Failure{message, error};
    };
    // Closed before the message looks for the device's holders, so that this opener is not
    // among them.
    auto openFailed = [&](int error) {
        ::close(fd);
        return Failure{OpenFailureMessage(error, device), error};
    };
    // The advisory lock first: when another opener holds the device, its TIOCEXCL must be left
    // alone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return openFailed(errno);
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return openFailed(errno);
    if (::ioctl(fd, TIOCEXCL) != 0)
        return openFailed(errno);
    const termios saved = settings;
    auto setupFailed = [&](int error) {
        ::tcsetattr(fd, TCSANOW, &saved);
        ::ioctl(fd, TIOCNXCL);
        return fail(error, SetupFailureMessage(error, device));
    };
    MakeControllerLine(settings);
    if (::tcsetattr(fd, TCSANOW, &settings) != 0)
        return setupFailed(errno);
    // tcsetattr() succeeds when the driver took any part of the settings: read them back.
    termios taken{};
    if (::tcgetattr(fd, &taken) != 0)
        return setupFailed(errno);
    if (!IsControllerLine(taken))
        return setupFailed(EINVAL);
    if (::tcflush(fd, TCIOFLUSH) != 0)
        return setupFailed(errno);
    return std::unique_ptr<PosixSerialPort>(new PosixSerialPort(fd, device, timeouts, saved));
}

PosixSerialPort::PosixSerialPort(int fd, QString device, ReadTimeouts timeouts, termios saved)
    : fd_(fd), device_(std::move(device)), timeouts_(timeouts), saved_(saved) {}

PosixSerialPort::~PosixSerialPort() {
    close();
}

void PosixSerialPort::close() {
    if (fd_ < 0)
        return;
    // Let the last bytes (the end-of-table record) go out, but only as long as the line needs
    // for them: with a stuck line or a peer that does not read, the queue never empties. At
    // 2400 baud a byte takes about 4.2 ms.
    int pending = 0;
    if (::ioctl(fd_, TIOCOUTQ, &pending) == 0 && pending > 0) {
        const qint64 deadline = MonotonicMs() + std::min(200 + qint64(pending) * 5, kMaxDrainMs);
        while (!stopRequested() && ::ioctl(fd_, TIOCOUTQ, &pending) == 0 && pending > 0 &&
               MonotonicMs() < deadline)
            ::usleep(5000);
        // The transfer has decided its outcome: what the line did not take is dropped.
        if (pending > 0)
            ::tcflush(fd_, TCOFLUSH);
    }
    SkipClosingWait(fd_);
    // The port may be another program's (a scan opens every port): it gets its settings back.
    ::tcsetattr(fd_, TCSANOW, &saved_);
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

bool PosixSerialPort::purge() {
    return fd_ >= 0 && ::tcflush(fd_, TCIOFLUSH) == 0;
}

qsizetype PosixSerialPort::write(QByteArrayView bytes) {
    if (fd_ < 0)
        return -1;
    const qint64 deadline = MonotonicUs() + qint64(timeouts_.totalMs) * 1000;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, std::size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            break;
        // The driver's queue is full: wait until the line takes more.
        short revents = 0;
        if (WaitReady(fd_, POLLOUT, deadline, *this, revents) <= 0 ||
            (revents & (POLLERR | POLLHUP | POLLNVAL)))
            break;
    }
    return done > 0 ? done : -1;
}

ReadResult PosixSerialPort::read(qsizetype count) {
    ReadResult result;
    if (fd_ < 0) {
        result.failed = true;
        return result;
    }
    result.data.resize(count);
    qsizetype got = 0;
    const qint64 deadline = MonotonicUs() + qint64(timeouts_.totalMs) * 1000;
    qint64 lastByte = 0;
    while (got < count) {
        qint64 until = deadline;
        if (got > 0)
            until = std::min(until, lastByte + qint64(timeouts_.interByteMs) * 1000);
        short revents = 0;
        const int ready = WaitReady(fd_, POLLIN, until, *this, revents);
        if (ready == 0)
            break; // time is up, or a stop
        if (ready < 0) {
            result.failed = true;
            break;
        }
        if (revents & POLLIN) {
            const ssize_t n = ::read(fd_, result.data.data() + got, std::size_t(count - got));
            if (n > 0) {
                got += n;
                lastByte = MonotonicUs();
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            result.failed = true; // 0 bytes from a readable device: hung up
            break;
        }
        if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
            result.failed = true;
            break;
        }
    }
    result.stopped = stopRequested();
    result.data.truncate(got);
    return result;
}

Result<std::unique_ptr<SerialPort>> OpenSerialDevice(const QString& device, ReadTimeouts timeouts) {
    auto opened = PosixSerialPort::Open(device, timeouts);
    if (!opened)
        return opened.failure();
    return std::unique_ptr<SerialPort>(std::move(opened).value());
}

} // namespace qn520
