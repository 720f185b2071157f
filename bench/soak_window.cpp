// qn520-soak-window: a long day on site for the window's transfer code. A long series of
// loads and sends runs against the simulator (unpaced), each with a fault drawn at random from
// what the simulator can do (silence, a wrong station, NAKs, a pause inside a record, a
// controller that stops, a line that hangs up) or a cancel at a random moment. After every
// transfer it checks that the transfer ended within its time-outs with the status text the
// fault calls for, that the port was let go, that a completed load gave exactly the
// simulator's configuration, that a completed send left the simulator holding exactly the
// tool's, and that a failed one left the tool as the window promises. Resident memory, open
// descriptors and threads are measured after a warm-up and at the end.
//
// Usage: qn520-soak-window [--transfers N] [--seed S] [--sim PATH] [--quiet]
// Exit status 0 when every check held (and, over 500 transfers or more, memory grew by less
// than 2 MiB and descriptors and threads came back to their count), 1 otherwise.
#include "app/QN520Main.h"
#include "config/ConfigFile.h"
#include "model/ConfigCompare.h"
#include "model/Configuration.h"
#include "ui/DevicePage.h"
#include "ui/Messages.h"
#include "ui/Zone.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>

using namespace qn520;

namespace {

// Read time-outs short enough that silence costs little: a handshake to a silent controller
// takes two of them.
constexpr ReadTimeouts kTimeouts{100, 700};
// Longest a transfer may take here: a silent handshake, or a full table over an unpaced line.
constexpr qint64 kTransferLimitMs = 2 * 700 + 5000;
constexpr qint64 kMemoryLimitKiB = 2048;
constexpr int kWarmUp = 20;

enum class Kind { Load, Send };
enum class Fault {
    None,
    Silent,
    WrongStation,
    NakCommand,
    NakRecord,
    StopAfter,
    PauseInRecord,
    HangUp,
    Cancel
};

const char* FaultName(Fault f) {
    switch (f) {
    case Fault::None:
        return "none";
    case Fault::Silent:
        return "silent";
    case Fault::WrongStation:
        return "wrong station";
    case Fault::NakCommand:
        return "NAK to the command";
    case Fault::NakRecord:
        return "NAK to a record";
    case Fault::StopAfter:
        return "controller stops";
    case Fault::PauseInRecord:
        return "pause inside a record";
    case Fault::HangUp:
        return "line hangs up";
    case Fault::Cancel:
        return "cancel";
    }
    return "";
}

long ProcStatus(const char* key) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

long OpenDescriptors() {
    return long(QDir("/proc/self/fd")
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                    .size());
}

// A random site: up to 300 used slots with every field drawn, named zone lamps, site values.
Configuration RandomSite(QRandomGenerator& random) {
    Configuration c = Configuration::Blank();
    SiteSettings& s = c.settings;
    s.faultHours = random.bounded(SiteSettings::kFaultMin, SiteSettings::kFaultMax + 1);
    s.momentarySeconds =
        random.bounded(SiteSettings::kMomentaryMin, SiteSettings::kMomentaryMax + 1);
    s.armHour = random.bounded(1, 13), s.armMinute = random.bounded(60);
    s.armItem = random.bounded(2);
    s.disarmHour = random.bounded(1, 13), s.disarmMinute = random.bounded(60);
    s.disarmItem = random.bounded(2);
    s.level1Capcode = random.bounded(2) ? QString::number(random.bounded(1, 9999999)) : QString();
    s.level2Capcode = random.bounded(2) ? QString::number(random.bounded(1, 9999999)) : QString();
    QStringList zones;
    for (int i = 0; i < kZoneLampCount; ++i)
        zones << QStringLiteral("Wing %1-%2=%3") // names are keys of the file: no two alike
                     .arg(i)
                     .arg(random.bounded(100))
                     .arg(random.bounded(1000));
    c.zones = ZoneLampList(zones);
    const int used = random.bounded(0, 301);
    for (int n = 0; n < used; ++n) {
        DeviceSlot& slot = c.devices[random.bounded(0, kSlotCount)];
        slot.deviceId = random.bounded(1, 1 << 24);
        slot.outputFlags = std::uint16_t(random.bounded(128));
        slot.deviceFlags =
            std::uint16_t((kTypeMomentary << random.bounded(3)) | (random.bounded(16) << 3));
        slot.domeId = std::uint16_t(random.bounded(1, 256));
        slot.zoneMask = std::uint16_t(random.bounded(256));
        StoreField(slot.text, "Room " + QByteArray::number(random.bounded(1000)));
        StoreField(slot.capcode, QByteArray::number(random.bounded(10000000)));
    }
    return c;
}

// The used slots of a table, in the order a send carries them.
QList<int> UsedSlots(const DeviceTable& table) {
    QList<int> used;
    for (int n = 0; n < DeviceTable::size(); ++n)
        if (table[n].used())
            used << n;
    return used;
}

class Soak {
public:
    Soak(QString simBinary, quint32 seed, bool quiet)
        : simBinary_(std::move(simBinary)), random_(seed), quiet_(quiet),
          zones_(frm_.zoneLampList(), &frm_) {
        frm_.setZonesFrm(&zones_);
        frm_.SetLinkTiming(kTimeouts, 0);
        frm_.show();
        // The question of a cancelled send is answered Yes; every other box is a finding.
        SetMessageHook([this](MessageKind kind, const QString& text) {
            if (kind != MessageKind::Question)
                messages_ << text;
        });
        SetAnswerHook([](const QString&) { return true; });
        status_ = frm_.findChild<QStatusBar*>("StatusBar1");
    }
    ~Soak() {
        SetMessageHook({});
        SetAnswerHook({});
    }

