/*
 * Limits how often show_ runs: a Request with the timer idle shows at once, later ones only set
 * pending_, and the timeout shows once for them all.
 */
#include "CoalescedShow.h"

#include <utility>

namespace qn520 {

CoalescedShow::CoalescedShow(std::function<void()> show, int intervalMs, QObject* parent)
    : QObject(parent), show_(std::move(show)) {
    timer_.setSingleShot(true);
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (pending_)
            Show();
    });
}

void CoalescedShow::Request() {
    if (timer_.isActive()) {
        pending_ = true;
        return;
    }
    Show();
}

void CoalescedShow::Flush() {
    if (pending_)
        Show();
}

void CoalescedShow::Reset() {
    pending_ = false;
    timer_.stop();
}

void CoalescedShow::Show() {
    // Clearing pending_ and starting the timer before show_ makes a Request from inside show_ wait
    // instead of recursing.
    pending_ = false;
    ++shown_;
    timer_.start();
    show_();
}

} // namespace qn520
