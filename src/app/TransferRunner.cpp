#include "TransferRunner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

namespace qn520 {
namespace {

// Posts each report to the runner's thread. Queued calls to one receiver are delivered in the
// order they were posted, so the window sees the reports in transfer order.
class ForwardingObserver : public TransferObserver {
public:
    ForwardingObserver(QObject* receiver, const TransferRunner::Handlers& handlers)
        : receiver_(receiver), handlers_(handlers) {}

    void status(const QString& text) override { Post(handlers_.status, text); }
    void generalReceived(const ReceivedGeneral& general) override {
        Post(handlers_.generalReceived, general);
    }
    void zoneNamesReceived(const std::array<QString, kZoneLampCount>& names) override {
        Post(handlers_.zoneNamesReceived, names);
    }
    void deviceReceived(const DeviceRecord& record) override {
        Post(handlers_.deviceReceived, record);
    }
    void progress(int done, int total) override {
        if (handlers_.progress)
            QMetaObject::invokeMethod(
                receiver_, [h = handlers_.progress, done, total] { h(done, total); },
                Qt::QueuedConnection);
    }

private:
    template <typename Handler, typename Value> void Post(const Handler& handler, Value value) {
        if (handler)
            QMetaObject::invokeMethod(
                receiver_, [handler, value = std::move(value)] { handler(value); },
                Qt::QueuedConnection);
    }

    QObject* receiver_;
    const TransferRunner::Handlers& handlers_;
};

} // namespace

TransferRunner::~TransferRunner() {
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

void TransferRunner::Start(Job job, Handlers handlers) {
    Q_ASSERT(!thread_);
    handlers_ = std::move(handlers);
    thread_ = QThread::create([this, job = std::move(job)] {
        ForwardingObserver observer(this, handlers_);
        const TransferOutcome outcome = job(observer);
        QMetaObject::invokeMethod(
            this, [this, outcome] { Finish(outcome); }, Qt::QueuedConnection);
    });
    thread_->start();
}

void TransferRunner::Finish(const TransferOutcome& outcome) {
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    const auto finished = handlers_.finished;
    handlers_ = {};
    if (finished)
        finished(outcome);
}

void TransferRunner::WaitForFinished() {
    while (thread_)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace qn520
