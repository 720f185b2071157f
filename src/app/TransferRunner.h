#pragma once

#include "link/Transfer.h"
#include "link/WorkerThread.h"

#include <QObject>

#include <functional>
#include <stop_token>

namespace qn520 {

// Runs one transfer on a worker thread (WorkerThread) and hands everything it reports to an
// observer on the thread of this object (the GUI thread), in the order it was reported, so
// the window keeps painting while the port blocks and the model is changed only on the GUI
// thread.
class TransferRunner : public QObject {
    Q_OBJECT
public:
    // The transfer: it reports to the observer it is given and ends soon after a stop request
    // on the token.
    using Job = std::function<TransferOutcome(TransferObserver&, std::stop_token)>;

    explicit TransferRunner(QObject* parent = nullptr);
    // Asks a transfer still running to stop and waits for it: that takes at most a moment.
    ~TransferRunner() override;

    // Starts the job. One transfer at a time: the window takes no input while one runs. Every
    // report reaches observer on this object's thread; finished() comes after the last one.
    // An exception that escapes the job ends the transfer with its message in the error box;
    // the job's port is closed as it unwinds.
    void Start(Job job, TransferObserver& observer);
    // Asks the running transfer to stop; it then ends as cancelled, within about 100 ms.
    void RequestStop() { worker_->RequestStop(); }
    bool IsRunning() const { return worker_->IsRunning(); }

signals:
    void finished(const qn520::TransferOutcome& outcome);

private:
    friend class ForwardingObserver;

    // The worker hands a report on; it runs on this object's thread.
    void Forward(std::function<void(TransferObserver&)> report);

    WorkerThread* worker_;
    TransferObserver* observer_ = nullptr;
    TransferOutcome outcome_;
};

} // namespace qn520

Q_DECLARE_METATYPE(qn520::TransferOutcome)
