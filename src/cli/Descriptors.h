#pragma once

#include <QString>

#include <vector>

namespace qn520::cli {

// A port's work needs two of the process's open files: the wakeup of its thread's event
// dispatcher, which Qt makes as the thread starts and without which the program ends on the
// spot, and the line itself. The ports are given them before their threads start, so that a
// port that cannot have them is turned away with a message and the others go on.
inline constexpr int kPortDescriptors = 2;

// Raises the process's limit of open files to the most it is allowed (POSIX); nothing
// elsewhere.
void RaiseOpenFileLimit();

// Open files kept for later: held from Take until Release or the end of the reserve, so that
// what needs them later finds them free. Where the system has no such limit (Windows) a Take
// always succeeds and holds nothing.
class DescriptorReserve {
public:
    DescriptorReserve() = default;
    ~DescriptorReserve() { Release(); }
    DescriptorReserve(DescriptorReserve&& other) noexcept : held_(std::move(other.held_)) {
        other.held_.clear();
    }
    DescriptorReserve& operator=(DescriptorReserve&& other) noexcept {
        if (this != &other) {
            Release();
            held_ = std::move(other.held_);
            other.held_.clear();
        }
        return *this;
    }
    DescriptorReserve(const DescriptorReserve&) = delete;
    DescriptorReserve& operator=(const DescriptorReserve&) = delete;

    // Takes count more; false, and none of them kept, when the process cannot open that many.
    bool Take(int count);
    // Gives count of those held back (all of them by default).
    void Release(int count = -1);

private:
    std::vector<int> held_;
};

// Why a port was turned away for want of open files, as one line without the port.
QString TooManyOpenFilesText();

} // namespace qn520::cli
