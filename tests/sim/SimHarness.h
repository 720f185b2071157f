#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// The test's side of the simulator: the real qn520-sim program started as a child process on
// a pseudo-terminal it creates, and a small scripted "tool" that opens the printed slave path
// raw and talks to it with short time-outs of its own.
namespace qn520::simtest {

// A running qn520-sim. The constructor starts it and reads the "listening on" line; the
// destructor stops it if it is still running.
class SimProcess {
public:
    explicit SimProcess(const QStringList& arguments);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The path from "qn520-sim: listening on PATH", empty when the line did not come.
    const QString& path() const { return path_; }
    QProcess& process() { return process_; }
    // Waits for the program to end (true at once when it already has).
    bool waitForExit(int timeoutMs = 3000);
    // Sends a signal and waits for the exit; false when it did not exit within timeoutMs.
    bool stop(int signal, int timeoutMs = 3000);
    // Everything the program wrote on stderr so far.
    QString log();
    // Waits until the log holds text; false when it did not within timeoutMs.
    bool waitForLog(const QString& text, int timeoutMs = 2000);

private:
    QProcess process_;
    QString path_;
    QString log_;
};

// The tool's end of the line: a terminal device opened raw and non-blocking.
class ToolLine {
public:
    explicit ToolLine(const QString& path);
    // Wraps a descriptor the test already holds (the master of its own pseudo-terminal).
    static std::unique_ptr<ToolLine> Adopt(int fd);
    ~ToolLine();
    ToolLine(const ToolLine&) = delete;
    ToolLine& operator=(const ToolLine&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    void write(QByteArrayView bytes);
    // Up to count bytes, or fewer when timeoutMs have passed in all or, with gapMs, when
    // that long passed between two bytes once the first had come.
    QByteArray read(int count, int timeoutMs = 2000, int gapMs = -1);
    // True when nothing at all arrives within ms.
    bool quietFor(int ms);
    // The station byte, then the four-byte reply (whatever came of it within timeoutMs).
    QByteArray handshake(int station, int timeoutMs = 2000);

    // Handshake and command word; true when the command word was acknowledged.
    bool begin(QByteArrayView command, int station = 1);
    // A load up to the records: handshake, "QNS", the general block and the zone names, which
    // it acknowledges when they came whole. Gives the block and the names as they came.
    QByteArray startLoad(int station = 1);
    // After the names of a load have been acknowledged: acknowledges every device record and
    // collects them, up to and including the end-of-table record (or a short one).
    QList<QByteArray> receiveRecords();

private:
    ToolLine() = default;
    int fd_ = -1;
};

// The simulator's program, built next to the tests.
QString SimBinary();

// Bytes written as a C string literal with embedded NULs: Bytes("ab\0c").
template <std::size_t N> QByteArray Bytes(const char (&literal)[N]) {
    return QByteArray(literal, qsizetype(N - 1));
}

} // namespace qn520::simtest
