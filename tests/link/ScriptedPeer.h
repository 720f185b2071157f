#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace qn520::test {

// The controller's side of a pseudo-terminal, following a script in its own thread. The tool
// opens slavePath() like any serial device. The slave stays in the state the kernel gives it
// (cooked mode) until the tool configures it.
class ScriptedPeer {
public:
    struct Step {
        enum Kind { Expect, Collect, Send, Pause, Silence, Hangup } kind;
        QByteArray bytes; // Expect: what must arrive; Send: what goes out
        int count = 0;    // Collect: how many bytes to take, whatever they are
        int ms = 0;       // Pause, Silence: how long
    };
    static Step expect(const QByteArray& bytes) { return {Step::Expect, bytes, 0, 0}; }
    static Step collect(int count) { return {Step::Collect, {}, count, 0}; }
    static Step send(const QByteArray& bytes) { return {Step::Send, bytes, 0, 0}; }
    static Step pause(int ms) { return {Step::Pause, {}, 0, ms}; }
    // Nothing may arrive for ms.
    static Step silence(int ms) { return {Step::Silence, {}, 0, ms}; }
    // Closes the master: the tool's side sees a hang-up.
    static Step hangup() { return {Step::Hangup, {}, 0, 0}; }

    ScriptedPeer();
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    QString slavePath() const { return slavePath_; }

    // Runs the script in a thread. stepTimeoutMs bounds each Expect and Collect.
    void start(QList<Step> script, int stepTimeoutMs = 3000);
    // Waits for the script's thread; false when it is still running after timeoutMs.
    bool finish(int timeoutMs = 10000);

    // Empty when every step went as scripted; else what went wrong, with the step number.
    QString failure() const;
    // Every byte the tool sent, in order.
    QByteArray received() const;
    // Whether any file descriptor of this process other than the peer's own refers to the
    // slave: the tool's port is still open.
    bool toolHoldsSlave() const;

private:
    void run(QList<Step> script, int stepTimeoutMs);
    QByteArray readBytes(int count, int timeoutMs);
    void closeAll();

    std::atomic<int> master_{-1};
    std::atomic<int> slaveKeeper_{
        -1}; // keeps the master readable while the tool has not opened the slave
    QString slavePath_;
    std::thread thread_;
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    QString failure_;
    QByteArray received_;
};

} // namespace qn520::test
