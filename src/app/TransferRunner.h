#pragma once

#include "link/Transfer.h"

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

class QThread;

namespace qn520 {

// Runs one transfer on a worker thread and hands everything it reports to an observer on the
// thread of this object (the GUI thread), in the order it was reported, so the window keeps
// painting while the port blocks and the model is changed only on the GUI thread.
//
// The worker puts each report into a queue guarded by a mutex and wakes this object's thread
// once; that thread takes out all the reports queued by then and hands them on in order. The
// reports never travel inside Qt's events, so every access to them is ordered by the mutex.
class TransferRunner : public QObject {
    Q_OBJECT
public:
    // The transfer: it reports to the observer it is given and ends soon after a stop request
    // on the token.
    using Job = std::function<TransferOutcome(TransferObserver&, std::stop_token)>;

    explicit TransferRunner(QObject* parent = nullptr) : QObject(parent) {}
    // Asks a transfer still running to stop and waits for it: that takes at most a moment.
    ~TransferRunner() override;

    // Starts the job. One transfer at a time: the window takes no input while one runs. Every
    // report reaches observer on this object's thread; finished() comes after the last one.
    // An exception that escapes the job ends the transfer with its message in the error box;
    // the job's port is closed as it unwinds.
    void Start(Job job, TransferObserver& observer);
    // Asks the running transfer to stop; it then ends as cancelled, within about 100 ms.
    void RequestStop();
    bool IsRunning() const { return thread_ != nullptr; }

signals:
    void finished(const qn520::TransferOutcome& outcome);

private:
    using Report = std::function<void(TransferObserver&)>;
    friend class ForwardingObserver;

    // Worker side: queues a report, and the outcome at the end.
    void Queue(Report report);
    void QueueOutcome(TransferOutcome outcome);
    // GUI side: hands on what is queued; after the outcome, ends the transfer.
    Q_INVOKABLE void Deliver();

    QThread* thread_ = nullptr;
    TransferObserver* observer_ = nullptr;
    std::stop_source stop_;
    std::mutex mutex_; // guards the three members below
    std::deque<Report> queued_;
    std::optional<TransferOutcome> outcome_;
    bool wakePending_ = false;
};

} // namespace qn520

Q_DECLARE_METATYPE(qn520::TransferOutcome)
