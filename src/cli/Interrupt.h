#pragma once

#include <memory>
#include <stop_token>

namespace qn520::cli {

// Turns an interruption into a stop request for the running transfers: on POSIX systems
// Ctrl-C (SIGINT), SIGTERM and a closed terminal (SIGHUP), each handler reset after its first
// signal (PosixInterrupt.cpp); on Windows Ctrl+C, Ctrl+Break, closing the console window,
// logging off and shutting down (WindowsInterrupt.cpp). A second Ctrl+C ends the program at
// once. A closed console gives the program a few seconds: the stop is requested, and the
// program is let go as soon as the watch ends.
//
// One watch at a time; the destructor puts the previous handling back.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    std::stop_token token() const { return source_.get_token(); }
    bool interrupted() const { return source_.stop_requested(); }

private:
    struct State;
    void Watch();

    std::stop_source source_;
    std::unique_ptr<State> state_;
};

} // namespace qn520::cli
