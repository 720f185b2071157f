// The transfer commands: load, send and verify.
#include "CommandSupport.h"
#include "Console.h"
#include "Output.h"
#include "OutputFile.h"

#include "book/SiteBook.h"
#include "config/ConfigFile.h"
#include "config/TimeNotation.h"
#include "link/UnsendableValues.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace qn520::cli {

// Fills the session that the transfers run with and returns an empty string, or the text of a
// usage problem. The order matters: the port map must be read before the names are resolved
// against it, and the labels come from the resolved ports. On a problem run.progress stays empty,
// so a caller must return before it dereferences it.
QString Prepare(const Invocation& invocation, PortSession& run) {
    run.settings.ports = ComPortMap::FromSystem();
    const auto resolved = ResolvePorts(invocation.ports, run.settings.ports);
    if (!resolved)
        return resolved.message();
    run.ports = *resolved;
    run.settings.timeouts.totalMs = invocation.replyTimeoutMs;
    run.settings.stop = run.interrupt.token();
    run.settings.dateLayout = ShortDateLayout::FromLocale();
    QStringList labels;
    for (const ResolvedPort& port : run.ports)
        labels.append(port.label);
    // The display is created even when it stays silent, because the callers pass *run.progress on
    // without a check.
    run.progress.emplace(labels, !invocation.quiet && StderrIsTerminal());
    return {};
}

namespace {

// The window's hint for a controller that does not answer, with where the station came from.
QString NoAnswerHint(const Invocation& invocation, int station, bool fileGivesStation) {
    // Follows the order in which the callers choose the station: --station first, then the file's,
    // then the default. A load has no file to take it from and passes false.
    const QString source = invocation.station ? QStringLiteral("given with --station")
                           : fileGivesStation
                               ? QStringLiteral("the file's Station for Reports; --station gives "
                                                "another")
                               : QStringLiteral("the default; --station gives another");
    return QStringLiteral("Check the cable, station number %1 (%2) and the controller's power, "
                          "or find the controller with qn520-cli ports --scan")
        .arg(station)
        .arg(source);
}
QString ResultName(const PortWork& work) {
    // Asked before the exit status, so a cancelled port is not reported as failed.
    if (work.cancelled())
        return QStringLiteral("cancelled");
    switch (work.exitStatus()) {
    case ExitStatus::Success:
        return QStringLiteral("done");
    case ExitStatus::Differences:
        return QStringLiteral("differences");
    default:
        return QStringLiteral("failed");
    }
}

// One result line per port on standard error, the differences on standard output, or all of
// it as JSON; the worst status of the ports.
ExitStatus Report(const Invocation& invocation, const std::vector<PortWork>& works, bool compared,
                  const std::function<QString(const PortWork&)>& success) {
    // Needs at least one file on the command line.
    const QString& file = invocation.files.constFirst();
    ExitStatus status = ExitStatus::Success;
    QJsonArray jsonPorts;
    QString lines;
    for (const PortWork& work : works) {
        status = Worse(status, work.exitStatus());
        const QString& label = work.port().label;
        // A failure is printed even with --quiet; success is called just for a port without a
        // failure, and not at all with --quiet.
        if (!work.failure().isEmpty())
            PrintMessage(label + QStringLiteral(": ") + work.failure());
        else if (!invocation.quiet)
            PrintMessage(label + QStringLiteral(": ") + success(work));
        // The label goes in front of a difference when there are several ports; with one port the
        // lines stay bare.
        for (const Difference& difference : work.differences())
            lines += (works.size() > 1 ? label + QStringLiteral(": ") : QString()) +
                     DifferenceLine(difference) + u'\n';
        QJsonObject entry{{QStringLiteral("port"), label},
                          {QStringLiteral("device"), work.port().device},
                          {QStringLiteral("result"), ResultName(work)},
                          {QStringLiteral("exitStatus"), int(work.exitStatus())},
                          {QStringLiteral("status"), work.lastStatus()}};
        if (!work.failure().isEmpty())
            entry.insert(QStringLiteral("error"), work.failure());
        // An empty array means compared and equal. Where nothing was compared, or the port failed,
        // the key is absent, so a script cannot mistake that for a match.
        if (compared && work.failure().isEmpty())
            entry.insert(QStringLiteral("differences"), DifferencesJson(work.differences()));
        jsonPorts.append(entry);
    }
    // Standard output is written once, after the loop, so the JSON is a single document for all
    // ports.
    if (invocation.json)
        PrintData(JsonText(QJsonDocument(
            QJsonObject{{QStringLiteral("file"), file}, {QStringLiteral("ports"), jsonPorts}})));
    else
        PrintData(lines);
    return status;
}

// Gives "matches a.cfg", "1 difference from a.cfg" or "3 differences from a.cfg"; Report's success
// text is built from it for both send and verify.
QString Compared(const PortWork& work, const QString& file) {
    const auto count = work.differences().size();
    if (count == 0)
        return QStringLiteral("matches %1").arg(file);
    return QStringLiteral("%1 difference%2 from %3")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"))
        .arg(file);
}
// The file of a load written into a stream or a device as it stands.
Result<> WriteNewConfiguration(const QString& output, const Configuration& loaded) {
    // The whole content is made before the first byte is written, so a configuration that cannot
    // be expressed leaves the stream untouched.
    const Result<QByteArray> content = NewConfigurationContent(
        loaded.settings, loaded.zones, loaded.devices, TimeNotation::FromSystem());
    if (!content)
        return content.failure();
    return WriteOutput(output, *content);
}

} // namespace

