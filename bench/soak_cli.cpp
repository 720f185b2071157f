// qn520-soak-cli: a long series of qn520-cli runs (load, send, verify) against the simulator,
// each with a fault drawn at random from what the simulator can do, a line that hangs up, or a
// Ctrl-C at a random moment. After every run it checks the exit status the fault calls for,
// the one line on standard error that names the port and the status text, that a completed
// load wrote exactly the simulator's configuration and a completed send left the simulator
// holding exactly the file's, and that no run left a partial or temporary output file or
// changed an existing one it was not allowed to replace.
//
// Usage: qn520-soak-cli [--runs N] [--seed S] [--cli PATH] [--sim PATH]
// Exit status 0 when every check held, 1 otherwise.
#include "SoakSupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>

using namespace qn520;
using namespace qn520::soak;

namespace {

enum class Kind { Load, Send, Verify };

const char* KindName(Kind kind) {
    return kind == Kind::Load ? "load" : kind == Kind::Send ? "send" : "verify";
}

// Waits until the process has the line open (up to two seconds): from then on a transfer runs.
bool WaitUntilOpen(qint64 pid, const QString& line) {
    const QString target = QFileInfo(line).canonicalFilePath();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2000) {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString& fd :
             fds.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
            if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
                return true;
        QThread::msleep(1);
    }
    return false;
}

// The exit statuses of qn520-cli.
constexpr int kSuccess = 0, kDifferences = 1, kTransferFailed = 3, kFileProblem = 4;

class CliSoak {
public:
    CliSoak(QString cli, QString sim, quint32 seed)
        : cli_(std::move(cli)), sim_(std::move(sim)), random_(seed) {}

    int Run(int runs) {
        for (int i = 1; i <= runs; ++i)
            if (!One(i))
                ++failures_;
        std::printf("runs %d, failed checks %d\n", runs, failures_);
        for (auto it = counts_.cbegin(); it != counts_.cend(); ++it)
            std::printf("  %-34s %d\n", qPrintable(it.key()), it.value());
        return failures_ == 0 ? 0 : 1;
    }

private:
    bool Fail(int i, const QString& what) {
        std::fprintf(stderr, "run %d (%s, %s): %s\n", i, KindName(kind_), FaultName(fault_),
                     qPrintable(what));
        return false;
    }

    // The status text the fault ends the transfer with; empty when the run completes.
    QString ExpectedStatus(const QList<int>& sent, int n) const {
        const bool load = kind_ != Kind::Send;
        const QString recordError =
            load ? QStringLiteral("Version 1.2 Error Receiving Device Data")
                 : QStringLiteral("Error getting ack for sending of Device %1")
                       .arg(sent.value(n - 1));
        switch (fault_) {
        case Fault::Silent:
        case Fault::WrongStation:
            return QStringLiteral("Error connecting to Station 1");
        case Fault::NakCommand:
            return load ? QStringLiteral("Error getting ack to QNS command")
                        : QStringLiteral("Error getting ack to QNR command");
        case Fault::NakRecord:
        case Fault::StopAfter:
        case Fault::PauseInRecord:
            return sent.isEmpty() ? QString() : recordError;
        default:
            return {};
        }
    }

