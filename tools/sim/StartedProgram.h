#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace qn520::sim {

// The program of --start, on its own: no child of the simulator that ends with it or with its
// console (on POSIX systems in a session of its own; on Windows not joined to the simulator's
// console). The simulator watches it to stop when it ends: PosixStartedProgram.cpp,
// WindowsStartedProgram.cpp.
class StartedProgram {
public:
    StartedProgram() = default;
    ~StartedProgram(); // lets go of the program, which goes on running
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Starts program with arguments; the message of the failure when it cannot be started.
    QString Start(const QString& program, const QStringList& arguments);
    // Waits at most waitMs for the program to end: true once it has (or it cannot be watched).
    bool WaitEnded(int waitMs);

private:
    // Keeps a handle of the process numbered pid to wait on.
    void Watch(qint64 pid);

    qintptr handle_ = -1;
};

// A simulator that starts a program from a console of its own (the Windows Start menu's demo)
// lets go of that console, so that no console window stays beside the program; its log is
// then not shown. Where the console is shared (a command prompt) or on POSIX systems, nothing
// changes.
void LeaveOwnConsole();

} // namespace qn520::sim