    int Run(int transfers) {
        long rss0 = 0, fds0 = 0, threads0 = 0;
        for (int i = 1; i <= transfers; ++i) {
            if (i == std::min(kWarmUp, transfers) + 1 || (i == 1 && transfers <= kWarmUp)) {
                rss0 = ProcStatus("VmRSS:"), fds0 = OpenDescriptors();
                threads0 = ProcStatus("Threads:");
            }
            if (!One(i))
                ++failures_;
        }
        const long rss = ProcStatus("VmRSS:"), fds = OpenDescriptors();
        const long threads = ProcStatus("Threads:");
        std::printf("transfers %d, failed checks %d\n", transfers, failures_);
        std::printf("resident memory after warm-up %ld KiB, at the end %ld KiB, growth %ld KiB\n",
                    rss0, rss, rss - rss0);
        std::printf("open descriptors %ld -> %ld, threads %ld -> %ld\n", fds0, fds, threads0,
                    threads);
        for (auto it = counts_.cbegin(); it != counts_.cend(); ++it)
            std::printf("  %-24s %d\n", qPrintable(it.key()), it.value());
        bool ok = failures_ == 0 && fds == fds0 && threads == threads0;
        if (transfers >= 500 && rss - rss0 >= kMemoryLimitKiB)
            ok = false;
        return ok ? 0 : 1;
    }

private:
    bool Fail(int i, const QString& what) {
        std::fprintf(stderr, "transfer %d (%s, %s): %s\n", i, kind_ == Kind::Load ? "load" : "send",
                     FaultName(fault_), qPrintable(what));
        return false;
    }

    // Starts the simulator with the site and the fault; its line's path, or empty.
    QString StartSimulator(const QString& site, const QString& saved, const QStringList& fault) {
        sim_.reset(new QProcess);
        sim_->setProcessChannelMode(QProcess::SeparateChannels);
        sim_->start(simBinary_, QStringList{"--once", "--reply-timeout", "300", "--config", site,
                                            "--save", saved} +
                                    fault);
        if (!sim_->waitForReadyRead(5000))
            return {};
        const QByteArray line = sim_->readLine().trimmed();
        const QByteArray prefix = "qn520-sim: listening on ";
        return line.startsWith(prefix) ? QString::fromLocal8Bit(line.mid(prefix.size()))
                                       : QString();
    }

