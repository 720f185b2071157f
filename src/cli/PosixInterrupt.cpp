#include "Interrupt.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace qn520::cli {
namespace {

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

// The pipe's write end, for the handler.
volatile std::sig_atomic_t gWriteEnd = -1;

struct sigaction gPrevious[kSignals.size()];

// The byte that ends the watcher.
constexpr unsigned char kQuit = 0;

void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(gWriteEnd, &byte, 1);
    errno = saved;
}

} // namespace

// The handler only writes the signal's number into a pipe, which is safe in a signal handler;
// a watcher thread reads it and requests the stop.
struct InterruptWatch::State {
    int pipe[2] = {-1, -1};
    std::thread watcher;
};

InterruptWatch::InterruptWatch() : state_(std::make_unique<State>()) {
    if (::pipe2(state_->pipe, O_CLOEXEC) != 0)
        return; // no watch: the signals keep their default effect
    ::fcntl(state_->pipe[1], F_SETFL, O_NONBLOCK);
    gWriteEnd = state_->pipe[1];
    state_->watcher = std::thread([this] { Watch(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &gPrevious[i]);
}

InterruptWatch::~InterruptWatch() {
    if (!state_->watcher.joinable())
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &gPrevious[i], nullptr);
    const unsigned char quit = kQuit;
    [[maybe_unused]] const ssize_t written = ::write(state_->pipe[1], &quit, 1);
    state_->watcher.join();
    gWriteEnd = -1;
    ::close(state_->pipe[0]);
    ::close(state_->pipe[1]);
}

void InterruptWatch::Watch() {
    for (;;) {
        unsigned char byte = kQuit;
        const ssize_t got = ::read(state_->pipe[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || byte == kQuit)
            return;
        source_.request_stop();
    }
}

} // namespace qn520::cli
