#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace qn520 {

// Shows what a transfer reports for each record at most once per interval: the first request
// runs show at once, the requests that come within the interval after it are run together at
// its end (show then shows the latest values), and Flush runs a pending one at once. A line
// at 2400 baud brings some four records a second and a fast one hundreds: the window is drawn
// the same few times a second either way.
class CoalescedShow : public QObject {
public:
    CoalescedShow(std::function<void()> show, int intervalMs, QObject* parent = nullptr);

    void Request();
    void Flush();
    // A pending request is dropped (a new transfer starts).
    void Reset();

    // How many times show has run.
    int shownCount() const { return shown_; }

private:
    void Show();

    std::function<void()> show_;
    QTimer timer_;
    bool pending_ = false;
    int shown_ = 0;
};

} // namespace qn520