    void StopSimulator() {
        if (!sim_)
            return;
        if (!sim_->waitForFinished(2000)) {
            sim_->kill();
            sim_->waitForFinished(2000);
        }
        sim_.reset();
    }

    Fault DrawFault() {
        // Half the transfers run clean, so that completed ones are checked as often.
        const int r = random_.bounded(16);
        static const Fault faults[] = {Fault::Silent,    Fault::WrongStation, Fault::NakCommand,
                                       Fault::NakRecord, Fault::StopAfter,    Fault::PauseInRecord,
                                       Fault::HangUp,    Fault::Cancel};
        return r < 8 ? Fault::None : faults[r - 8];
    }

    bool One(int i) {
        QTemporaryDir dir;
        kind_ = random_.bounded(2) ? Kind::Send : Kind::Load;
        fault_ = DrawFault();
        // A pause inside a record is a load's fault, a NAK to a record a send's.
        if (kind_ == Kind::Send && fault_ == Fault::PauseInRecord)
            fault_ = Fault::NakRecord;
        else if (kind_ == Kind::Load && fault_ == Fault::NakRecord)
            fault_ = Fault::PauseInRecord;
        counts_[QStringLiteral("%1, %2").arg(kind_ == Kind::Load ? "load" : "send",
                                             FaultName(fault_))]++;

        // The controller's site, and the tool's own configuration before the transfer.
        const Configuration controller = RandomSite(random_);
        Configuration tool = kind_ == Kind::Send ? RandomSite(random_) : Configuration::Blank();
        const QString site = dir.filePath("controller.ini"), saved = dir.filePath("saved.ini");
        if (!SaveConfiguration(site, controller.settings, controller.zones, controller.devices,
                               TimeNotation::FromSystem()))
            return Fail(i, "cannot write the simulator's site");
        SetTool(tool);

        const QList<int> sent = UsedSlots(kind_ == Kind::Load ? controller.devices : tool.devices);
        const int n = 1 + random_.bounded(std::max<qsizetype>(sent.size(), 1));
        QStringList options;
        switch (fault_) {
        case Fault::Silent:
            options << "--silent";
            break;
        case Fault::WrongStation:
            options << "--answer-as-station"
                    << "2";
            break;
        case Fault::NakCommand:
            options << "--nak-command";
            break;
        case Fault::NakRecord:
            options << "--nak-record" << QString::number(n);
            break;
        case Fault::StopAfter:
            options << "--stop-after" << QString::number(n - 1);
            break;
        case Fault::PauseInRecord:
            options << "--pause-in-record" << QString::number(n);
            break;
        default:
            break;
        }
        const QString line = StartSimulator(site, saved, options);
        if (line.isEmpty())
            return Fail(i, "the simulator did not start");
        ComPortMap ports;
        ports.setOverride(1, line);
        frm_.SetComPortMap(ports);
        frm_.SetStatus(QString());
        messages_.clear();

        QEventLoop wait;
        QObject::connect(&frm_, &TQN520Frm::TransferFinished, &wait, &QEventLoop::quit);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &wait, &QEventLoop::quit);
        QTimer interrupt;
        interrupt.setSingleShot(true);
        if (fault_ == Fault::HangUp)
            QObject::connect(&interrupt, &QTimer::timeout, [this] { sim_->kill(); });
        if (fault_ == Fault::Cancel)
            QObject::connect(&interrupt, &QTimer::timeout,
                             [this] { frm_.findChild<QPushButton*>("CancelBtn")->click(); });
        QElapsedTimer clock;
        clock.start();
        if (kind_ == Kind::Load)
            frm_.LoadBtnClick();
        else
            frm_.SendBtnClick();
        interrupt.start(random_.bounded(0, 40));
        guard.start(int(kTransferLimitMs));
        wait.exec();
        const qint64 ms = clock.elapsed();
        bool ok = true;
        if (frm_.isBusy()) {
            ok = Fail(i, QStringLiteral("still running after %1 ms").arg(ms));
            guard.stop();
            wait.exec();
        }
        StopSimulator();
        const QString status = status_->currentMessage();
        // A line that hangs up during the handshake, or before the port is open, is reported
        // in a message box rather than the status line.
        const bool portMessage =
            fault_ == Fault::HangUp && messages_.size() == 1 &&
            (messages_[0].startsWith("Error: Cannot ") || messages_[0].startsWith("Cannot open"));
        if (!messages_.isEmpty() && !portMessage)
            ok = Fail(i, "a message box: " + messages_.join(" | "));
        if (!portMessage && !CheckStatus(status, sent, n))
            ok = Fail(i, "status \"" + status + "\"");
        if (ok && status.endsWith("Done Receiving Data") && !Same(Current(), controller))
            ok = Fail(i, "the load does not give the simulator's configuration");
        if (ok && status == "Done Sending all Data") {
            Configuration held = Configuration::Blank();
            if (!LoadConfiguration(saved, held.settings, held.zones, held.devices,
                                   TimeNotation::FromSystem()) ||
                !Same(tool, held))
                ok = Fail(i, "the simulator does not hold what was sent");
        }
        if (ok && kind_ == Kind::Send && !Same(Current(), tool))
            ok = Fail(i, "a send changed the tool's table");
        if (ok && kind_ == Kind::Load && !status.endsWith("Done Receiving Data") &&
            !AppliedSoFar(controller))
            ok = Fail(i, "a failed load left slots the controller never sent");
        if (!quiet_ && (i % 50 == 0))
            std::printf("%d transfers, resident %ld KiB\n", i, ProcStatus("VmRSS:"));
        return ok;
    }