// Reads one controller into a new file. The output is checked before the port is prepared, so a
// target that cannot be used is refused before the controller is read.
ExitStatus RunLoad(const Invocation& invocation) {
    const QString& output = invocation.output;
    if (const QString problem = OutputProblem(output, invocation.force); !problem.isEmpty())
        return FileProblem(problem);
    PortSession run;
    if (const QString problem = Prepare(invocation, run); !problem.isEmpty())
        return UsageProblem(invocation, problem);
    const int station = invocation.station.value_or(1);
    run.settings.noAnswerHint = NoAnswerHint(invocation, station, false);

    // One variable receives the result and works.front() is the one port looked at, so this relies
    // on a single port: with more, several transfers would assign to loaded. It is read after
    // RunSideBySide has returned.
    std::optional<Configuration> loaded;
    const std::vector<PortWork> works =
        RunSideBySide(run.ports, run.settings, *run.progress,
                      [&](PortWork& work) { loaded = work.Load(station); });
    const PortWork& work = works.front();
    // A load that fails leaves the output alone: nothing has been written up to here, and the
    // message says so.
    if (!loaded) {
        PrintMessage(QStringLiteral("%1: %2; %3 was not written")
                         .arg(work.port().label, work.failure(), OutputName(output)));
        return ExitStatus::Transfer;
    }
    // The file keeps the station the controller was read from, as the window's General page
    // would.
    loaded->settings.station = station;
    // The number and its text are set together so that they agree, such as 7 and "7".
    loaded->settings.stationText = QString::number(station);
    // OutputProblem looked before the read, which takes time; this second look keeps a file
    // created meanwhile from being replaced. With --force, or for a stream, there is nothing to
    // protect.
    if (!invocation.force && OutputIsFile(output) && QFileInfo::exists(output))
        return FileProblem(QStringLiteral("%1 appeared while the controller was read; add "
                                          "--force to replace it")
                               .arg(output));
    // A file and a stream take separate paths, but both write the same settings, zones and
    // devices.
    const Result<> saved = OutputIsFile(output)
                               ? SaveNewConfiguration(output, loaded->settings, loaded->zones,
                                                      loaded->devices, TimeNotation::FromSystem())
                               : WriteNewConfiguration(output, *loaded);
    if (!saved)
        return FileProblem(saved.message());
    // The file is already saved at this point: the clash is a warning, shown even with --quiet,
    // and the status stays Success.
    if (const QString clash = ZoneNameClashText(loaded->zones); !clash.isEmpty())
        PrintMessage(QStringLiteral("warning: ") + output + QStringLiteral(": ") + clash);
    if (!invocation.quiet)
        PrintMessage(QStringLiteral("%1: %2; %3 written to %4")
                         .arg(work.port().label, work.lastStatus(),
                              DeviceCount(loaded->devices.UsedCount()), OutputName(output)));
    return ExitStatus::Success;
}
// send and verify: the file, then the work on every port side by side.
ExitStatus RunOnEveryPort(const Invocation& invocation, bool sending) {
    const QString& file = invocation.files.constFirst();
    // Counts the lines that could not be taken as written. They stop a send; a verify goes on with
    // the values as the tool read them.
    std::size_t issues = 0;
    const Result<Configuration> configuration = ReadConfigurationFile(file, &issues);
    if (!configuration)
        return FileProblem(configuration.message());
    // A verify passes here too, since it writes nothing to the controller.
    if (const QStringList unsendable = UnsendableValues(*configuration);
        sending && !unsendable.isEmpty())
        return FileProblem(file + QStringLiteral(": ") + RefusedSendText(unsendable));
    // What the tool made of a value it could not take as written is not what the file says:
    // sent, the controller would hold something nobody asked for.
    if (sending && issues > 0)
        return FileProblem(QStringLiteral("%1: not sent: %2 of the file cannot be taken as "
                                          "written (the warnings above say which and what the "
                                          "tool would make of them); correct the file and send "
                                          "it again")
                               .arg(file, issues == 1 ? QStringLiteral("1 line")
                                                      : QStringLiteral("%1 lines").arg(issues)));
    PortSession run;
    if (const QString problem = Prepare(invocation, run); !problem.isEmpty())
        return UsageProblem(invocation, problem);
    // Unlike a load, the file supplies the station when --station is not given.
    const int station = invocation.station.value_or(configuration->settings.station);
    run.settings.noAnswerHint = NoAnswerHint(invocation, station, true);
    // A verify compares by definition; a send reads back just when asked to with --verify.
    const bool verifying = !sending || invocation.verify;
    // The book is opened before any transfer, so bad names or a book that cannot be opened end the
    // command while the controllers are still untouched. It is filled in at the end.
    std::optional<SiteBook> book;
    if (!invocation.book.isEmpty()) {
        if (const QString problem = NamesProblem(invocation.names); !problem.isEmpty())
            return UsageProblem(invocation, problem);
        Result<SiteBook> opened = SiteBook::Open(invocation.book);
        if (!opened)
            return FileProblem(opened.message());
        book = std::move(*opened);
    }
    // Said once, not as a difference on every port.
    if (const QString notSent = ZoneLampsNotSentText(configuration->zones);
        !notSent.isEmpty() && !invocation.quiet)
        PrintMessage(file + QStringLiteral(": ") + notSent);

    const std::vector<PortWork> works =
        RunSideBySide(run.ports, run.settings, *run.progress, [&](PortWork& work) {
            // A failed send ends the work on this port, since a comparison would say nothing about
            // data that did not arrive. The return leaves just this port's function.
            if (sending && !work.Send(*configuration, station))
                return;
            if (verifying)
                work.Verify(*configuration, station, sending);
        });
    const ExitStatus status = Report(invocation, works, verifying, [&](const PortWork& work) {
        if (!sending)
            return Compared(work, file);
        // With --verify this reads "Done Sending all Data; read back, it matches a.cfg" or "…;
        // read back, it has 2 differences from a.cfg".
        const QString sent = QStringLiteral("Done Sending all Data");
        if (!verifying)
            return sent;
        return sent +
               (work.differences().isEmpty() ? QStringLiteral("; read back, it ")
                                             : QStringLiteral("; read back, it has ")) +
               Compared(work, file);
    });
    if (!book)
        return status;
    // The transfers are handed over whatever their status, failed ones included, and a problem
    // with the book can make the command's status worse but not better.
    return Worse(status,
                 RecordTransfers(invocation, *book, run, works, *configuration, station, sending));
}

ExitStatus RunSend(const Invocation& invocation) {
    return RunOnEveryPort(invocation, true);
}

ExitStatus RunVerify(const Invocation& invocation) {
    return RunOnEveryPort(invocation, false);
}
} // namespace qn520::cli
