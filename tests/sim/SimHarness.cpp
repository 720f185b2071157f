/*
 * Starts the simulator as a child process, learns from its first output line which terminal it
 * listens on, and plays the tool's part on that terminal. The protocol calls build on one another:
 * a handshake comes before a command, and a load has to be started before its records are
 * received. They share one write loop and one poll-based read loop, and report trouble as short,
 * empty or false results, so the calling test decides what counts as a failure.
 */
#include "SimHarness.h"

#include "link/DeviceRecord.h"
#include "link/PosixLineSettings.h"
#include "link/Protocol.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace qn520::simtest {

QString SimBinary() {
    return QStringLiteral(QN520_SIM_BINARY);
}

SimProcess::SimProcess(const QStringList& arguments) {
    process_.start(SimBinary(), arguments);
    if (!process_.waitForStarted(5000))
        return;
    const QByteArray prefix = "qn520-sim: listening on ";
    QDeadlineTimer deadline(5000);
    // The line may come in pieces, so this waits until a whole one is there. It gives up after
    // five seconds in all or when the program ends, and without a line path_ stays empty.
    while (!process_.canReadLine() && !deadline.hasExpired() &&
           process_.state() == QProcess::Running)
        process_.waitForReadyRead(int(deadline.remainingTime()));
    const QByteArray line = process_.readLine().trimmed();
    if (line.startsWith(prefix))
        path_ = QString::fromLocal8Bit(line.mid(prefix.size()));
}

SimProcess::~SimProcess() {
    // Every run ends with a clean stop; a crash or a sanitizer report in the simulator fails
    // the test that ran it.
    if (!stop(SIGTERM)) {
        process_.kill();
        process_.waitForFinished(3000);
        QTest::qFail("qn520-sim did not stop on SIGTERM", __FILE__, __LINE__);
        return;
    }
    const QString text = log();
    // UBSan by default prints its "runtime error:" line and lets the program go on, so the exit
    // status alone would not show it.
    if (process_.exitStatus() == QProcess::CrashExit || text.contains("Sanitizer") ||
        text.contains("runtime error:"))
        QTest::qFail(qPrintable("qn520-sim ended badly:\n" + text), __FILE__, __LINE__);
}

bool SimProcess::waitForExit(int timeoutMs) {
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(timeoutMs);
}

bool SimProcess::stop(int signal, int timeoutMs) {
    // processId() is 0 once the program has ended, and kill() with 0 would signal the test's own
    // process group.
    if (process_.state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(process_.processId()), signal);
    return waitForExit(timeoutMs);
}

QString SimProcess::log() {
    // Reading empties QProcess's buffer, so the text is gathered in log_ and earlier output can be
    // searched again.
    log_ += QString::fromLocal8Bit(process_.readAllStandardError());
    return log_;
}

bool SimProcess::waitForLog(const QString& text, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // waitForReadyRead() watches only the current channel, which is stdout until this call.
    process_.setReadChannel(QProcess::StandardError);
    while (!log().contains(text)) {
        if (deadline.hasExpired())
            return false;
        if (!process_.waitForReadyRead(int(std::min<qint64>(50, deadline.remainingTime()))))
            QThread::msleep(10);
    }
    return true;
}

ToolLine::ToolLine(const QString& path) {
    // O_NOCTTY keeps the terminal from becoming the test's controlling one; O_CLOEXEC keeps child
    // processes started later from holding it open.
    fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    termios tio{};
    tcgetattr(fd_, &tio);
    MakeControllerLine(tio);
    tcsetattr(fd_, TCSANOW, &tio);
    tcflush(fd_, TCIOFLUSH);
}

std::unique_ptr<ToolLine> ToolLine::Adopt(int fd) {
    std::unique_ptr<ToolLine> line(new ToolLine());
    line->fd_ = fd;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return line;
}

ToolLine::~ToolLine() {
    if (fd_ >= 0)
        ::close(fd_);
}

void ToolLine::write(QByteArrayView bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, std::size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
}

QByteArray ToolLine::read(int count, int timeoutMs, int gapMs) {
    QDeadlineTimer deadline(timeoutMs);
    QByteArray out;
    while (out.size() < count) {
        qint64 left = deadline.remainingTime();
        if (left <= 0)
            break;
        if (gapMs >= 0 && !out.isEmpty())
            left = std::min<qint64>(left, gapMs);
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready == 0 && gapMs >= 0 && !out.isEmpty())
            break;
        if (ready <= 0)
            continue;
        char buffer[256];
        // Asks for no more than is still missing, so bytes of the next reply stay queued for the
        // next call.
        const ssize_t n = ::read(
            fd_, buffer, std::min<std::size_t>(sizeof buffer, std::size_t(count - out.size())));
        if (n > 0)
            out.append(buffer, qsizetype(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break; // the simulator has gone away
    }
    return out;
}

bool ToolLine::quietFor(int ms) {
    return read(1, ms).isEmpty();
}

QByteArray ToolLine::handshake(int station, int timeoutMs) {
    const char byte = char(StationByte(station));
    write(QByteArrayView(&byte, 1));
    return read(kHandshakeReplySize, timeoutMs);
}

bool ToolLine::begin(QByteArrayView command, int station) {
    const QByteArray reply = handshake(station);
    if (reply.size() != kHandshakeReplySize || reply[3] != CR)
        return false;
    write(command);
    return read(1) == QByteArray(1, ACK);
}

QByteArray ToolLine::startLoad(int station) {
    if (!begin(kLoadCommand, station))
        return {};
    // 55 + 8 * 16 + 1 = 184 bytes: block and names are read in one go and get a single ACK.
    const int size = kGeneralBlockSize + kZoneLampCount * kZoneNameSize + 1;
    const QByteArray bytes = read(size);
    if (bytes.size() == size)
        write(QByteArray(1, ACK));
    return bytes;
}

QList<QByteArray> ToolLine::receiveRecords() {
    QList<QByteArray> records;
    // One turn more than there are slots leaves room for the end-of-table record, and the loop
    // still ends if that record never comes.
    for (int guard = 0; guard <= kSlotCount; ++guard) {
        const QByteArray record = read(kRecordSize);
        records << record;
        // The length is tested first, so only whole records are decoded. The end-of-table record
        // is kept but not acknowledged here.
        if (record.size() < kRecordSize || IsEndOfTable(DecodeDeviceRecord(record).index))
            break;
        write(QByteArray(1, ACK));
    }
    return records;
}

} // namespace qn520::simtest