    // Whether the status is one this fault may end with.
    bool CheckStatus(const QString& status, const QList<int>& sent, int n) const {
        const bool load = kind_ == Kind::Load;
        const QString done = load ? "Version 1.2 Done Receiving Data" : "Done Sending all Data";
        const QString noStation = "Error connecting to Station 1";
        const QString nakWord =
            load ? "Error getting ack to QNS command" : "Error getting ack to QNR command";
        const QString recordError = load ? "Version 1.2 Error Receiving Device Data"
                                         : "Error getting ack for sending of Device %1";
        auto nth = [&](int k) {
            return load ? recordError : recordError.arg(sent.value(k - 1));
        };
        switch (fault_) {
        case Fault::None:
            return status == done;
        case Fault::Silent:
        case Fault::WrongStation:
            return status == noStation;
        case Fault::NakCommand:
            return status == nakWord;
        case Fault::NakRecord:
            return sent.isEmpty() ? status == done : status == nth(n);
        case Fault::StopAfter:
            return sent.isEmpty() ? status == done : status == nth(n);
        case Fault::PauseInRecord:
            return sent.isEmpty() ? status == done : status == recordError;
        case Fault::HangUp:
            // Wherever the line went: an error text of this transfer, or done before it.
            return status == done || status == noStation || status == nakWord ||
                   status == "Error getting general data" ||
                   status == "Error getting ack to sending of General Data" ||
                   status.startsWith(recordError.left(recordError.indexOf('%')));
        case Fault::Cancel:
            return status == done || status == (load ? "Load cancelled" : "Send cancelled");
        }
        return false;
    }

