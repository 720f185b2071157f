#include "PortWork.h"

#include "Output.h"

#include "link/DeviceLink.h"
#include "link/GeneralBlock.h"
#include "link/LoadFromDevice.h"
#include "link/NetworkPort.h"
#include "link/PortName.h"
#include "link/Protocol.h"
#include "link/Rfc2217Codec.h"
#include "link/SendToDevice.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qn520::cli {

// Overrides are registered in a pass of their own, so every lookup in the second loop sees them,
// whatever the order of the choices.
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
            // Canonical paths reveal two links to one device. A path that does not exist has an
            // empty canonical form, and an unmapped COM port may have an empty device; neither may
            // count as a match, or two unrelated ports would be refused as one.
            auto same = [](const QString& a, const QString& b) {
                const QString ca = QFileInfo(a).canonicalFilePath();
                const QString cb = QFileInfo(b).canonicalFilePath();
                return !a.isEmpty() && (a == b || (!ca.isEmpty() && ca == cb));
            };
            // The label catches COM3 given twice even when no device is known for it.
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
        // The last status is kept because Ended builds failure texts from it. The prefix tested
        // below must match the link's wording exactly: Send relies on connected_ to tell whether
        // the controller may already have been changed.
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
        // 25 of 50 gives 0.5; a total of 0 gives 0.0 instead of a division by zero.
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

// Settings and display are kept as pointers, so both must outlive the PortWork.
PortWork::PortWork(int index, ResolvedPort port, const TransferSettings& settings,
                   ProgressDisplay& progress)
    : index_(index), port_(std::move(port)), settings_(&settings), progress_(&progress) {}

LinkSetup PortWork::Setup(int station, int beforeLoadPauseMs) {
    LinkSetup setup;
    setup.beforeLoadPauseMs = beforeLoadPauseMs;
    setup.ports = settings_->ports;
    setup.timeouts = settings_->timeouts;
    setup.stop = settings_->stop;
    setup.stationText = QString::number(station);
    if (port_.choice.comNumber > 0)
        setup.comNumber = port_.choice.comNumber;
    setup.openPort = [this] {
        return OpenPort();
    };
    return setup;
}

// Passes everything through to a device server's port, keeping what the server sent first
// and whether the connection ended.
class PortWork::WatchedPort final : public SerialPort {
public:
    WatchedPort(std::unique_ptr<SerialPort> port, ServerBytes& seen)
        : port_(std::move(port)), seen_(seen) {}

    qsizetype write(QByteArrayView bytes) override {
        const qsizetype written = port_->write(bytes);
        if (written < 0 && !port_->stopRequested())
            seen_.closed = true;
        return written;
    }
    ReadResult read(qsizetype count) override {
        ReadResult result = port_->read(count);
        constexpr qsizetype kKept = 64;
        seen_.first += QByteArrayView(result.data)
                           .first(std::min(result.data.size(),
                                           std::max<qsizetype>(0, kKept - seen_.first.size())));
        if (result.failed)
            seen_.closed = true;
        return result;
    }
    bool purge() override { return port_->purge(); }
    void close() override { port_->close(); }
    bool isOpen() const override { return port_->isOpen(); }
    QString networkAddress() const override { return port_->networkAddress(); }

private:
    std::unique_ptr<SerialPort> port_;
    ServerBytes& seen_;
};

Result<std::unique_ptr<SerialPort>> PortWork::OpenPort() {
    seen_ = {};
    const int com = port_.choice.comNumber;
    Result<std::unique_ptr<SerialPort>> opened =
        com > 0
            ? OpenDevicePort(com, settings_->ports, settings_->timeouts, settings_->stop)
            : OpenDevicePath(port_.device, settings_->ports, settings_->timeouts, settings_->stop);
    const QString device = com > 0 ? settings_->ports.device(com) : port_.device;
    if (!opened || !IsNetworkPortName(device))
        return opened;
    seen_.opened = true;
    return std::unique_ptr<SerialPort>(
        std::make_unique<WatchedPort>(std::move(opened).value(), seen_));
}

namespace {

// The first line of what a device server said, its printable characters.
QString FirstLine(const QByteArray& bytes) {
    QString line;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n')
            break;
        if (c >= ' ' && c <= '~')
            line += QLatin1Char(c);
    }
    return line.trimmed();
}

} // namespace

