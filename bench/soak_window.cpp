// qn520-soak-window: a long day on site for the window's transfer code. A long series of
// loads, sends (some verified) and compares (some taking the controller's values) runs against
// the simulator (unpaced), each with a fault drawn at random from
// what the simulator can do (silence, a wrong station, NAKs, a pause inside a record, a
// controller that stops, a line that hangs up) or a cancel at a random moment. After every
// transfer it checks that the transfer ended within its time-outs with the status text the
// fault calls for, that the port was let go, that a completed load gave exactly the
// simulator's configuration, that a completed send left the simulator holding exactly the
// tool's, that a compare found exactly the differences there are and changed nothing unless
// told to take the controller's values, and that a failed one left the tool as the window
// promises. Resident memory, open
// descriptors and threads are measured after a warm-up and at the end.
//
// Usage: qn520-soak-window [--transfers N] [--seed S] [--sim PATH] [--quiet]
// Exit status 0 when every check held (and, over 500 transfers or more, memory grew by less
// than 2 MiB and descriptors and threads came back to their count), 1 otherwise.
#include "SoakSupport.h"
#include "app/QN520Main.h"
#include "config/ConfigFile.h"
#include "link/LoadFromDevice.h"
#include "model/ConfigCompare.h"
#include "model/Configuration.h"
#include "ui/CompareDialog.h"
#include "ui/DevicePage.h"
#include "ui/Messages.h"
#include "ui/Zone.h"

#include <QApplication>
#include <QCheckBox>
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
#include <QThreadPool>
#include <QTimer>

#include <csignal>
#include <cstdio>

using namespace qn520;
using namespace qn520::soak;

