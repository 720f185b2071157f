#pragma once

#include <QList>
#include <QString>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>

namespace qn520::cli {

// What the progress line shows at one moment.
struct ProgressFigures {
    QString label;                   // "COM1", or "4 ports"
    double fraction = 0;             // of the device records, 0 to 1
    int devices = 0;                 // records done
    int totalDevices = -1;           // records to do; -1 when the controller does not say (load)
    std::optional<int> secondsLeft;  // once it can be estimated (only with a total)
    QString status;                  // shown while no record has moved yet
    std::optional<int> secondsSoFar; // since the command started
};

// The one-line bar, at most width characters: with a total, the share done and the time left
// ("COM1 [#########...........] 21/43 devices, 0:05 left"); without one, only what is known
// ("COM1: 21 devices received, 0:05 so far"), as a load cannot know how many records follow.
QString ProgressLine(const ProgressFigures& figures, int width);

// The progress of the transfers of one command on standard error, redrawn in place on one
// line. The transfers report from their threads; the main thread draws. Shown only when
// enabled (standard error is a terminal and --quiet was not given); otherwise every call does
// nothing.
class ProgressDisplay {
public:
    ProgressDisplay(QStringList labels, bool enabled, std::FILE* out = stderr);

    // From the transfers' threads: the port's last status text, and its records done out of
    // total (total -1 when unknown) with the fraction of the whole transfer.
    void status(int port, const QString& text);
    void progress(int port, double fraction, int devices, int totalDevices);

    // From the main thread: redraws the line, or removes it before other lines are written.
    void Draw();
    void Clear();

    bool enabled() const { return enabled_; }

private:
    struct Port {
        QString status;
        double fraction = 0;
        int devices = 0;
        int totalDevices = -1;
    };
    ProgressFigures Figures();

    QStringList labels_;
    bool enabled_;
    std::FILE* out_;
    std::mutex mutex_;
    QList<Port> ports_;
    std::chrono::steady_clock::time_point created_ = std::chrono::steady_clock::now();
    bool drawn_ = false;
    // Where the estimate starts: the first moment with progress, and the fraction then.
    std::optional<std::chrono::steady_clock::time_point> startTime_;
    double startFraction_ = 0;
};

} // namespace qn520::cli