QByteArray ServerGreeting(const NetworkAddress& address, std::stop_token stop) {
    constexpr ReadTimeouts kGreeting{100, 1000, 2000};
    auto connected = NetworkPort::Open(address, kGreeting, std::move(stop));
    if (!connected)
        return {};
    const QByteArray bytes = (*connected)->read(200).data;
    (*connected)->close();
    return bytes;
}

QString DeviceServerHint(const NetworkAddress& address, const QByteArray& first, bool closed,
                         std::stop_token stop) {
    const bool raw = address.mode == NetworkAddress::Mode::Raw;
    // A Telnet server opens with its option negotiation: IAC and WILL, WONT, DO or DONT.
    if (raw && first.size() >= 2 && uchar(first[0]) == Rfc2217Codec::kIac &&
        uchar(first[1]) >= Rfc2217Codec::kWill && uchar(first[1]) <= Rfc2217Codec::kDont) {
        NetworkAddress telnet = address;
        telnet.mode = NetworkAddress::Mode::Rfc2217;
        return QStringLiteral("The device server's port speaks Telnet: give it as %1, or set "
                              "the port to raw TCP.")
            .arg(telnet.url());
    }
    // Another station's answer, or a garbled one, is the controller's: the station hint fits.
    auto digit = [](char c) {
        return c >= '0' && c <= '9';
    };
    if (first.size() >= kHandshakeReplySize && digit(first[0]) && digit(first[1]) && first[3] == CR)
        return {};
    const bool text = first.size() >= 4 && std::all_of(first.begin(), first.end(), [](char c) {
                          return (c >= ' ' && c <= '~') || c == '\r' || c == '\n';
                      });
    if (text) {
        // A handshake takes only a few bytes of it: a new connection reads what the server
        // says from its start.
        const bool whole = first.contains('\r') || first.contains('\n');
        const QString said = FirstLine(whole ? first : ServerGreeting(address, std::move(stop)));
        if (!said.isEmpty())
            return QStringLiteral("The device server says \"%1\" instead of the controller's "
                                  "answer.")
                .arg(said);
    }
    if (closed || text)
        return (closed ? QStringLiteral("The device server closed the connection")
                       : QStringLiteral("The device server sent text, not the controller's "
                                        "answer")) +
               QStringLiteral(": someone else may be connected to its port (it takes one "
                              "connection per port), or it cannot open its serial port.");
    if (first.isEmpty())
        return raw ? QStringLiteral("Nothing came back through the device server: check that "
                                    "its port is set to raw TCP at 2400 8N1.")
                   : QStringLiteral("Nothing came back through the device server.");
    return raw ? QStringLiteral("What came back through the device server is not the "
                                "controller's answer: check that its port is set to 2400 8N1.")
               : QString();
}

// Why a device server may have given no station answer: empty for a serial device, or when
// the connection could not be made (its message says why).
QString PortWork::ServerHint() const {
    if (!seen_.opened)
        return {};
    const int com = port_.choice.comNumber;
    const Result<NetworkAddress> address =
        ParseNetworkAddress(com > 0 ? settings_->ports.device(com) : port_.device);
    if (!address)
        return {};
    return DeviceServerHint(*address, seen_.first, seen_.closed, settings_->stop);
}

bool PortWork::Ended(const TransferOutcome& outcome, const QString& cancelledText) {
    if (outcome.completed)
        return true;
    // Before the station answered, a device server's port says what it sent instead.
    const QString server = connected_ ? QString() : ServerHint();
    auto withServer = [&](const QString& text) {
        return server.isEmpty() ? text : text + QStringLiteral(". ") + server;
    };
    if (outcome.cancelled) {
        cancelled_ = true;
        failure_ = lastStatus_ + QStringLiteral(": ") + cancelledText;
    } else if (outcome.messageKind != OutcomeMessage::None) {
        failure_ = withServer(WithoutRepeatedAddress(port_.label, OneLine(outcome.message)));
    } else if (!outcome.hint.isEmpty()) {
        failure_ = lastStatus_ + QStringLiteral(". ") + outcome.hint;
    } else if (IsConnectFailedStatus(lastStatus_) && !settings_->noAnswerHint.isEmpty()) {
        failure_ = withServer(lastStatus_) +
                   (server.isEmpty() ? QStringLiteral(". ") : QStringLiteral(" ")) +
                   settings_->noAnswerHint;
    } else {
        failure_ = withServer(lastStatus_);
    }
    // The line goes on after the failure ("; site.ini was not written"): a message's own
    // closing full stop is left out, as the status texts have none.
    if (failure_.endsWith(u'.') && !failure_.endsWith(QStringLiteral("..")))
        failure_.chop(1);
    return false;
}

