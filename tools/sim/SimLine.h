#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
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

// SIGINT, SIGTERM and SIGHUP ask the simulator to stop. The handlers only set a flag and wake
// every wait on the line, so a stop is seen at once, even in the middle of a transfer.
void InstallStopSignals();
bool StopRequested();

// The controller's end of the serial line: the master side of a pseudo-terminal the simulator
// creates, or a serial device it is given. Reads and writes wait on poll(); every wait also
// ends when a stop is requested.
class SimLine {
public:
    // A new pseudo-terminal. Its slave is set to raw mode and one descriptor of it stays open
    // for the simulator's whole run, so that the master never sees a hang-up when the tool
    // closes its side between transfers.
    static std::unique_ptr<SimLine> OpenPty();
    // A serial device, opened exclusively in raw mode at 2400 baud, 8 data bits, no parity,
    // one stop bit, without waiting for carrier.
    static std::unique_ptr<SimLine> OpenDevice(const QString& path);

    ~SimLine();
    SimLine(const SimLine&) = delete;
    SimLine& operator=(const SimLine&) = delete;

    // The path the tool opens: the pseudo-terminal's slave, or the device.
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

    // Waits up to maxMs until the other side has taken what was written: a pseudo-terminal
    // discards unread input when its master closes, so the simulator calls this before it
    // exits after a transfer.
    void FinishOutput(int maxMs);

private:
    SimLine(int fd, int slaveFd, QString path);
    // Waits for the line to become readable (or writable); false on time-out or stop.
    bool Wait(short events, std::int64_t deadlineNs);
    // What one read() call gives without waiting; 0 when nothing is there.
    qsizetype ReadAvailable(char* buffer, std::size_t size);
    bool WritePaced(QByteArrayView bytes, std::int64_t deadlineNs);
    // Waits until bytes just read would have arrived over a 2400-baud line.
    void AwaitPacedInput(qsizetype bytes);
    bool WriteSome(QByteArrayView bytes, qsizetype& done, std::int64_t deadlineNs);

    int fd_ = -1;
    int slaveFd_ = -1; // pseudo-terminal only
    QString path_;
    bool paced_ = false;
    std::int64_t burstStartNs_ = 0;
    std::int64_t burstBytes_ = 0;
    std::int64_t inputDoneNs_ = 0;
};

} // namespace qn520::sim
