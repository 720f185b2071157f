#include "PortWork.h"

#include "Output.h"

#include "link/DeviceLink.h"
#include "link/GeneralBlock.h"
#include "link/LoadFromDevice.h"
#include "link/Protocol.h"
#include "link/SendToDevice.h"

#include <QDateTime>
#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qn520::cli {

Result<QList<ResolvedPort>> ResolvePorts(const QList<PortChoice>& choices, ComPortMap& ports) {
    for (const PortChoice& choice : choices)
        if (choice.comNumber > 0 && !choice.device.isEmpty())
            ports.setOverride(choice.comNumber, choice.device);
    QList<ResolvedPort> resolved;
    for (const PortChoice& choice : choices) {
        ResolvedPort port;
        port.choice = choice;
        port.label =
            choice.comNumber > 0 ? QStringLiteral("COM%1").arg(choice.comNumber) : choice.device;
        port.device = choice.comNumber > 0 ? ports.device(choice.comNumber) : choice.device;
        for (const ResolvedPort& earlier : resolved) {
            auto same = [](const QString& a, const QString& b) {
                const QString ca = QFileInfo(a).canonicalFilePath();
                const QString cb = QFileInfo(b).canonicalFilePath();
                return !a.isEmpty() && (a == b || (!ca.isEmpty() && ca == cb));
            };
            if (earlier.label == port.label || same(earlier.device, port.device))
                return Failure{QStringLiteral("%1 and %2 are the same device (%3); give each "
                                              "port once")
                                   .arg(earlier.choice.given, choice.given, port.device)};
        }
        resolved.append(port);
    }
    return resolved;
}

// Reports the transfers of one port: the status texts and the progress go to the display,
// the data a load receives to the snapshot being filled.
class PortWork::Observer : public TransferObserver {
public:
    Observer(PortWork& work, LoadSnapshot* snapshot) : work_(work), snapshot_(snapshot) {}

    void status(const QString& text) override {
        work_.lastStatus_ = text;
        if (text.startsWith(QStringLiteral("Connected to Station ")))
            work_.connected_ = true;
        work_.progress_->status(work_.index_, text);
    }
    void generalReceived(const ReceivedGeneral& general) override {
        if (snapshot_)
            snapshot_->generalReceived(general);
    }
    void zoneNamesReceived(const std::array<QString, kZoneLampCount>& names) override {
        if (snapshot_)
            snapshot_->zoneNamesReceived(names);
    }
    void deviceReceived(const DeviceRecord& record) override {
        if (snapshot_)
            snapshot_->deviceReceived(record);
        ++received_;
    }
    void progress(int done, int total) override {
        const double fraction = total > 0 ? double(done) / total : 0.0;
        // A load counts the records received; the controller does not say how many follow.
        if (snapshot_)
            work_.progress_->progress(work_.index_, fraction, received_, -1);
        else
            work_.progress_->progress(work_.index_, fraction, done, total);
    }

private:
    PortWork& work_;
    LoadSnapshot* snapshot_;
    int received_ = 0;
};

PortWork::PortWork(int index, ResolvedPort port, const TransferSettings& settings,
                   ProgressDisplay& progress)
    : index_(index), port_(std::move(port)), settings_(&settings), progress_(&progress) {}

LinkSetup PortWork::Setup(int station, int beforeLoadPauseMs) const {
    LinkSetup setup;
    setup.beforeLoadPauseMs = beforeLoadPauseMs;
    setup.ports = settings_->ports;
    setup.timeouts = settings_->timeouts;
    setup.stop = settings_->stop;
    setup.stationText = QString::number(station);
    if (port_.choice.comNumber > 0) {
        setup.comNumber = port_.choice.comNumber;
    } else {
        setup.openPort = [device = port_.device, ports = settings_->ports,
                          timeouts = settings_->timeouts, stop = settings_->stop] {
            return OpenDevicePath(device, ports, timeouts, stop);
        };
    }
    return setup;
}

