#pragma once

#include <QString>

#include <optional>

namespace qn520 {

// Transfers over a device server that broke off after the handshake. The controller does not
// know: it waits out its own time-out for the rest of the transfer and answers no station byte
// meanwhile, so a transfer started at once finds no controller. A note of the break is kept
// for a minute, in a small file of the user's runtime folder (or cache folder), so that the next
// transfer to the same address, from the window or from qn520-cli, can say what is going on.

// How long a controller may wait for the rest of a transfer before it listens again: as long
// as this tool waits for each reply.
inline constexpr int kControllerGiveUpMs = 15000;

// A transfer over address (its URL) broke off now.
void NoteBrokenTransfer(const QString& address);
// Milliseconds since a transfer over address broke off, when that was within the last
// minute; nullopt otherwise.
std::optional<qint64> MsSinceBrokenTransfer(const QString& address);

// Beside the status of a transfer that broke off over a device server: wait before the next.
QString WaitAfterBreakHint();
// Whether a transfer that starts breakMs after the last one over its address broke off may
// find the controller still waiting for that one.
inline bool SoonAfterBreak(std::optional<qint64> breakMs) {
    return breakMs && *breakMs < kControllerGiveUpMs;
}
// Beside "Error connecting to Station N" when the transfer started breakMs after the last one
// over address broke off, and that was sinceMs ago: what is going on, and how long to wait.
QString AnswerAfterBreakHint(const QString& address, qint64 breakMs, qint64 sinceMs);

} // namespace qn520
