#include "TransferRunner.h"

#include <exception>

namespace qn520 {

// Hands each report of the transfer to the runner's thread.
class ForwardingObserver : public TransferObserver {
public:
    explicit ForwardingObserver(TransferRunner& runner) : runner_(runner) {}

    void status(const QString& text) override {
        runner_.Forward([text](TransferObserver& o) { o.status(text); });
    }
    void generalReceived(const ReceivedGeneral& general) override {
        runner_.Forward([general](TransferObserver& o) { o.generalReceived(general); });
    }
    void zoneNamesReceived(const std::array<QString, kZoneLampCount>& names) override {
        runner_.Forward([names](TransferObserver& o) { o.zoneNamesReceived(names); });
    }
    void deviceReceived(const DeviceRecord& record) override {
        runner_.Forward([record](TransferObserver& o) { o.deviceReceived(record); });
    }
    void progress(int done, int total) override {
        runner_.Forward([done, total](TransferObserver& o) { o.progress(done, total); });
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

TransferRunner::TransferRunner(QObject* parent) : QObject(parent), worker_(new WorkerThread(this)) {
    connect(worker_, &WorkerThread::finished, this, [this] { emit finished(outcome_); });
}

TransferRunner::~TransferRunner() {
    // The transfer reports through this object: it ends before anything of it goes.
    delete worker_;
}

void TransferRunner::Start(Job job, TransferObserver& observer) {
    observer_ = &observer;
    worker_->Start([this, job = std::move(job)](std::stop_token stop) {
        ForwardingObserver forward(*this);
        TransferOutcome outcome;
        try {
            outcome = job(forward, std::move(stop));
        } catch (const std::exception& e) {
            outcome = InternalFailure(QString::fromUtf8(e.what()));
        } catch (...) {
            outcome = InternalFailure(QString());
        }
        worker_->Post([this, outcome = std::move(outcome)] { outcome_ = outcome; });
    });
}

void TransferRunner::Forward(std::function<void(TransferObserver&)> report) {
    worker_->Post([this, report = std::move(report)] { report(*observer_); });
}

} // namespace qn520