namespace {

// Read time-outs short enough that silence costs little: a handshake to a silent controller
// takes two of them.
constexpr ReadTimeouts kTimeouts{100, 700};
// Longest a transfer may take here: a silent handshake, or a full table over an unpaced line.
constexpr qint64 kTransferLimitMs = 2 * 700 + 5000;
constexpr qint64 kMemoryLimitKiB = 2048;
constexpr int kWarmUp = 20;

enum class Kind { Load, Send, Compare };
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
        // A load over the values of the last one throws them away: the soak saves nothing.
        SetSaveAnswerHook([](const QString&) { return SaveAnswer::Discard; });
        status_ = frm_.findChild<QStatusBar*>("StatusBar1");
    }
    ~Soak() {
        SetMessageHook({});
        SetAnswerHook({});
        SetSaveAnswerHook({});
    }

    // Qt's global pool (which Qt's own image work uses while painting) keeps idle threads,
    // each with a descriptor, for 30 s, as many as were busy at once: they are ended before
    // each count, so that the counts hold only the tool's own threads and descriptors.
    static void SettleQtPool() { QThreadPool::globalInstance()->waitForDone(); }

    int Run(int transfers) {
        long rss0 = 0, fds0 = 0, threads0 = 0;
        for (int i = 1; i <= transfers; ++i) {
            if (i == std::min(kWarmUp, transfers) + 1 || (i == 1 && transfers <= kWarmUp)) {
                SettleQtPool();
                rss0 = ProcStatus("VmRSS:"), fds0 = OpenDescriptors();
                threads0 = ProcStatus("Threads:");
            }
            if (!One(i))
                ++failures_;
        }
        SettleQtPool();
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
    static const char* KindName(Kind kind) {
        return kind == Kind::Load ? "load" : kind == Kind::Send ? "send" : "compare";
    }

    bool Fail(int i, const QString& what) {
        std::fprintf(stderr, "transfer %d (%s%s, %s): %s\n", i, KindName(kind_),
                     verify_ ? " + verify" : "", FaultName(fault_), qPrintable(what));
        return false;
    }

    bool One(int i) {
        QTemporaryDir dir;
        kind_ = Kind(random_.bounded(3));
        fault_ = DrawFault(random_);
        // A quarter of the sends go on with a verify; half the compares take the values.
        const bool verify = verify_ = kind_ == Kind::Send && random_.bounded(4) == 0;
        const bool take = kind_ == Kind::Compare && random_.bounded(2) == 0;
        frm_.findChild<QCheckBox*>("VerifyCk")->setChecked(verify);
        // A pause inside a record is a load's fault, a NAK to a record a send's.
        if (kind_ == Kind::Send && fault_ == Fault::PauseInRecord)
            fault_ = Fault::NakRecord;
        else if (kind_ != Kind::Send && fault_ == Fault::NakRecord)
            fault_ = Fault::PauseInRecord;
        counts_[QStringLiteral("%1%2, %3")
                    .arg(KindName(kind_),
                         verify ? " + verify"
                         : take ? " + take"
                                : "",
                         FaultName(fault_))]++;

        // The controller's site, and the tool's own configuration before the transfer.
        const Configuration controller = RandomSite(random_);
        Configuration tool = kind_ == Kind::Load ? Configuration::Blank() : RandomSite(random_);
        const QString site = dir.filePath("controller.ini"), saved = dir.filePath("saved.ini");
        if (!SaveConfiguration(site, controller.settings, controller.zones, controller.devices,
                               TimeNotation::FromSystem()))
            return Fail(i, "cannot write the simulator's site");
        SetTool(tool);

        const QList<int> sent = UsedSlots(kind_ == Kind::Send ? tool.devices : controller.devices);
        const int n = 1 + random_.bounded(std::max<qsizetype>(sent.size(), 1));
        Simulator sim(simBinary_, site, saved, SimulatorOptions(fault_, n), 300);
        const QString line = sim.path();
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
            QObject::connect(&interrupt, &QTimer::timeout, [&sim] { sim.Kill(); });
        if (fault_ == Fault::Cancel)
            QObject::connect(&interrupt, &QTimer::timeout,
                             [this] { frm_.findChild<QPushButton*>("CancelBtn")->click(); });
        QElapsedTimer clock;
        clock.start();
        if (kind_ == Kind::Load)
            frm_.LoadBtnClick();
        else if (kind_ == Kind::Send)
            frm_.SendBtnClick();
        else
            frm_.CompareBtnClick();
        interrupt.start(random_.bounded(0, 40));
        guard.start(int(kTransferLimitMs + (verify ? kBeforeVerifyPauseMs + kTransferLimitMs : 0)));
        wait.exec();
        const qint64 ms = clock.elapsed();
        bool ok = true;
        if (frm_.isBusy()) {
            ok = Fail(i, QStringLiteral("still running after %1 ms").arg(ms));
            guard.stop();
            wait.exec();
        }
        sim.Stop();
        const QString status = status_->currentMessage();
        // A line that hangs up during the handshake, or before the port is open, is reported
        // in a message box rather than the status line.
        const bool portMessage =
            fault_ == Fault::HangUp && messages_.size() == 1 &&
            (messages_[0].startsWith("Error: Cannot ") || messages_[0].startsWith("Cannot open"));
        // A load that broke off says how far it came, and only that.
        if (kind_ == Kind::Load && !status.endsWith("Done Receiving Data"))
            messages_.removeIf([](const QString& m) {
                return m.startsWith("The load broke off ") ||
                       m.startsWith("The load was cancelled ");
            });
        if (!messages_.isEmpty() && !portMessage)
            ok = Fail(i, "a message box: " + messages_.join(" | "));
        if (!portMessage && !CheckStatus(status, sent, n))
            ok = Fail(i, "status \"" + status + "\"");
        if (ok && status.endsWith("Done Receiving Data") &&
            !SameConfiguration(Current(), controller))
            ok = Fail(i, "the load does not give the simulator's configuration");
        if (ok && kind_ == Kind::Compare)
            ok = CheckCompare(i, status, tool, controller, take);
        // The end of the table is not acknowledged: a line that hangs up just after it leaves
        // a send that is done for the tool and a controller that may not have stored it.
        if (ok && status == "Done Sending all Data" && fault_ != Fault::HangUp) {
            Configuration held = Configuration::Blank();
            if (!LoadConfiguration(saved, held.settings, held.zones, held.devices,
                                   TimeNotation::FromSystem()) ||
                !SameConfiguration(tool, held))
                ok = Fail(i, "the simulator does not hold what was sent");
        }
        if (ok && kind_ == Kind::Send && !SameConfiguration(Current(), tool))
            ok = Fail(i, "a send changed the tool's table");
        if (ok && kind_ == Kind::Compare && !status.startsWith("Compare") &&
            !SameConfiguration(Current(), tool))
            ok = Fail(i, "a compare that did not complete changed the tool");
        if (ok && kind_ == Kind::Load && !status.endsWith("Done Receiving Data") &&
            !AppliedSoFar(controller))
            ok = Fail(i, "a failed load left slots the controller never sent");
        if (!ok)
            std::fprintf(stderr, "transfer %d: the simulator's log:\n%s\n", i,
                         qPrintable(sim.Log()));
        if (!quiet_ && (i % 50 == 0))
            std::printf("%d transfers, resident %ld KiB\n", i, ProcStatus("VmRSS:"));
        return ok;
    }

    // Whether the status is one this fault may end with.
    bool CheckStatus(const QString& status, const QList<int>& sent, int n) const {
        const bool load = kind_ != Kind::Send;
        const bool verifying = frm_.findChild<QCheckBox*>("VerifyCk")->isChecked();
        // How a transfer that ran to its end ends: the start of its last status.
        const QString done = kind_ == Kind::Load      ? "Version 1.2 Done Receiving Data"
                             : kind_ == Kind::Compare ? "Compare"
                             : verifying ? "Verified: the controller holds what was sent"
                                         : "Done Sending all Data";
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
            return status.startsWith(done);
        case Fault::Silent:
        case Fault::WrongStation:
            return status == noStation;
        case Fault::NakCommand:
            return status == nakWord;
        case Fault::NakRecord:
            return sent.isEmpty() ? status.startsWith(done) : status == nth(n);
        case Fault::StopAfter:
            return sent.isEmpty() ? status.startsWith(done) : status == nth(n);
        case Fault::PauseInRecord:
            return sent.isEmpty() ? status.startsWith(done) : status == recordError;
        case Fault::HangUp:
            // Wherever the line went: an error text of this transfer, or done before it.
            return status.startsWith(done) || status == noStation || status == nakWord ||
                   status == "Error getting general data" ||
                   status == "Error getting ack to sending of General Data" ||
                   status.startsWith(recordError.left(recordError.indexOf('%')));
        case Fault::Cancel:
            // Cancelled in its send or in its read-back, or ended before the click.
            return status.startsWith(done) || status == "Load cancelled" ||
                   status == "Send cancelled" || (verifying && status == "Done Sending all Data");
        }
        return false;
    }

    // A completed compare: the status counts the differences there are, the dialog lists
    // them; taking the controller's values does what a load does, closing changes nothing.
    bool CheckCompare(int i, const QString& status, const Configuration& tool,
                      const Configuration& controller, bool take) {
        auto* dialog = frm_.findChild<TCompareFrm*>();
        if (!status.startsWith("Compare")) {
            if (dialog)
                return Fail(i, "a dialog after a compare that did not complete");
            return true;
        }
        const qsizetype expected = CompareConfigurations(tool, controller).size();
        if (status != CompareStatusText(expected))
            return Fail(i, QStringLiteral("%1 differences expected").arg(expected));
        if (!dialog)
            return Fail(i, "no dialog after a compare");
        if (!SameConfiguration(Current(), tool))
            return Fail(i, "a compare changed the tool");
        if (take)
            dialog->TakeBtnClick();
        else
            dialog->CloseBtnClick();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (take) {
            // The controller's values, over the tool's: slots it does not hold stay.
            Configuration expectedTool = controller;
            for (int n = 0; n < DeviceTable::size(); ++n)
                if (!controller.devices[n].used())
                    expectedTool.devices[n] = tool.devices[n];
            if (!SameConfiguration(Current(), expectedTool))
                return Fail(i, "taking the controller's values is not what a load gives");
        } else if (!SameConfiguration(Current(), tool)) {
            return Fail(i, "closing the dialog changed the tool");
        }
        return true;
    }

    void SetTool(const Configuration& c) {
        SiteSettings s = frm_.ReadSiteSettings();
        s.faultHours = c.settings.faultHours, s.momentarySeconds = c.settings.momentarySeconds;
        s.armHour = c.settings.armHour, s.armMinute = c.settings.armMinute;
        s.armItem = c.settings.armItem;
        s.disarmHour = c.settings.disarmHour, s.disarmMinute = c.settings.disarmMinute;
        s.disarmItem = c.settings.disarmItem;
        s.level1Capcode = c.settings.level1Capcode, s.level2Capcode = c.settings.level2Capcode;
        frm_.ApplySiteSettings(s);
        // A fresh start with this configuration, as the tool opened on a file holding it.
        frm_.document().Reset(Configuration{frm_.ReadSiteSettings(), c.zones, c.devices});
        // The page shows the new table rather than committing its old slot over it.
        frm_.devicePage().setPageLoaded(false);
        frm_.devicePage().RefillZoneLst();
        frm_.devicePage().DevIdxTxtChange();
        // A transfer commits the page first, which stores the slot it shows in the form the
        // page keeps (a Dome Light ID of 0 as 1): that is the tool's table before the transfer.
        frm_.devicePage().DevIdxTxtChange();
        before_ = frm_.deviceTable();
    }

    Configuration Current() {
        Configuration c;
        c.settings = frm_.ReadSiteSettings();
        c.zones = frm_.zoneLampList();
        c.devices = frm_.deviceTable();
        return c;
    }

    // A load that failed has stored only slots the controller holds, each as the controller
    // holds it; the others are still as they were before the transfer.
    bool AppliedSoFar(const Configuration& controller) {
        const DeviceTable& table = frm_.deviceTable();
        for (int n = 0; n < DeviceTable::size(); ++n)
            if (!(table[n] == before_[n]) && !SameSlot(table[n], controller.devices[n]))
                return false;
        return true;
    }

    QString simBinary_;
    QRandomGenerator random_;
    bool quiet_;
    TQN520Frm frm_;
    TZonesFrm zones_;
    DeviceTable before_;
    QStatusBar* status_ = nullptr;
    QStringList messages_;
    Kind kind_ = Kind::Load;
    bool verify_ = false;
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
