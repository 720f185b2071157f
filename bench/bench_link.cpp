// Times a full send and a full load of 300 devices against a fast scripted controller on a
// pseudo-terminal (no 2400-baud pacing) and prints the time per record. The pause after the
// general block of a send is set to 0, so only the tool and the line are timed.
//
// Two figures per transfer:
//  - wall: elapsed time of the whole transfer divided by the records; includes the
//    controller thread and the pseudo-terminal round trip of every acknowledgement;
//  - tool CPU: CPU time of the thread that runs the transfer, divided by the records: the
//    tool's own work per record.

#include "ScriptedPeer.h"
#include "link/DeviceRecord.h"
#include "link/LoadFromDevice.h"
#include "link/SendToDevice.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace qn520;
using qn520::test::ScriptedPeer;

namespace {

// Fixes the tables, both scripts and the divisor of the per-record figures, so these stay in
// agreement.
constexpr int kDevices = 300;
// Odd, so the middle sample is a true median: index 7 / 2 = 3, the fourth of seven.
constexpr int kRuns = 7;

// Only differences between two readings of the same clock mean anything here.
double NowMs(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Ignores status texts and counts the records received; main checks that count after a load.
class CountingObserver : public TransferObserver {
public:
    int records = 0;
    void status(const QString&) override {}
    void deviceReceived(const DeviceRecord&) override { ++records; }
};

// Slot 7 gets ID 1007, capcode 1000007 and text "Device 7". The scripts walk the same slots 1 to
// kDevices in ascending order.
DeviceTable FullTable() {
    DeviceTable table;
    table.Initialise();
    for (int n = 1; n <= kDevices; ++n) {
        table[n].deviceId = 1000 + n;
        StoreField(table[n].capcode, QByteArray::number(1000000 + n));
        StoreField(table[n].text, "Device " + QByteArray::number(n));
    }
    return table;
}

// Opens both scripts: the peer waits for one byte, then answers with four.
QList<ScriptedPeer::Step> Handshake() {
    return {ScriptedPeer::expect("\x7B"), ScriptedPeer::send("01x\r")};
}

// The override has to carry the same number as comNumber, as that is how the transfer is led to
// the peer's pseudo-terminal.
LinkSetup SetupFor(const ScriptedPeer& peer) {
    LinkSetup setup;
    setup.comNumber = 1;
    setup.ports.setOverride(1, peer.slavePath());
    setup.afterGeneralPauseMs = 0;
    return setup;
}

struct Sample {
    double wallMs = 0;
    double cpuMs = 0;
};

// Takes the samples by value, so sorting leaves the caller's list alone; it must not be empty.
// Wall and CPU times are sorted separately, so the two medians may come from different runs. A
// wall time of 150 ms over 300 records prints as 500 us/record.
void Report(const char* what, std::vector<Sample> samples) {
    auto perRecordUs = [](double ms) {
        return ms * 1000.0 / kDevices;
    };
    std::sort(samples.begin(), samples.end(),
              [](const Sample& a, const Sample& b) { return a.wallMs < b.wallMs; });
    const Sample& median = samples[samples.size() / 2];
    std::vector<double> cpu;
    for (const Sample& s : samples)
        cpu.push_back(s.cpuMs);
    std::sort(cpu.begin(), cpu.end());
    std::printf("%-5s %d records, %zu runs: wall median %.1f ms (%.1f us/record, best %.1f "
                "us/record); tool CPU median %.2f ms (%.2f us/record)\n",
                what, kDevices, samples.size(), median.wallMs, perRecordUs(median.wallMs),
                perRecordUs(samples.front().wallMs), cpu[cpu.size() / 2],
                perRecordUs(cpu[cpu.size() / 2]));
}

// Runs one transfer against a peer that follows script; false when it did not complete.
template <typename Transfer>
bool Run(const char* what, const QList<ScriptedPeer::Step>& script, Transfer transfer,
         Sample& sample) {
    ScriptedPeer peer;
    peer.start(script);
    CountingObserver observer;
    // The CPU clock is that of the calling thread, so work done on the controller's thread is left
    // out of it. The peer has already been started and its start is not timed.
    const double wall0 = NowMs(CLOCK_MONOTONIC), cpu0 = NowMs(CLOCK_THREAD_CPUTIME_ID);
    const TransferOutcome outcome = transfer(SetupFor(peer), observer);
    // Both clocks are read before peer.finish(), which keeps the wait for the peer out of the
    // figures.
    sample = {NowMs(CLOCK_MONOTONIC) - wall0, NowMs(CLOCK_THREAD_CPUTIME_ID) - cpu0};
    peer.finish();
    // Both ends must agree: the transfer has to report completion and the peer must have met no
    // departure from its script.
    if (!outcome.completed || !peer.failure().isEmpty()) {
        std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(peer.failure()));
        return false;
    }
    return true;
}

// The controller's side of a send. The table and values must be the ones given to SendToDevice,
// since the peer expects exactly their encoded bytes. Each record is acknowledged singly, which
// puts one round trip per record into the wall time.
QList<ScriptedPeer::Step> SendScript(const DeviceTable& table, const GeneralSendValues& values) {
    QList<ScriptedPeer::Step> script = Handshake();
    script << ScriptedPeer::expect("QNR\r") << ScriptedPeer::send(QByteArray(1, ACK))
           << ScriptedPeer::expect(EncodeGeneralSendBlock(values))
           << ScriptedPeer::send(QByteArray(1, ACK));
    for (int n = 1; n <= kDevices; ++n)
        script << ScriptedPeer::expect(EncodeDeviceRecord(n, table[n]))
               << ScriptedPeer::send(QByteArray(1, ACK));
    // The script ends here, with no acknowledgement for the end record.
    script << ScriptedPeer::expect(EndOfTableRecord());
    return script;
}

// The controller's side of a load, with the roles turned round: the peer sends the records and
// waits for an ACK after each. The general block and the zone names go out one after the other and
// share a single ACK.
QList<ScriptedPeer::Step> LoadScript(const DeviceTable& table) {
    QList<ScriptedPeer::Step> script = Handshake();
    script << ScriptedPeer::expect("QNS\r") << ScriptedPeer::send(QByteArray(1, ACK))
           << ScriptedPeer::send("0102010520000630001234500000000010020030040050060070080")
           << ScriptedPeer::send(QByteArray(kZoneNamesSize, 'N') + "x")
           << ScriptedPeer::expect(QByteArray(1, ACK));
    for (int n = 1; n <= kDevices; ++n)
        script << ScriptedPeer::send(EncodeDeviceRecord(n, table[n]))
               << ScriptedPeer::expect(QByteArray(1, ACK));
    script << ScriptedPeer::send(EndOfTableRecord());
    return script;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const DeviceTable table = FullTable();
    // The clock and date are fixed texts, so the block the script expects and the block sent come
    // from the same values in every run.
    const GeneralSendValues values = *BuildGeneralSendValues(
        [] {
            SiteSettings s;
            s.currentHour = "10", s.currentMinute = "20", s.currentSecond = "30";
            s.currentDate = "06/15/26";
            return s;
        }(),
        ZoneLampList::Defaults(), ShortDateLayout{});
    std::printf("pause after the general block: 0 ms (excluded); line not paced\n");
    std::vector<Sample> sends, loads;
    // Both scripts are built once, ahead of the runs, so encoding the peer's bytes does not count
    // as the tool's CPU time.
    const auto sendScript = SendScript(table, values);
    const auto loadScript = LoadScript(table);
    int loaded = 0;
    // Sends and loads alternate, so a change in the machine's load falls on both. Any failed run
    // ends the program before a figure is printed.
    for (int run = 0; run < kRuns; ++run) {
        Sample s;
        const bool sent = Run(
            "send", sendScript,
            [&](const LinkSetup& setup, CountingObserver& observer) {
                return SendToDevice(setup, values, table, observer);
            },
            s);
        if (!sent)
            return 1;
        sends.push_back(s);
        const bool received = Run(
            "load", loadScript,
            [&](const LinkSetup& setup, CountingObserver& observer) {
                const TransferOutcome outcome = LoadFromDevice(setup, observer);
                // The observer lives only inside Run, so its count is copied out here for the
                // check below.
                loaded = observer.records;
                return outcome;
            },
            s);
        // Report divides by kDevices whatever arrived, so a load with fewer records would give a
        // false time per record.
        if (!received || loaded != kDevices)
            return 1;
        loads.push_back(s);
    }
    Report("send", sends);
    Report("load", loads);
    return 0;
}
