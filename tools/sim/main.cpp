#include "Controller.h"
#include "SimConfiguration.h"
#include "SimLine.h"
#include "SimOptions.h"
#include "StartedProgram.h"
#include "config/ConfigFile.h"
#include "config/TimeNotation.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <memory>

using namespace qn520::sim;

namespace {

// How long the simulator waits at exit for the tool to read the last bytes it sent.
constexpr int kFinishOutputMs = 2000;

void Log(const QString& line) {
    std::fprintf(stderr, "qn520-sim: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The configuration the controller starts with: the sample site, or a file the tool saved.
// The file is read as the tool reads it, onto a controller that holds nothing yet.
SimConfiguration StartingConfiguration(const SimOptions& options) {
    if (options.configFile.isEmpty())
        return SampleSite();
    SimConfiguration configuration = SimConfiguration::Blank();
    const qn520::Result<> result =
        qn520::LoadConfiguration(options.configFile, configuration.settings, configuration.zones,
                                 configuration.devices, qn520::TimeNotation::FromSystem());
    if (!result)
        throw LineError(result.message().toStdString());
    return configuration;
}

// Writes what a send left in the controller, so a test or a technician can look at it.
void WriteReceivedConfiguration(const QString& path, const SimConfiguration& configuration) {
    const qn520::Result<> result =
        qn520::SaveConfiguration(path, configuration.settings, configuration.zones,
                                 configuration.devices, qn520::TimeNotation::FromSystem());
    Log(result ? QStringLiteral("configuration written to ") + path : result.message());
}

// A symbolic link to the line, so that scripts have a stable name for a pseudo-terminal whose
// number changes from run to run. A link left behind by a run that was killed is replaced;
// anything else at that path is left alone.
class LineLink {
public:
    LineLink(const QString& at, const QString& target) : at_(at), target_(target) {
        if (at_.isEmpty())
            return;
        const QFileInfo existing(at_);
        if (existing.isSymLink())
            QFile::remove(at_);
        else if (existing.exists())
            throw LineError(
                (at_ + QStringLiteral(" exists and is not a symbolic link; not replaced"))
                    .toStdString());
        if (!QFile::link(target_, at_))
            throw LineError((QStringLiteral("cannot create the link ") + at_).toStdString());
        created_ = true;
    }
    ~LineLink() {
        if (created_ && QFileInfo(at_).symLinkTarget() == QFileInfo(target_).absoluteFilePath())
            QFile::remove(at_);
    }
    LineLink(const LineLink&) = delete;
    LineLink& operator=(const LineLink&) = delete;

private:
    QString at_;
    QString target_;
    bool created_ = false;
};

// The program of --start, run beside the controller: when it ends, the simulator stops. When
// the simulator stops first, the program goes on: a window there may hold unsaved work.
class ProgramBeside {
public:
    ProgramBeside(const QString& program, const QString& line) {
        if (program.isEmpty())
            return;
        const QStringList arguments{QStringLiteral("--port"), QStringLiteral("1=") + line};
        if (const QString failure = started_.Start(program, arguments); !failure.isEmpty()) {
            Log(QStringLiteral("cannot start %1: %2").arg(program, failure));
            RequestStop();
            return;
        }
        Log(QStringLiteral("started %1 --port 1=%2").arg(program, line));
        // A Qt thread, so that Qt's data of the thread is released while the thread still
        // lives: at the end of a plain std::thread the Windows runtime frees it first.
        thread_.reset(QThread::create([this, program] {
            while (!started_.WaitEnded(100))
                if (StopRequested()) {
                    Log(QStringLiteral("%1 goes on running").arg(program));
                    return;
                }
            Log(QStringLiteral("%1 ended").arg(program));
            RequestStop();
        }));
        thread_->start();
    }
    ~ProgramBeside() {
        if (!thread_)
            return;
        RequestStop(); // the controller is done (--once); the program goes on
        thread_->wait();
    }
    ProgramBeside(const ProgramBeside&) = delete;
    ProgramBeside& operator=(const ProgramBeside&) = delete;

private:
    StartedProgram started_;
    std::unique_ptr<QThread> thread_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qn520-sim"));

    const auto parsed = ParseSimOptions(QCoreApplication::arguments());
    if (const auto* help = std::get_if<ShowHelp>(&parsed)) {
        std::fputs(help->text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (const auto* error = std::get_if<OptionError>(&parsed)) {
        Log(error->message + QStringLiteral(" (see --help)"));
        return 2;
    }
    const SimOptions& options = std::get<SimOptions>(parsed);

    if (!options.program.isEmpty())
        LeaveOwnConsole();
    try {
        InstallStopSignals();
        const auto line = !options.listenHost.isEmpty()
                              ? SimLine::Listen(options.listenHost, options.listenPort, Log)
                          : options.device.isEmpty() ? SimLine::OpenPty()
                                                     : SimLine::OpenDevice(options.device);
        line->setPaced(options.paced);
        const LineLink link(options.link, line->path());
        Controller controller(*line, options.controller, StartingConfiguration(options), Log);
        if (!options.saveFile.isEmpty())
            controller.configurationChanged = [&options](const SimConfiguration& configuration) {
                WriteReceivedConfiguration(options.saveFile, configuration);
            };

        std::printf("qn520-sim: listening on %s\n", line->path().toLocal8Bit().constData());
        std::fflush(stdout);
        const auto& c = options.controller;
        Log(QStringLiteral("station %1, version %2.%3, %4 devices%5")
                .arg(c.station)
                .arg(c.version.major)
                .arg(c.version.minor)
                .arg(controller.configuration().devices.UsedCount())
                .arg(options.paced ? QStringLiteral(", paced at 2400 baud") : QString()));

        const ProgramBeside program(options.program, line->path());
        controller.Serve(options.once);
        line->FinishOutput(kFinishOutputMs);
        if (StopRequested())
            Log(QStringLiteral("stopped"));
    } catch (const LineError& e) {
        Log(QString::fromStdString(e.what()));
        return 1;
    }
    return 0;
}
