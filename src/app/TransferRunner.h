#pragma once

#include "link/Transfer.h"

#include <QObject>

#include <functional>

class QThread;

namespace qn520 {

// Runs one transfer on a worker thread and hands everything it reports to the thread of this
// object (the GUI thread), in the order it was reported, so the window keeps painting while
// the port blocks and the model is changed only on the GUI thread.
class TransferRunner : public QObject {
    Q_OBJECT
public:
    // What the window does with each report; every handler runs on this object's thread.
    struct Handlers {
        std::function<void(const QString&)> status;
        std::function<void(const ReceivedGeneral&)> generalReceived;
        std::function<void(const std::array<QString, kZoneLampCount>&)> zoneNamesReceived;
        std::function<void(const DeviceRecord&)> deviceReceived;
        std::function<void(int, int)> progress;
        std::function<void(const TransferOutcome&)> finished;
    };
    using Job = std::function<TransferOutcome(TransferObserver&)>;

    explicit TransferRunner(QObject* parent = nullptr) : QObject(parent) {}
    // Waits for a transfer still running: it ends within the port's time-outs.
    ~TransferRunner() override;

    // Starts the job. One transfer at a time: the window takes no input while one runs.
    void Start(Job job, Handlers handlers);
    // Blocks until the running transfer has ended and its reports have been handled.
    void WaitForFinished();

private:
    void Finish(const TransferOutcome& outcome);

    QThread* thread_ = nullptr;
    Handlers handlers_;
};

} // namespace qn520