    void SetTool(const Configuration& c) {
        frm_.deviceTable() = c.devices;
        frm_.zoneLampList() = c.zones;
        SiteSettings s = frm_.ReadSiteSettings();
        s.faultHours = c.settings.faultHours, s.momentarySeconds = c.settings.momentarySeconds;
        s.armHour = c.settings.armHour, s.armMinute = c.settings.armMinute;
        s.armItem = c.settings.armItem;
        s.disarmHour = c.settings.disarmHour, s.disarmMinute = c.settings.disarmMinute;
        s.disarmItem = c.settings.disarmItem;
        s.level1Capcode = c.settings.level1Capcode, s.level2Capcode = c.settings.level2Capcode;
        frm_.ApplySiteSettings(s);
        // The page shows the new table rather than committing its old slot over it.
        frm_.devicePage().setPageLoaded(false);
        frm_.devicePage().RefillZoneLst();
        frm_.devicePage().DevIdxTxtChange();
    }

    Configuration Current() {
        Configuration c;
        c.settings = frm_.ReadSiteSettings();
        c.zones = frm_.zoneLampList();
        c.devices = frm_.deviceTable();
        return c;
    }

    // The same for a controller: no difference, and the used slots equal field by field.
    static bool Same(const Configuration& a, const Configuration& b) {
        const QList<Difference> found = CompareConfigurations(a, b);
        for (const Difference& d : found)
            std::fprintf(stderr, "  %s: %s / %s\n", qPrintable(d.item), qPrintable(d.first),
                         qPrintable(d.second));
        if (!found.isEmpty())
            return false;
        for (int n = 0; n < DeviceTable::size(); ++n)
            if (a.devices[n].used() &&
                !(FieldValue(a.devices[n].text) == FieldValue(b.devices[n].text) &&
                  a.devices[n].deviceId == b.devices[n].deviceId))
                return false;
        return true;
    }

    // Two slots hold the same device: every field, the text and capcode up to their NUL (the
    // bytes behind it do not survive a file).
    static bool SameSlot(const DeviceSlot& a, const DeviceSlot& b) {
        return a.deviceId == b.deviceId && a.outputFlags == b.outputFlags &&
               a.deviceFlags == b.deviceFlags && a.domeId == b.domeId && a.zoneMask == b.zoneMask &&
               FieldValue(a.text) == FieldValue(b.text) &&
               FieldValue(a.capcode) == FieldValue(b.capcode);
    }

    // A load that failed has stored only slots the controller holds, each as the controller
    // holds it; the others are still as they were (blank).
    bool AppliedSoFar(const Configuration& controller) {
        const DeviceTable& table = frm_.deviceTable();
        DeviceTable blank;
        blank.Initialise();
        for (int n = 0; n < DeviceTable::size(); ++n)
            if (!(table[n] == blank[n]) && !SameSlot(table[n], controller.devices[n]))
                return false;
        return true;
    }

    QString simBinary_;
    QRandomGenerator random_;
    bool quiet_;
    TQN520Frm frm_;
    TZonesFrm zones_;
    QStatusBar* status_ = nullptr;
    std::unique_ptr<QProcess> sim_;
    QStringList messages_;
    Kind kind_ = Kind::Load;
    Fault fault_ = Fault::None;
    int failures_ = 0;
    QMap<QString, int> counts_;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption transfers("transfers", "How many transfers (default 500).", "N",
                                       "500");
    const QCommandLineOption seed("seed", "Seed of the random draws (default: the time).", "S");
    const QCommandLineOption sim("sim", "Path of qn520-sim.", "PATH",
                                 QApplication::applicationDirPath() + "/../tools/sim/qn520-sim");
    const QCommandLineOption quiet("quiet", "Print only the summary.");
    parser.addOptions({transfers, seed, sim, quiet});
    parser.process(app);
    const quint32 s = parser.isSet(seed) ? parser.value(seed).toUInt()
                                         : quint32(QDateTime::currentMSecsSinceEpoch());
    std::printf("seed %u\n", s);
    Soak soak(parser.value(sim), s, parser.isSet(quiet));
    return soak.Run(parser.value(transfers).toInt());
}
