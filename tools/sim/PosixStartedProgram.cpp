#include "StartedProgram.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qn520::sim {

StartedProgram::~StartedProgram() {
    if (handle_ != -1)
        ::close(int(handle_));
}

void StartedProgram::Watch(qint64 pid) {
    // A descriptor of the process itself, which a new process of the same number cannot take.
    const long fd = ::syscall(SYS_pidfd_open, pid_t(pid), 0);
    handle_ = fd >= 0 ? qintptr(fd) : -1;
}

bool StartedProgram::WaitEnded(int waitMs) {
    if (handle_ == -1)
        return true;
    pollfd ended{int(handle_), POLLIN, 0};
    return ::poll(&ended, 1, waitMs) != 0;
}

void LeaveOwnConsole() {}

} // namespace qn520::sim
