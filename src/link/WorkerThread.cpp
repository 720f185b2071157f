/*
 * Hands reports from a worker thread to the object's own thread through a locked queue, with at
 * most one wake-up pending at a time. Start launches the work, Post queues and wakes, and Deliver
 * runs the reports and finally removes the thread.
 */
#include "WorkerThread.h"

#include <QThread>

namespace qn520 {

WorkerThread::~WorkerThread() {
    if (thread_) {
        stop_.request_stop();
        thread_->wait();
        delete thread_;
    }
}

void WorkerThread::Start(Work work) {
    Q_ASSERT(!thread_);
    stop_ = std::stop_source();
    {
        std::lock_guard lock(mutex_);
        queued_.clear();
        ended_ = false;
    }
    thread_ = QThread::create([this, work = std::move(work), token = stop_.get_token()] {
        work(token);
        // Set only after the work has returned, so a Deliver that sees ended_ has also taken its
        // last report.
        std::lock_guard lock(mutex_);
        ended_ = true;
        Wake();
    });
    thread_->start();
}

void WorkerThread::RequestStop() {
    if (thread_)
        stop_.request_stop();
}

void WorkerThread::Post(std::function<void()> report) {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(report));
    Wake();
}

void WorkerThread::Wake() {
    if (!std::exchange(wakePending_, true))
        QMetaObject::invokeMethod(this, "Deliver", Qt::QueuedConnection);
}

void WorkerThread::Deliver() {
    std::deque<std::function<void()>> reports;
    bool ended = false;
    {
        std::lock_guard lock(mutex_);
        reports.swap(queued_);
        ended = ended_;
        wakePending_ = false;
    }
    // Run without the lock, so the work can go on posting meanwhile.
    for (const auto& report : reports)
        report();
    if (!ended || !thread_)
        return;
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    emit finished();
}

} // namespace qn520
