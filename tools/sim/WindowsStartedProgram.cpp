#include "StartedProgram.h"

#include <windows.h>

namespace qn520::sim {

StartedProgram::~StartedProgram() {
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void StartedProgram::Watch(qint64 pid) {
    const HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    handle_ = h ? reinterpret_cast<qintptr>(h) : -1;
}

bool StartedProgram::WaitEnded(int waitMs) {
    if (handle_ == -1)
        return true;
    return WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), DWORD(waitMs)) != WAIT_TIMEOUT;
}

void LeaveOwnConsole() {
    // A console that the simulator alone is on was made for it when it started.
    DWORD processes[2] = {};
    if (GetConsoleProcessList(processes, 2) == 1)
        FreeConsole();
}

} // namespace qn520::sim
