/*
 * Runs a blocking job on a worker thread and replays its reports on the runner's own thread. The
 * job talks to a forwarding observer, which turns each call into a closure in a queue; a wake-up
 * posted to the runner's event loop then takes the queue out under the mutex and calls the
 * closures on the real observer. The outcome travels in a slot of its own and is handled after the
 * reports taken out with it; the thread is joined at that point and finished() emitted. The next
 * Start has to wait until then.
 */
#include "TransferRunner.h"

#include <QThread>

#include <exception>

namespace qn520 {

// Queues each report of the transfer for the runner's thread.
class ForwardingObserver : public TransferObserver {
public:
    explicit ForwardingObserver(TransferRunner& runner) : runner_(runner) {}

    void status(const QString& text) override {
        // Captured by value: the job's string may be gone by the time the closure runs.
        runner_.Queue([text](TransferObserver& o) { o.status(text); });
    }
    void generalReceived(const ReceivedGeneral& general) override {
        runner_.Queue([general](TransferObserver& o) { o.generalReceived(general); });
    }
    void zoneNamesReceived(const std::array<QString, kZoneLampCount>& names) override {
        runner_.Queue([names](TransferObserver& o) { o.zoneNamesReceived(names); });
    }
    void deviceReceived(const DeviceRecord& record) override {
        runner_.Queue([record](TransferObserver& o) { o.deviceReceived(record); });
    }
    void progress(int done, int total) override {
        runner_.Queue([done, total](TransferObserver& o) { o.progress(done, total); });
    }

private:
    TransferRunner& runner_;
};

namespace {

// What the user sees when the transfer code itself failed: the transfer ended, the port was
// closed, and the tool goes on.
TransferOutcome InternalFailure(const QString& what) {
    TransferOutcome outcome;
    outcome.messageKind = OutcomeMessage::Error;
    outcome.message = QStringLiteral("The transfer stopped on an internal error: %1\nThe port "
                                     "was closed. Try the transfer again.")
                          .arg(what.isEmpty() ? QStringLiteral("unknown error") : what);
    return outcome;
}

} // namespace

TransferRunner::~TransferRunner() {
    if (thread_) {
        stop_.request_stop();
        thread_->wait();
        delete thread_;
    }
}

void TransferRunner::Start(Job job, TransferObserver& observer) {
    Q_ASSERT(!thread_);
    observer_ = &observer;
    // A stop source stays stopped once asked, so each transfer needs a fresh one, made before its
    // token is captured below.
    stop_ = std::stop_source();
    thread_ = QThread::create([this, job = std::move(job), token = stop_.get_token()] {
        ForwardingObserver forward(*this);
        TransferOutcome outcome;
        try {
            outcome = job(forward, token);
        } catch (const std::exception& e) {
            outcome = InternalFailure(QString::fromUtf8(e.what()));
        } catch (...) {
            outcome = InternalFailure(QString());
        }
        QueueOutcome(std::move(outcome));
    });
    thread_->start();
}

void TransferRunner::RequestStop() {
    if (thread_)
        stop_.request_stop();
}

void TransferRunner::Queue(Report report) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(report));
    // Only the call that turns the flag from false to true posts a wake-up: ten reports queued
    // before the runner's thread gets round to them cost one Deliver.
    if (!std::exchange(wakePending_, true))
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

void TransferRunner::QueueOutcome(TransferOutcome outcome) {
    std::lock_guard lock(mutex_);
    outcome_ = std::move(outcome);
    if (!std::exchange(wakePending_, true))
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

void TransferRunner::Deliver() {
    std::deque<Report> reports;
    std::optional<TransferOutcome> outcome;
    {
        std::lock_guard lock(mutex_);
        reports.swap(queued_);
        outcome.swap(outcome_);
        // Cleared under the same lock as the swap, so a report queued right afterwards posts a new
        // wake-up and is not left lying.
        wakePending_ = false;
    }
    for (const Report& report : reports)
        report(*observer_);
    if (!outcome)
        return;
    // Queuing the outcome is the worker's last act, so this wait is short. thread_ is cleared
    // before the signal so that a slot may start the next transfer.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    emit finished(*outcome);
}

} // namespace qn520
