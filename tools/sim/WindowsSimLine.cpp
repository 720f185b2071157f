// The simulator's line on Windows. Windows has no pseudo-terminals, and the simulator does not
// drive a COM port here: opening either fails with a message that says so, and no line is
// ever made. Ctrl+C, Ctrl+Break and closing the console ask the simulator to stop, as the
// signals do on POSIX systems.
#include "SimLine.h"

#include <atomic>
#include <windows.h>

namespace qn520::sim {
namespace {

std::atomic<bool> stopFlag = false;

BOOL WINAPI OnConsoleEvent(DWORD) {
    stopFlag = true;
    return TRUE;
}

[[noreturn]] void NoLine(const QString& what) {
    throw LineError((what + QStringLiteral(" is not available on Windows; run qn520-sim on a "
                                           "POSIX system to serve a pseudo-terminal or a "
                                           "serial device"))
                        .toStdString());
}

} // namespace

void InstallStopSignals() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool StopRequested() {
    return stopFlag;
}

std::unique_ptr<SimLine> SimLine::OpenPty() {
    NoLine(QStringLiteral("A pseudo-terminal"));
}

std::unique_ptr<SimLine> SimLine::OpenDevice(const QString& path) {
    NoLine(QStringLiteral("The serial device ") + path);
}

// No SimLine is made on Windows (both openings above fail), so what follows never runs on a
// line; it is here for the controller, which is built the same for every system.
SimLine::SimLine(int fd, int slaveFd, QString path)
    : fd_(fd), slaveFd_(slaveFd), path_(std::move(path)) {}

SimLine::~SimLine() = default;

std::optional<char> SimLine::readByte(int) {
    NoLine(path_);
}

QByteArray SimLine::read(int, int) {
    NoLine(path_);
}

bool SimLine::write(QByteArrayView, int) {
    NoLine(path_);
}

void SimLine::Pause(int) {
    NoLine(path_);
}

int SimLine::Drain(int, int) {
    NoLine(path_);
}

void SimLine::FinishOutput(int) {
    NoLine(path_);
}

} // namespace qn520::sim
