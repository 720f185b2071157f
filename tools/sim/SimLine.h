#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace qn520::sim {

// A failure of the line itself (the device went away, a system call failed): the simulator
// cannot go on.
class LineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stop (SIGINT, SIGTERM and SIGHUP) asks the simulator to stop. The handlers only set a
// flag and wake every wait on the line, so a stop is seen at once, even in the middle of a
// transfer.
void InstallStopSignals();
bool StopRequested();
// Asks for the stop from within the simulator (any thread), as a signal does.
void RequestStop();

// Whether the system gives the simulator pseudo-terminals and serial devices to serve (POSIX
// systems). Where it does not (Windows), it serves only a TCP port (--listen).
bool ServesLocalLines();

// The monotonic clock the line's deadlines are counted on.
std::int64_t NowNs();
inline constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();
// Sleeps until the clock reaches deadlineNs, or less when a stop is requested.
void SleepUntil(std::int64_t deadlineNs);

// The controller's end of the line: the master side of a pseudo-terminal the simulator
// creates, a serial device it is given, or a TCP port the tool connects to. Every wait on it
// also ends when a stop is requested; pacing, time-outs and draining are the same whatever
// carries the bytes.
class SimLine {
public:
    // A new pseudo-terminal. Its slave is set to raw mode and one descriptor of it stays open
    // for the simulator's whole run, so that the master never sees a hang-up when the tool
    // closes its side between transfers.
    static std::unique_ptr<SimLine> OpenPty();
    // A serial device, opened exclusively in raw mode at 2400 baud, 8 data bits, no parity,
    // one stop bit, without waiting for carrier.
    static std::unique_ptr<SimLine> OpenDevice(const QString& path);
    // A TCP port on host ("127.0.0.1", "localhost", "::1" ...) and port (0: one the system
    // picks), served to one connection at a time; the path is then tcp://HOST:PORT with the
    // port in use. Connections and their ends are told to log.
    static std::unique_ptr<SimLine> Listen(const QString& host, quint16 port,
                                           std::function<void(const QString&)> log);

    virtual ~SimLine() = default;
    SimLine(const SimLine&) = delete;
    SimLine& operator=(const SimLine&) = delete;

    // What the tool opens: the pseudo-terminal's slave, the device, or tcp://HOST:PORT.
    const QString& path() const { return path_; }

    // A paced line runs at 2400 baud in both directions, as a real line does: output leaves one
    // byte every 10/2400 s, on absolute deadlines counted from the start of each burst so the
    // pace does not drift, and input is taken in no faster than it would arrive.
    void setPaced(bool paced) { paced_ = paced; }

    // One byte, or nothing when none came within timeoutMs (-1: no limit) or a stop was
    // requested.
    std::optional<char> readByte(int timeoutMs);
    // Up to count bytes; fewer when the total time ran out or a stop was requested.
    QByteArray read(int count, int timeoutMs);
    // Writes all the bytes; false when the line took none for timeoutMs or a stop was
    // requested.
    bool write(QByteArrayView bytes, int timeoutMs);
    // Waits ms milliseconds (less when a stop is requested).
    void Pause(int ms);
    // Discards input until the line has been quiet for quietMs, or maxMs have passed: the rest
    // of an item the controller no longer listens to.
    int Drain(int quietMs, int maxMs);

    // Waits up to maxMs until the other side has taken what was written, so that the last
    // bytes of a transfer are not lost when the simulator exits right after it.
    virtual void FinishOutput(int maxMs) = 0;

protected:
    explicit SimLine(QString path) : path_(std::move(path)) {}

    enum class Ready { Read, Write };
    // Waits until the line can be read (or written); false on time-out or stop, or when the
    // line cannot carry bytes before the deadline at all.
    virtual bool Wait(Ready ready, std::int64_t deadlineNs) = 0;
    // What the line gives without waiting; 0 when nothing is there.
    virtual qsizetype ReadAvailable(char* buffer, qsizetype size) = 0;
    // How many of the bytes the line took without waiting; 0 when it took none.
    virtual qsizetype WriteAvailable(const char* bytes, qsizetype size) = 0;

    static std::int64_t DeadlineAfter(int timeoutMs);

private:
    bool WritePaced(QByteArrayView bytes, std::int64_t deadlineNs);
    // Waits until bytes just read would have arrived over a 2400-baud line.
    void AwaitPacedInput(qsizetype bytes);
    bool WriteAll(QByteArrayView bytes, std::int64_t deadlineNs);

    QString path_;
    bool paced_ = false;
    std::int64_t burstStartNs_ = 0;
    std::int64_t burstBytes_ = 0;
    std::int64_t inputDoneNs_ = 0;
};

} // namespace qn520::sim
