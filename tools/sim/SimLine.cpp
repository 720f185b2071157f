#include "SimLine.h"

#include "link/Protocol.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace qn520::sim {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// One byte on the line: start bit, 8 data bits, stop bit at 2400 baud.
constexpr std::int64_t kBitsPerByte = kBitsPerCharacter;
constexpr std::int64_t kBaud = kBaudRate;

// When byte k of a burst that began at startNs has fully arrived at the far end.
std::int64_t ByteDue(std::int64_t startNs, std::int64_t k) {
    return startNs + (k + 1) * kBitsPerByte * kNsPerSecond / kBaud;
}

} // namespace

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t SimLine::DeadlineAfter(int timeoutMs) {
    return timeoutMs < 0 ? kNoDeadline : NowNs() + std::int64_t(timeoutMs) * kNsPerMs;
}

void SimLine::AwaitPacedInput(qsizetype bytes) {
    // The tool's side delivers its bytes at once; a real line would carry them one every
    // 10/2400 s. The controller takes them in at that pace, so that a send costs the time it
    // costs on the wire.
    inputDoneNs_ =
        std::max(inputDoneNs_, NowNs()) + std::int64_t(bytes) * kBitsPerByte * kNsPerSecond / kBaud;
    SleepUntil(inputDoneNs_);
}

std::optional<char> SimLine::readByte(int timeoutMs) {
    const QByteArray bytes = read(1, timeoutMs);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes[0];
}

QByteArray SimLine::read(int count, int timeoutMs) {
    const std::int64_t deadline = DeadlineAfter(timeoutMs);
    QByteArray out;
    while (out.size() < count && Wait(Ready::Read, deadline)) {
        std::array<char, 256> buffer{};
        const auto want = std::min<qsizetype>(qsizetype(buffer.size()), count - out.size());
        const qsizetype got = ReadAvailable(buffer.data(), want);
        out.append(buffer.data(), got);
        if (paced_ && got > 0)
            AwaitPacedInput(got);
    }
    return out;
}

bool SimLine::WriteAll(QByteArrayView bytes, std::int64_t deadlineNs) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qsizetype n = WriteAvailable(bytes.data() + done, bytes.size() - done);
        done += n;
        if (n == 0 && !Wait(Ready::Write, deadlineNs))
            return false;
    }
    return true;
}

bool SimLine::WritePaced(QByteArrayView bytes, std::int64_t deadlineNs) {
    // A line that has been idle for more than a byte's time starts a new burst now; otherwise
    // the next byte keeps its place in the running burst.
    if (burstBytes_ == 0 || NowNs() > ByteDue(burstStartNs_, burstBytes_)) {
        burstStartNs_ = NowNs();
        burstBytes_ = 0;
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        SleepUntil(ByteDue(burstStartNs_, burstBytes_));
        if (StopRequested() || !WriteAll(bytes.sliced(i, 1), deadlineNs))
            return false;
        ++burstBytes_;
    }
    return true;
}

bool SimLine::write(QByteArrayView bytes, int timeoutMs) {
    const std::int64_t deadline = DeadlineAfter(timeoutMs);
    if (paced_)
        return WritePaced(bytes, deadline);
    return WriteAll(bytes, deadline);
}

void SimLine::Pause(int ms) {
    SleepUntil(DeadlineAfter(ms));
}

int SimLine::Drain(int quietMs, int maxMs) {
    const std::int64_t end = DeadlineAfter(maxMs);
    int discarded = 0;
    while (Wait(Ready::Read, std::min(DeadlineAfter(quietMs), end))) {
        std::array<char, 256> buffer{};
        discarded += int(ReadAvailable(buffer.data(), qsizetype(buffer.size())));
    }
    return discarded;
}

} // namespace qn520::sim
