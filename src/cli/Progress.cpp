/*
 * Folds what several transfers report into one terminal line that is redrawn in place. status and
 * progress store each port's latest values under mutex_; Draw has Figures combine them under the
 * same lock, passes the result to ProgressLine for the text and writes it out. Figures also moves
 * the starting point of the time estimate, so the estimate depends on how often and when Draw
 * runs. drawn_ links Draw and Clear and has no lock, so both belong on one thread.
 */
#include "Progress.h"

#include "Console.h"
#include "Output.h"

#include <algorithm>
#include <cmath>

namespace qn520::cli {
namespace {

// Cells between the brackets: a fraction of 0.49 gives 11.76, rounded to 12 '#' and 12 '.'.
constexpr int kBarWidth = 24;

// Minutes are not carried into hours: 65 gives "1:05" and 3725 gives "62:05".
QString Clock(int seconds) {
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString ProgressLine(const ProgressFigures& f, int width) {
    QString line;
    if (f.devices == 0 && f.fraction <= 0) {
        line = f.label + QStringLiteral(": ") +
               (f.status.isEmpty() ? QStringLiteral("opening the port") : f.status);
    } else if (f.totalDevices < 0) {
        line = QStringLiteral("%1: %2 received").arg(f.label, DeviceCount(f.devices));
        if (f.secondsSoFar)
            line += QStringLiteral(", %1 so far").arg(Clock(*f.secondsSoFar));
    } else {
        // The clamp keeps filled within 0 to kBarWidth, so neither run of characters below gets a
        // negative length.
        const double fraction = std::clamp(f.fraction, 0.0, 1.0);
        const int filled = int(std::lround(fraction * kBarWidth));
        line = QStringLiteral("%1 [%2%3] %4/%5")
                   .arg(f.label, QString(filled, u'#'), QString(kBarWidth - filled, u'.'))
                   .arg(f.devices)
                   .arg(DeviceCount(f.totalDevices));
        if (f.secondsLeft)
            line += QStringLiteral(", %1 left").arg(Clock(*f.secondsLeft));
    }
    // The line never wraps: a wrapped line could not be redrawn in place.
    return line.left(std::max(0, width - 1));
}

// ports_ takes its size from labels_, not from the moved-from parameter, so labels_ must stay
// declared before it.
ProgressDisplay::ProgressDisplay(QStringList labels, bool enabled, std::FILE* out)
    : labels_(std::move(labels)), enabled_(enabled), out_(out), ports_(labels_.size()) {}

void ProgressDisplay::status(int port, const QString& text) {
    if (!enabled_)
        return;
    const std::lock_guard lock(mutex_);
    ports_[port].status = text;
}

void ProgressDisplay::progress(int port, double fraction, int devices, int totalDevices) {
    if (!enabled_)
        return;
    const std::lock_guard lock(mutex_);
    Port& p = ports_[port];
    p.fraction = fraction;
    p.devices = devices;
    p.totalDevices = totalDevices;
}

ProgressFigures ProgressDisplay::Figures() {
    const std::lock_guard lock(mutex_);
    ProgressFigures f;
    f.label =
        labels_.size() == 1 ? labels_.constFirst() : QStringLiteral("%1 ports").arg(labels_.size());
    bool totalsKnown = true;
    int total = 0;
    for (const Port& p : ports_) {
        // Every port weighs the same however many devices it has: 0.5 and 0.25 on two ports give
        // 0.375.
        f.fraction += p.fraction / double(ports_.size());
        f.devices += p.devices;
        // One port without a total makes the whole total unknown; a port that has not reported yet
        // counts as such, since it starts at -1.
        totalsKnown = totalsKnown && p.totalDevices >= 0;
        total += p.totalDevices;
        if (f.status.isEmpty())
            f.status = p.status;
    }
    f.totalDevices = totalsKnown ? total : -1;

    const auto now = std::chrono::steady_clock::now();
    f.secondsSoFar = int(std::chrono::duration_cast<std::chrono::seconds>(now - created_).count());
    // Without a total the fraction says where in the 300 slots the last record stood, not how
    // much of the transfer is done: no estimate is made from it.
    if (f.totalDevices < 0) {
        startTime_.reset();
    } else if (!startTime_ && f.fraction > 0) {
        // The clock starts at the first progress, so the time spent opening the port does not slow
        // the estimated rate.
        startTime_ = now;
        startFraction_ = f.fraction;
    } else if (startTime_ && f.fraction > startFraction_) {
        // From 0.25 to 0.5 in 8 s the rate is 0.03125 a second, which leaves 16 s for the other
        // half.
        const double seconds = std::chrono::duration<double>(now - *startTime_).count();
        const double rate = (f.fraction - startFraction_) / seconds;
        f.secondsLeft = int(std::ceil((1.0 - f.fraction) / rate));
    }
    return f;
}

void ProgressDisplay::Draw() {
    if (!enabled_)
        return;
    const QString line = ProgressLine(Figures(), TerminalColumns(out_));
    // The erase comes after the text, so the tail of a longer earlier line goes without the line
    // flickering empty.
    WriteTerminalText(out_, u'\r' + line + QStringLiteral("\033[K"));
    std::fflush(out_);
    drawn_ = true;
}

void ProgressDisplay::Clear() {
    if (!enabled_ || !drawn_)
        return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    drawn_ = false;
}

} // namespace qn520::cli
