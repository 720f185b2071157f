#include "TransferRunner.h"

#include <QThread>

#include <exception>

namespace qn520 {
namespace {

// Posts each report to the runner's thread. Queued calls to one receiver are delivered in the
// order they were posted, so the observer sees the reports in transfer order.
class ForwardingObserver : public TransferObserver {
public:
    ForwardingObserver(QObject* receiver, TransferObserver& target)
        : receiver_(receiver), target_(target) {}

    void status(const QString& text) override {
        Post([text](TransferObserver& o) { o.status(text); });
    }
    void generalReceived(const ReceivedGeneral& general) override {
        Post([general](TransferObserver& o) { o.generalReceived(general); });
    }
    void zoneNamesReceived(const std::array<QString, kZoneLampCount>& names) override {
        Post([names](TransferObserver& o) { o.zoneNamesReceived(names); });
    }
    void deviceReceived(const DeviceRecord& record) override {
        Post([record](TransferObserver& o) { o.deviceReceived(record); });
    }
    void progress(int done, int total) override {
        Post([done, total](TransferObserver& o) { o.progress(done, total); });
    }

private:
    template <typename Call> void Post(Call call) {
        QMetaObject::invokeMethod(
            receiver_, [&target = target_, call = std::move(call)] { call(target); },
            Qt::QueuedConnection);
    }

    QObject* receiver_;
    TransferObserver& target_;
};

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
    stop_ = std::stop_source();
    thread_ = QThread::create([this, &observer, job = std::move(job), token = stop_.get_token()] {
        ForwardingObserver forward(this, observer);
        TransferOutcome outcome;
        try {
            outcome = job(forward, token);
        } catch (const std::exception& e) {
            outcome = InternalFailure(QString::fromUtf8(e.what()));
        } catch (...) {
            outcome = InternalFailure(QString());
        }
        QMetaObject::invokeMethod(
            this, [this, outcome] { Finish(outcome); }, Qt::QueuedConnection);
    });
    thread_->start();
}

void TransferRunner::RequestStop() {
    if (thread_)
        stop_.request_stop();
}

void TransferRunner::Finish(const TransferOutcome& outcome) {
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    emit finished(outcome);
}

} // namespace qn520