    bool One(int i) {
        QTemporaryDir dir;
        kind_ = Kind(random_.bounded(3));
        fault_ = DrawFault(random_);
        if (kind_ == Kind::Send && fault_ == Fault::PauseInRecord)
            fault_ = Fault::NakRecord;
        else if (kind_ != Kind::Send && fault_ == Fault::NakRecord)
            fault_ = Fault::PauseInRecord;

        const Configuration controller = RandomSite(random_);
        // A verify compares the very site half the time, another one otherwise.
        const Configuration file =
            kind_ == Kind::Verify && random_.bounded(2) ? controller : RandomSite(random_);
        const QString site = dir.filePath("controller.ini"), saved = dir.filePath("saved.ini");
        const QString input = dir.filePath("site.ini"), output = dir.filePath("backup.ini");
        for (const auto& [path, c] : {std::pair{site, &controller}, std::pair{input, &file}})
            if (!SaveConfiguration(path, c->settings, c->zones, c->devices,
                                   TimeNotation::FromSystem()))
                return Fail(i, "cannot write " + path);
        // A load's output file is there already a third of the time, replaceable only with
        // --force (given half the time).
        const bool existing = kind_ == Kind::Load && random_.bounded(3) == 0;
        const bool force = random_.bounded(2) == 0;
        const QByteArray oldContent = "[General]\r\nStation=9\r\n";
        if (existing) {
            QFile old(output);
            if (!old.open(QIODevice::WriteOnly) || old.write(oldContent) != oldContent.size())
                return Fail(i, "cannot write the old output file");
        }
        counts_[QStringLiteral("%1, %2%3")
                    .arg(KindName(kind_), FaultName(fault_),
                         existing ? (force ? ", over a file" : ", file kept") : "")]++;

        const QList<int> sent = UsedSlots(kind_ == Kind::Send ? file.devices : controller.devices);
        const int n = 1 + random_.bounded(std::max<qsizetype>(sent.size(), 1));
        // The tool pauses 1000 ms after the general block of a send.
        Simulator sim(sim_, site, saved, SimulatorOptions(fault_, n), 1500);
        if (sim.path().isEmpty())
            return Fail(i, "the simulator did not start");

        QStringList arguments{KindName(kind_)};
        if (kind_ != Kind::Load)
            arguments << input;
        arguments << "--port" << sim.path() << "--reply-timeout"
                  << "700"
                  << "--quiet";
        if (kind_ == Kind::Load)
            arguments << "--output" << output;
        if (kind_ == Kind::Load && force)
            arguments << "--force";
        QProcess cli;
        cli.start(cli_, arguments);
        if (!cli.waitForStarted(5000))
            return Fail(i, "qn520-cli did not start");
        if (fault_ == Fault::HangUp || fault_ == Fault::Cancel) {
            // A Ctrl-C while the transfer runs; one before the tool has set itself up ends it
            // by the signal, as any program, before anything is opened or written.
            if (fault_ == Fault::Cancel)
                WaitUntilOpen(cli.processId(), sim.path());
            QThread::msleep(random_.bounded(0, 60));
            if (fault_ == Fault::HangUp)
                sim.Kill();
            else
                ::kill(pid_t(cli.processId()), SIGINT);
        }
        if (!cli.waitForFinished(20000)) {
            cli.kill();
            cli.waitForFinished();
            return Fail(i, "qn520-cli did not end");
        }
        sim.Stop();
        // A run ended by a signal counts as -signal.
        const int status =
            cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -cli.exitCode();
        const QString err = QString::fromLocal8Bit(cli.readAllStandardError()).trimmed();
        const bool lateSignal = fault_ == Fault::Cancel && status == -SIGINT;
        bool ok = true;

        // No run leaves a temporary file beside the output.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Hidden | QDir::Files))
            if (name.startsWith(u'.'))
                ok = Fail(i, "a temporary file was left: " + name);

        if (existing && !force) {
            // Refused before the port is opened: the old file stays.
            if (status != kFileProblem)
                ok = Fail(i,
                          QStringLiteral("exit status %1 over a file without --force").arg(status));
        } else {
            const QString expected = ExpectedStatus(sent, n);
            int wanted = expected.isEmpty() ? kSuccess : kTransferFailed;
            if (kind_ == Kind::Verify && wanted == kSuccess)
                wanted =
                    CompareConfigurations(file, controller).isEmpty() ? kSuccess : kDifferences;
            if (fault_ == Fault::HangUp || fault_ == Fault::Cancel) {
                // Wherever it was: a failed or interrupted transfer, or done before it. A
                // Ctrl-C after the command has finished its work ends the program by the
                // signal, as any program, with the work already complete.
                if (status != wanted && status != kTransferFailed && !lateSignal &&
                    !(kind_ == Kind::Verify && status == kDifferences))
                    ok = Fail(i, QStringLiteral("exit status %1").arg(status));
            } else if (status != wanted) {
                ok = Fail(
                    i,
                    QStringLiteral("exit status %1, not %2: %3").arg(status).arg(wanted).arg(err));
            } else if (!expected.isEmpty() && err != sim.path() + ": " + expected &&
                       !err.startsWith(sim.path() + ": " + expected + "; ") &&
                       !err.startsWith(sim.path() + ": " + expected + ". Check ")) {
                ok = Fail(i, "standard error: " + err);
            }
            if (status == kTransferFailed && err.contains(u'\n'))
                ok = Fail(i, "more than one line on standard error: " + err);
        }

        // The output file: the controller's configuration after a completed load, otherwise
        // what was there before (or nothing).
        if (kind_ == Kind::Load) {
            QFile out(output);
            // A late Ctrl-C finds the file either as it was or as the load completed it.
            bool replaced = false;
            if (lateSignal && out.exists()) {
                QFile now(output);
                replaced =
                    !existing || !now.open(QIODevice::ReadOnly) || now.readAll() != oldContent;
            }
            if (status == kSuccess || replaced) {
                Configuration written = Configuration::Blank();
                if (!LoadConfiguration(output, written.settings, written.zones, written.devices,
                                       TimeNotation::FromSystem()) ||
                    !SameConfiguration(written, controller))
                    ok = Fail(i, "the written file is not the controller's configuration");
            } else if (existing) {
                if (!out.open(QIODevice::ReadOnly) || out.readAll() != oldContent)
                    ok = Fail(i, "a failed load changed the existing file");
            } else if (out.exists()) {
                ok = Fail(i, "a failed load left an output file");
            }
        }
        // The end of the table is not acknowledged: a line that hangs up just after it leaves
        // a send that is done for the tool and a controller that may not have stored it.
        if (kind_ == Kind::Send && status == kSuccess && fault_ != Fault::HangUp) {
            Configuration held = Configuration::Blank();
            if (!LoadConfiguration(saved, held.settings, held.zones, held.devices,
                                   TimeNotation::FromSystem()) ||
                !SameConfiguration(file, held))
                ok = Fail(i, "the simulator does not hold what was sent");
        }
        if (!ok)
            std::fprintf(stderr, "run %d: the simulator's log:\n%s\n", i, qPrintable(sim.Log()));
        return ok;
    }

    QString cli_;
    QString sim_;
    QRandomGenerator random_;
    Kind kind_ = Kind::Load;
    Fault fault_ = Fault::None;
    int failures_ = 0;
    QMap<QString, int> counts_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QString dir = QCoreApplication::applicationDirPath();
    const QCommandLineOption runs("runs", "How many runs (default 200).", "N", "200");
    const QCommandLineOption seed("seed", "Seed of the random draws (default: the time).", "S");
    const QCommandLineOption cli("cli", "Path of qn520-cli.", "PATH",
                                 dir + "/../src/cli/qn520-cli");
    const QCommandLineOption sim("sim", "Path of qn520-sim.", "PATH",
                                 dir + "/../tools/sim/qn520-sim");
    parser.addOptions({runs, seed, cli, sim});
    parser.process(app);
    const quint32 s = parser.isSet(seed) ? parser.value(seed).toUInt()
                                         : quint32(QDateTime::currentMSecsSinceEpoch());
    std::printf("seed %u\n", s);
    CliSoak soak(parser.value(cli), parser.value(sim), s);
    return soak.Run(parser.value(runs).toInt());
}
