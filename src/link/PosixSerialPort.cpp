#include "PosixSerialPort.h"

#include "PortAccess.h"

#include <QFile>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace qn520 {

namespace {

qint64 MonotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Raw binary bytes at 2400 8N1: no echo, no line editing, no CR/NL translation, no software
// flow control, receiver on, modem control lines not needed for reading. Hardware flow
// control and the modem lines keep the driver's setting.
void MakeRaw(termios& t) {
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                           IXOFF | IXANY | INPCK);
    t.c_oflag &= ~tcflag_t(OPOST);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_cc[VMIN] = 0; // reads are paced by poll()
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, B2400);
    ::cfsetospeed(&t, B2400);
}

} // namespace

PortOpenResult PosixSerialPort::Open(const QString& device, ReadTimeouts timeouts) {
    PortOpenResult result;
    const QByteArray path = QFile::encodeName(device);
    // O_NONBLOCK so the open does not wait for carrier; cleared once the port is set up.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.errorCode = errno;
        result.error = OpenFailureMessage(result.errorCode, device);
        return result;
    }
    auto fail = [&](int error) {
        ::close(fd);
        result.errorCode = error;
        result.error = OpenFailureMessage(error, device);
        return std::move(result);
    };
    // The advisory lock first: when another opener holds the device, its TIOCEXCL must be left
    // alone.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno);
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        return fail(errno);
    ::ioctl(fd, TIOCEXCL);
    MakeRaw(settings);
    ::tcsetattr(fd, TCSANOW, &settings);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    ::tcflush(fd, TCIOFLUSH);
    result.port.reset(new PosixSerialPort(fd, device, timeouts));
    return result;
}

PosixSerialPort::PosixSerialPort(int fd, QString device, ReadTimeouts timeouts)
    : fd_(fd), device_(std::move(device)), timeouts_(timeouts) {}

PosixSerialPort::~PosixSerialPort() {
    close();
}

void PosixSerialPort::close() {
    if (fd_ < 0)
        return;
    // Let the last bytes (the end-of-table record) go out, but not for ever: with hardware flow
    // control and no peer, the driver would hold close() for its closing wait of up to 30 s.
    // At 2400 baud a byte takes about 4.2 ms.
    int pending = 0;
    if (::ioctl(fd_, TIOCOUTQ, &pending) == 0 && pending > 0) {
        const qint64 deadline = MonotonicMs() + 200 + qint64(pending) * 5;
        while (::ioctl(fd_, TIOCOUTQ, &pending) == 0 && pending > 0 && MonotonicMs() < deadline)
            ::usleep(5000);
        if (pending > 0) // held back by flow control: drop it rather than wait
            ::tcflush(fd_, TCOFLUSH);
    }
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
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, std::size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? done : -1;
        }
        done += n;
    }
    return done;
}

ReadResult PosixSerialPort::read(qsizetype count) {
    ReadResult result;
    if (fd_ < 0) {
        result.failed = true;
        return result;
    }
    result.data.resize(count);
    qsizetype got = 0;
    const qint64 start = MonotonicMs();
    qint64 lastByte = 0;
    while (got < count) {
        const qint64 now = MonotonicMs();
        qint64 wait = start + timeouts_.totalMs - now;
        if (got > 0)
            wait = std::min(wait, lastByte + timeouts_.interByteMs - now);
        if (wait <= 0)
            break;
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(wait));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            result.failed = true;
            break;
        }
        if (ready == 0)
            continue; // the loop head decides whether time is up
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(fd_, result.data.data() + got, std::size_t(count - got));
            if (n > 0) {
                got += n;
                lastByte = MonotonicMs();
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            result.failed = true; // 0 bytes from a readable device: hung up
            break;
        }
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            result.failed = true;
            break;
        }
    }
    result.data.truncate(got);
    return result;
}

} // namespace qn520
