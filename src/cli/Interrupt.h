#pragma once

#include <stop_token>
#include <thread>

namespace qn520::cli {

// Turns Ctrl-C (SIGINT), SIGTERM and a closed terminal (SIGHUP) into a stop request for the
// running transfers. The handler only writes the signal's number into a pipe, which is safe
// in a signal handler; a watcher thread reads it and requests the stop. Each handler is
// reset after its first signal, so a second Ctrl-C ends the program at once.
//
// One watch at a time; the destructor puts the signals' previous handling back.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    std::stop_token token() const { return source_.get_token(); }
    bool interrupted() const { return source_.stop_requested(); }

private:
    void Watch();

    std::stop_source source_;
    int pipe_[2] = {-1, -1};
    std::thread watcher_;
};

} // namespace qn520::cli