bool PortWork::Ended(const TransferOutcome& outcome, const QString& cancelledText) {
    if (outcome.completed)
        return true;
    if (outcome.cancelled) {
        cancelled_ = true;
        failure_ = lastStatus_ + QStringLiteral(": ") + cancelledText;
    } else if (outcome.messageKind != OutcomeMessage::None) {
        failure_ = OneLine(outcome.message);
    } else if (!outcome.hint.isEmpty()) {
        failure_ = lastStatus_ + QStringLiteral(". ") + outcome.hint;
    } else if (IsConnectFailedStatus(lastStatus_) && !settings_->noAnswerHint.isEmpty()) {
        failure_ = lastStatus_ + QStringLiteral(". ") + settings_->noAnswerHint;
    } else {
        failure_ = lastStatus_;
    }
    // The line goes on after the failure ("; site.ini was not written"): a message's own
    // closing full stop is left out, as the status texts have none.
    if (failure_.endsWith(u'.') && !failure_.endsWith(QStringLiteral("..")))
        failure_.chop(1);
    return false;
}

std::optional<Configuration> PortWork::Load(int station, int pauseMs) {
    connected_ = false;
    LoadSnapshot snapshot;
    Observer observer(*this, &snapshot);
    const TransferOutcome outcome = LoadFromDevice(Setup(station, pauseMs), observer);
    if (!Ended(outcome, QStringLiteral("interrupted")))
        return std::nullopt;
    return snapshot.ControllerConfiguration();
}

bool PortWork::Send(const Configuration& configuration, int station) {
    connected_ = false;
    const Result<GeneralSendValues> values =
        GeneralSendValuesAt(configuration.settings, configuration.zones,
                            QDateTime::currentDateTime(), settings_->dateLayout);
    if (!values) {
        failure_ = OneLine(values.message());
        return false;
    }
    Observer observer(*this, nullptr);
    const TransferOutcome outcome =
        SendToDevice(Setup(station), *values, configuration.devices, observer);
    // After the handshake the controller may already have taken part of the new
    // configuration.
    return Ended(outcome, connected_
                              ? QStringLiteral("interrupted, the controller holds only part of the "
                                               "configuration; send again to complete it")
                              : QStringLiteral("interrupted before anything was sent"));
}

bool PortWork::Verify(const Configuration& configuration, int station, bool afterSend) {
    const std::optional<Configuration> controller =
        Load(station, afterSend ? kBeforeVerifyPauseMs : 0);
    if (!controller)
        return false;
    // What a send of the file leaves in a controller: eight zone lamps, absent ones blank.
    differences_ = CompareConfigurations(AsSentToController(configuration), *controller);
    held_ = controller;
    return true;
}

ExitStatus PortWork::exitStatus() const {
    if (!failure_.isEmpty())
        return ExitStatus::Transfer;
    return differences_.isEmpty() ? ExitStatus::Success : ExitStatus::Differences;
}

std::vector<PortWork> RunSideBySide(const QList<ResolvedPort>& ports,
                                    const TransferSettings& settings, ProgressDisplay& progress,
                                    const std::function<void(PortWork&)>& work) {
    std::vector<PortWork> works;
    works.reserve(std::size_t(ports.size()));
    for (qsizetype i = 0; i < ports.size(); ++i)
        works.emplace_back(int(i), ports[i], settings, progress);

    std::mutex mutex;
    std::condition_variable ended;
    std::size_t running = works.size();
    std::vector<std::thread> threads;
    for (PortWork& each : works)
        threads.emplace_back([&, port = &each] {
            work(*port);
            const std::lock_guard lock(mutex);
            --running;
            ended.notify_one();
        });

    // The main thread draws while the ports work; with no display it only waits.
    constexpr auto kRedraw = std::chrono::milliseconds(200);
    {
        std::unique_lock lock(mutex);
        while (running > 0) {
            lock.unlock();
            progress.Draw();
            lock.lock();
            ended.wait_for(lock, kRedraw, [&] { return running == 0; });
        }
    }
    for (std::thread& thread : threads)
        thread.join();
    progress.Clear();
    return works;
}

} // namespace qn520::cli
