#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>

class QThread;

namespace qn520 {

// Runs one piece of blocking work (a transfer, a scan) on a thread of its own and carries what
// it reports to the thread of this object (the GUI thread), in the order it was reported, so a
// window keeps painting while a port blocks and its model is changed on its own thread only.
//
// The work posts each report into a queue guarded by a mutex and wakes this object's thread
// once; that thread takes out all the reports queued by then and runs them in order. The
// reports never travel inside Qt's events, so every access to what they carry is ordered by
// the mutex.
class WorkerThread : public QObject {
    Q_OBJECT
public:
    // The work; it ends soon after a stop request on the token.
    using Work = std::function<void(std::stop_token)>;

    explicit WorkerThread(QObject* parent = nullptr) : QObject(parent) {}
    // Asks work still running to stop and waits for it; reports not yet run are dropped.
    ~WorkerThread() override;

    // Starts the work. One at a time.
    void Start(Work work);
    // Asks the running work to stop.
    void RequestStop();
    bool IsRunning() const { return thread_ != nullptr; }

    // From the work's thread: report runs on this object's thread, after every report posted
    // before it.
    void Post(std::function<void()> report);

signals:
    // The work has returned and every report it posted has run; IsRunning() is false.
    void finished();

private:
    void Wake();
    // This object's thread: runs what is queued; after the end of the work, ends it.
    Q_INVOKABLE void Deliver();

    QThread* thread_ = nullptr;
    std::stop_source stop_;
    std::mutex mutex_; // guards the three members below
    std::deque<std::function<void()>> queued_;
    bool ended_ = false;
    bool wakePending_ = false;
};

} // namespace qn520