std::optional<Configuration> PortWork::Load(int station, int pauseMs) {
    // Reset for each transfer, so that a connection made by an earlier one is not taken for this
    // one's.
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
    // The values are worked out before the port is opened, so settings that cannot be sent fail
    // with the controller untouched.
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

// True means that the comparison was made, not that it found nothing: the differences are left in
// differences_, and the configuration read is kept in held_.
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

// A failure outranks differences, since an incomplete transfer says more than an earlier
// comparison.
ExitStatus PortWork::exitStatus() const {
    if (!failure_.isEmpty())
        return ExitStatus::Transfer;
    return differences_.isEmpty() ? ExitStatus::Success : ExitStatus::Differences;
}

QString WithoutRepeatedAddress(const QString& label, const QString& message) {
    const QString prefix = QStringLiteral("Cannot connect to ");
    if (!message.startsWith(prefix))
        return message;
    const qsizetype end = message.indexOf(QStringLiteral(": "), prefix.size());
    if (end < 0 || !label.contains(message.mid(prefix.size(), end - prefix.size())))
        return message;
    return QStringLiteral("Cannot connect") + message.mid(end);
}

std::vector<PortWork> RunSideBySide(const QList<ResolvedPort>& ports,
                                    const TransferSettings& settings, ProgressDisplay& progress,
                                    const std::function<void(PortWork&)>& work) {
    std::vector<PortWork> works;
    works.reserve(std::size_t(ports.size()));
    for (qsizetype i = 0; i < ports.size(); ++i)
        works.emplace_back(int(i), ports[i], settings, progress);

    std::mutex mutex;
    std::condition_variable changed;
    std::size_t running = 0;
    bool begun = false;
    // Qt's threads, not std::thread: on Windows the end of a std::thread runs Qt's per-thread
    // destructors (the regular expressions' stack among them) after the runtime has freed that
    // thread's storage, which crashes the program as the first port is done.
    std::vector<std::unique_ptr<QThread>> threads;
    // Each port is given its share of the open files before any starts, the book's recordings
    // and an output file theirs, so that no thread's wakeup or line finds its file taken.
    RaiseOpenFileLimit();
    const std::optional<int> free = FreeDescriptors();
    qsizetype room =
        free ? std::max(0, (*free - kBesidesPorts) / kPortDescriptors) : qsizetype(works.size());
    for (PortWork& each : works) {
        if (room == 0) {
            each.Refuse(TooManyOpenFilesText());
            continue;
        }
        --room;
        threads.emplace_back(QThread::create([&, port = &each] {
            {
                const std::lock_guard lock(mutex);
                begun = true;
                changed.notify_all();
            }
            work(*port);
            const std::lock_guard lock(mutex);
            --running;
            changed.notify_all();
        }));
        std::unique_lock lock(mutex);
        ++running;
        begun = false;
        QThread& thread = *threads.back();
        thread.start();
        // One thread starts at a time. A thread the system could not make never begins, and is
        // no longer running.
        while (!changed.wait_for(lock, std::chrono::milliseconds(10), [&] { return begun; })) {
            if (!thread.isRunning() && !begun) {
                --running;
                each.Refuse(QStringLiteral("Not started: the system could not start a thread "
                                           "for it"));
                break;
            }
        }
    }

    // The main thread draws while the ports work; with no display it only waits.
    constexpr auto kRedraw = std::chrono::milliseconds(200);
    {
        std::unique_lock lock(mutex);
        while (running > 0) {
            lock.unlock();
            progress.Draw();
            lock.lock();
            changed.wait_for(lock, kRedraw, [&] { return running == 0; });
        }
    }
    for (const std::unique_ptr<QThread>& thread : threads)
        thread->wait();
    progress.Clear();
    return works;
}

} // namespace qn520::cli
