// The commands of qn520-cli: each reads its arguments, calls the libraries and reports.
#include "CliArguments.h"
#include "Interrupt.h"
#include "Output.h"
#include "OutputFile.h"
#include "PortWork.h"
#include "Progress.h"

#include "book/SiteBook.h"
#include "config/ConfigFile.h"
#include "config/DeviceCsv.h"
#include "config/FileAccess.h"
#include "config/TimeNotation.h"
#include "link/AdapterName.h"
#include "link/PortList.h"
#include "link/StationScan.h"
#include "link/UnsendableValues.h"
#include "model/DeviceColumns.h"
#include "report/SiteReport.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextDocument>

#include <unistd.h>

namespace qn520::cli {
namespace {

// ---- Files ----------------------------------------------------------------------------------

// A configuration file, or a version of one in a site book ("site.ini@HEAD~1"), read as "Load
// from File" reads it into a window that has just started: missing keys and values that cannot
// be read take their defaults. Unlike the window, which shows what it read, a file with none of
// the configuration's sections is refused: sent, it would leave the controller with an empty
// table.
Result<Configuration> ReadConfigurationFile(const QString& path) {
    return ReadConfigurationVersion(path);
}

// ---- Transfers ------------------------------------------------------------------------------

// What every transfer command shares: the ports, Ctrl-C, the progress line.
struct PortSession {
    InterruptWatch interrupt;
    TransferSettings settings;
    QList<ResolvedPort> ports;
    std::optional<ProgressDisplay> progress;
};

// Sets up the run, or says why the ports cannot be used (a usage error).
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
    run.progress.emplace(labels, !invocation.quiet && StderrIsTerminal());
    return {};
}

// The window's hint for a controller that does not answer, with where the station came from.
QString NoAnswerHint(const Invocation& invocation, int station, bool fileGivesStation) {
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

ExitStatus UsageProblem(const Invocation& invocation, const QString& message) {
    PrintMessage(QStringLiteral("qn520-cli %1: %2").arg(invocation.command, message));
    return ExitStatus::Usage;
}

ExitStatus FileProblem(const QString& message) {
    PrintMessage(OneLine(message));
    return ExitStatus::File;
}

QString ResultName(const PortWork& work) {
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
    const QString& file = invocation.files.constFirst();
    ExitStatus status = ExitStatus::Success;
    QJsonArray jsonPorts;
    QString lines;
    for (const PortWork& work : works) {
        status = Worse(status, work.exitStatus());
        const QString& label = work.port().label;
        if (!work.failure().isEmpty())
            PrintMessage(label + QStringLiteral(": ") + work.failure());
        else if (!invocation.quiet)
            PrintMessage(label + QStringLiteral(": ") + success(work));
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
        if (compared && work.failure().isEmpty())
            entry.insert(QStringLiteral("differences"), DifferencesJson(work.differences()));
        jsonPorts.append(entry);
    }
    if (invocation.json)
        PrintData(JsonText(QJsonDocument(
            QJsonObject{{QStringLiteral("file"), file}, {QStringLiteral("ports"), jsonPorts}})));
    else
        PrintData(lines);
    return status;
}

QString Compared(const PortWork& work, const QString& file) {
    const auto count = work.differences().size();
    if (count == 0)
        return QStringLiteral("matches %1").arg(file);
    return QStringLiteral("%1 difference%2 from %3")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"))
        .arg(file);
}

// ---- The commands ---------------------------------------------------------------------------

QJsonArray PortsJson(const QList<PortListing>& list) {
    QJsonArray ports;
    for (const PortListing& port : list) {
        QJsonArray holders;
        for (const DeviceHolder& holder : port.holders)
            holders.append(QJsonObject{{QStringLiteral("pid"), int(holder.pid)},
                                       {QStringLiteral("name"), holder.name}});
        ports.append(QJsonObject{{QStringLiteral("com"), port.comNumber},
                                 {QStringLiteral("device"), port.device},
                                 {QStringLiteral("byId"), port.byIdName},
                                 {QStringLiteral("mayOpen"), port.mayOpen},
                                 {QStringLiteral("access"), port.accessHint},
                                 {QStringLiteral("heldBy"), holders}});
    }
    return ports;
}

// The list as aligned columns under a header, then for each port that may not be opened why
// and what to do.
QString PortsTable(const QList<PortListing>& list) {
    QList<QStringList> rows{{QStringLiteral("COM"), QStringLiteral("DEVICE"),
                             QStringLiteral("ADAPTER"), QStringLiteral("ACCESS"),
                             QStringLiteral("HELD BY")}};
    QStringList notes;
    for (const PortListing& port : list) {
        QStringList holders;
        for (const DeviceHolder& holder : port.holders)
            holders.append(HolderText(holder));
        const QString com = QStringLiteral("COM%1").arg(port.comNumber);
        rows.append({com, port.device,
                     port.byIdName.isEmpty() ? QStringLiteral("-") : port.byIdName,
                     port.mayOpen ? QStringLiteral("yes") : QStringLiteral("no"),
                     holders.isEmpty() ? QStringLiteral("-") : holders.join(QStringLiteral(", "))});
        if (!port.mayOpen)
            notes.append(com + QStringLiteral(": ") + OneLine(port.accessHint));
    }
    QList<qsizetype> widths(rows.constFirst().size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    QString text;
    for (const QStringList& row : rows) {
        for (qsizetype c = 0; c + 1 < row.size(); ++c)
            text += row[c].leftJustified(widths[c] + 2);
        text += row.constLast() + u'\n';
    }
    if (!notes.isEmpty())
        text += u'\n' + notes.join(u'\n') + u'\n';
    return text;
}

// Prints each answer as it comes and each port that cannot be scanned on standard error;
// shows on a terminal which port and station is being asked.
class ScanReports : public ScanObserver {
public:
    ScanReports(bool json, bool showProgress)
        : json_(json), progress_({QStringLiteral("Scanning")}, showProgress) {}
    ~ScanReports() override { progress_.Clear(); }

    void asking(const ScanPort& port, int station) override {
        progress_.status(0, QStringLiteral("%1, station %2").arg(PortTitle(port)).arg(station));
        progress_.Draw();
    }
    void answered(const StationAnswer& answer) override {
        progress_.Clear();
        if (!json_)
            PrintData(AnswerText(answer) + u'\n');
    }
    void failed(const ScanFailure& failure) override {
        progress_.Clear();
        PrintMessage(PortTitle(failure.port) + QStringLiteral(": ") + OneLine(failure.message));
    }

private:
    bool json_;
    ProgressDisplay progress_;
};

QJsonObject ScanPortJson(const ScanPort& port) {
    QJsonObject entry{{QStringLiteral("device"), port.device}, {QStringLiteral("name"), port.name}};
    if (port.comNumber > 0)
        entry.insert(QStringLiteral("com"), port.comNumber);
    return entry;
}

QJsonObject ScanJson(const ScanOutcome& outcome) {
    QJsonArray answers, failures;
    for (const StationAnswer& answer : outcome.answers) {
        QJsonObject entry = ScanPortJson(answer.port);
        entry.insert(QStringLiteral("station"), answer.station);
        answers.append(entry);
    }
    for (const ScanFailure& failure : outcome.failures) {
        QJsonObject entry = ScanPortJson(failure.port);
        entry.insert(QStringLiteral("error"), failure.message);
        failures.append(entry);
    }
    return {{QStringLiteral("answers"), answers},
            {QStringLiteral("failures"), failures},
            {QStringLiteral("cancelled"), outcome.cancelled}};
}

// ports --scan: the USB adapters, or the ports given, asked for stations 1 to 15.
ExitStatus RunScan(const Invocation& invocation) {
    ComPortMap map = ComPortMap::FromSystem();
    const auto resolved = ResolvePorts(invocation.ports, map);
    if (!resolved)
        return UsageProblem(invocation, resolved.message());
    QList<ScanPort> ports;
    if (invocation.ports.isEmpty()) {
        for (const ScanPort& port : ScanPorts(map))
            if (!port.builtIn)
                ports.append(port);
    }
    for (const ResolvedPort& port : *resolved) {
        const int com = port.choice.comNumber;
        ports.append({com, port.device, com > 0 ? map.name(com) : AdapterName(port.device), false});
    }
    if (ports.isEmpty()) {
        PrintMessage(QStringLiteral("No USB serial adapter found. Plug in the adapter, or name "
                                    "the ports to scan with --port."));
        return ExitStatus::Differences;
    }
    InterruptWatch interrupt;
    ScanReports reports(invocation.json, !invocation.quiet && StderrIsTerminal());
    const ScanOutcome outcome =
        ScanStations(ports, map, {invocation.stationWaitMs, interrupt.token()}, reports);
    if (invocation.json)
        PrintData(JsonText(QJsonDocument(ScanJson(outcome))));
    if (outcome.cancelled) {
        PrintMessage(QStringLiteral("Scan interrupted"));
        return ExitStatus::Transfer;
    }
    if (outcome.answers.isEmpty() && !invocation.quiet)
        PrintMessage(QStringLiteral("No controller answered on %1.")
                         .arg(ports.size() == 1 ? PortTitle(ports.constFirst())
                                                : QStringLiteral("%1 ports").arg(ports.size())));
    // As the other commands' 1, "not what was hoped for": here, no controller found.
    return outcome.answers.isEmpty() ? ExitStatus::Differences : ExitStatus::Success;
}

ExitStatus RunPorts(const Invocation& invocation) {
    if (invocation.scan)
        return RunScan(invocation);
    ComPortMap map = ComPortMap::FromSystem();
    for (const PortChoice& mapping : invocation.ports)
        map.setOverride(mapping.comNumber, mapping.device);
    const QList<PortListing> list = ListPorts(map);
    if (invocation.json)
        PrintData(JsonText(QJsonDocument(PortsJson(list))));
    else if (!list.isEmpty())
        PrintData(PortsTable(list));
    if (list.isEmpty() && !invocation.quiet)
        PrintMessage(QStringLiteral("No serial device found. Plug in the adapter, or let a COM "
                                    "number stand for a device with --port N=DEVICE."));
    return ExitStatus::Success;
}

// The file of a load written into a stream or a device as it stands.
Result<> WriteNewConfiguration(const QString& output, const Configuration& loaded) {
    const Result<QByteArray> content = NewConfigurationContent(
        loaded.settings, loaded.zones, loaded.devices, TimeNotation::FromSystem());
    if (!content)
        return content.failure();
    return WriteOutput(output, *content);
}

ExitStatus RunLoad(const Invocation& invocation) {
    const QString& output = invocation.output;
    if (const QString problem = OutputProblem(output, invocation.force); !problem.isEmpty())
        return FileProblem(problem);
    PortSession run;
    if (const QString problem = Prepare(invocation, run); !problem.isEmpty())
        return UsageProblem(invocation, problem);
    const int station = invocation.station.value_or(1);
    run.settings.noAnswerHint = NoAnswerHint(invocation, station, false);

    std::optional<Configuration> loaded;
    const std::vector<PortWork> works =
        RunSideBySide(run.ports, run.settings, *run.progress,
                      [&](PortWork& work) { loaded = work.Load(station); });
    const PortWork& work = works.front();
    if (!loaded) {
        PrintMessage(QStringLiteral("%1: %2; %3 was not written")
                         .arg(work.port().label, work.failure(), OutputName(output)));
        return ExitStatus::Transfer;
    }
    // The file keeps the station the controller was read from, as the window's General page
    // would.
    loaded->settings.station = station;
    loaded->settings.stationText = QString::number(station);
    if (!invocation.force && OutputIsFile(output) && QFileInfo::exists(output))
        return FileProblem(QStringLiteral("%1 appeared while the controller was read; add "
                                          "--force to replace it")
                               .arg(output));
    const Result<> saved = OutputIsFile(output)
                               ? SaveNewConfiguration(output, loaded->settings, loaded->zones,
                                                      loaded->devices, TimeNotation::FromSystem())
                               : WriteNewConfiguration(output, *loaded);
    if (!saved)
        return FileProblem(saved.message());
    if (const QString clash = ZoneNameClashText(loaded->zones); !clash.isEmpty())
        PrintMessage(QStringLiteral("warning: ") + output + QStringLiteral(": ") + clash);
    if (!invocation.quiet)
        PrintMessage(QStringLiteral("%1: %2; %3 written to %4")
                         .arg(work.port().label, work.lastStatus(),
                              DeviceCount(loaded->devices.UsedCount()), OutputName(output)));
    return ExitStatus::Success;
}

// ---- The site book ---------------------------------------------------------------------------

// How a version's first line names the port: "COM3 (FTDI FT232R USB UART, serial A10K4XYZ)".
QString PortAndStation(const PortSession& run, const ResolvedPort& port, int station) {
    const int com = port.choice.comNumber;
    return StationOnPort(station, port.label,
                         com > 0 ? run.settings.ports.name(com) : AdapterName(port.device));
}

// The position of a port's work among the ports of the run.
qsizetype PortIndex(const PortSession& run, const PortWork& work) {
    for (qsizetype i = 0; i < run.ports.size(); ++i)
        if (run.ports[i].label == work.port().label)
            return i;
    return -1;
}

// The book's result for one controller, on standard error; its differences go to lines.
ExitStatus RecordInBook(SiteBook& book, const QString& name, Configuration configuration,
                        int station, const QString& whatHappened, bool prefixed, bool quiet,
                        QString& lines) {
    configuration.settings.station = station;
    configuration.settings.stationText = QString::number(station);
    const Result<Recorded> recorded = book.Record(name, configuration, whatHappened);
    if (!recorded) {
        PrintMessage(name + QStringLiteral(": ") + OneLine(recorded.message()));
        return ExitStatus::File;
    }
    const QString shortId = recorded->id.left(7);
    if (!recorded->recorded) {
        if (!quiet)
            PrintMessage(QStringLiteral("%1: unchanged since version %2").arg(name, shortId));
        return ExitStatus::Success;
    }
    if (recorded->first) {
        if (!quiet)
            PrintMessage(QStringLiteral("%1: first version %2 recorded in %3")
                             .arg(name, shortId, book.folder()));
        return ExitStatus::Success;
    }
    const auto count = recorded->differences.size();
    if (!quiet)
        PrintMessage(QStringLiteral("%1: version %2 recorded, %3 difference%4 from the last")
                         .arg(name, shortId)
                         .arg(count)
                         .arg(count == 1 ? QString() : QStringLiteral("s")));
    for (const Difference& difference : recorded->differences)
        lines += (prefixed ? name + QStringLiteral(": ") : QString()) + DifferenceLine(difference) +
                 u'\n';
    return ExitStatus::Differences;
}

// The controllers of a --list file, one "NAME PORT [STATION]" a line, into the invocation.
QString ReadControllerList(Invocation& invocation, QList<int>& stations) {
    const Result<QByteArray> bytes = ReadWholeFile(invocation.list);
    if (!bytes)
        return QStringLiteral("Cannot read %1: %2").arg(invocation.list, bytes.message());
    const QStringList lines = QString::fromUtf8(*bytes).split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")));
        auto problem = [&](const QString& why) {
            return QStringLiteral("%1 line %2: %3").arg(invocation.list).arg(n + 1).arg(why);
        };
        if (words.size() < 2 || words.size() > 3)
            return problem(QStringLiteral("give NAME PORT [STATION], not \"%1\"").arg(line));
        const Result<PortChoice> port = ParsePortChoice(words[1]);
        if (!port)
            return problem(port.message());
        int station = invocation.station.value_or(1);
        if (words.size() == 3) {
            bool ok = false;
            station = words[2].toInt(&ok);
            if (!ok || station < SiteSettings::kStationMin || station > SiteSettings::kStationMax)
                return problem(QStringLiteral("the station is a number from %1 to %2, not "
                                              "\"%3\"")
                                   .arg(SiteSettings::kStationMin)
                                   .arg(SiteSettings::kStationMax)
                                   .arg(words[2]));
        }
        invocation.names.append(words[0]);
        invocation.ports.append(*port);
        stations.append(station);
    }
    if (invocation.names.isEmpty())
        return QStringLiteral("%1 names no controller").arg(invocation.list);
    return {};
}

// Why the names cannot be used in a book; empty when they can.
QString NamesProblem(const QStringList& names) {
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (const QString problem = BookNameProblem(names[i]); !problem.isEmpty())
            return problem;
        if (names.indexOf(names[i], i + 1) > 0)
            return QStringLiteral("the name \"%1\" is given twice").arg(names[i]);
    }
    return {};
}

// backup: each controller loaded, side by side, and recorded when it changed.
ExitStatus RunBackup(const Invocation& given) {
    Invocation invocation = given;
    QList<int> stations;
    if (!invocation.list.isEmpty()) {
        if (const QString problem = ReadControllerList(invocation, stations); !problem.isEmpty())
            return FileProblem(problem);
    } else {
        stations = QList<int>(invocation.ports.size(), invocation.station.value_or(1));
    }
    if (const QString problem = NamesProblem(invocation.names); !problem.isEmpty())
        return UsageProblem(invocation, problem);
    Result<SiteBook> book = SiteBook::Open(invocation.book);
    if (!book)
        return FileProblem(book.message());
    PortSession run;
    if (const QString problem = Prepare(invocation, run); !problem.isEmpty())
        return UsageProblem(invocation, problem);

    std::vector<std::optional<Configuration>> loaded(std::size_t(run.ports.size()));
    const std::vector<PortWork> works =
        RunSideBySide(run.ports, run.settings, *run.progress, [&](PortWork& work) {
            const qsizetype i = PortIndex(run, work);
            loaded[std::size_t(i)] = work.Load(stations[i]);
        });
    ExitStatus status = ExitStatus::Success;
    QString lines;
    const bool prefixed = works.size() > 1;
    for (std::size_t i = 0; i < works.size(); ++i) {
        const QString& name = invocation.names[qsizetype(i)];
        const PortWork& work = works[i];
        if (!loaded[i]) {
            PrintMessage(QStringLiteral("%1 (%2): %3; nothing recorded")
                             .arg(name, work.port().label, work.failure()));
            status = Worse(status, ExitStatus::Transfer);
            continue;
        }
        const int station = stations[qsizetype(i)];
        const QString happened =
            QStringLiteral("Loaded from ") + PortAndStation(run, work.port(), station);
        status = Worse(status, RecordInBook(*book, name, *loaded[i], station, happened, prefixed,
                                            invocation.quiet, lines));
    }
    PrintData(lines);
    return status;
}

// After send or verify with --book: what each controller holds, recorded under its name.
ExitStatus RecordTransfers(const Invocation& invocation, SiteBook& book, const PortSession& run,
                           const std::vector<PortWork>& works, const Configuration& sent,
                           int station, bool sending) {
    const QString file = QFileInfo(invocation.files.constFirst()).fileName();
    const bool verifying = !sending || invocation.verify;
    ExitStatus status = ExitStatus::Success;
    QString lines;
    for (std::size_t i = 0; i < works.size(); ++i) {
        const PortWork& work = works[i];
        if (!work.failure().isEmpty() || (verifying && !work.held()))
            continue;
        const QString where = PortAndStation(run, work.port(), station);
        const auto count = work.differences().size();
        const QString found = count == 1 ? QStringLiteral("1 difference")
                                         : QStringLiteral("%1 differences").arg(count);
        QString happened;
        if (sending) {
            happened = QStringLiteral("Sent from %1 to %2").arg(file, where);
            if (verifying)
                happened += count == 0 ? QStringLiteral("; verified: the controller holds "
                                                        "what was sent")
                                       : QStringLiteral("; verify found ") + found;
        } else {
            happened = QStringLiteral("Verified %1 against %2: ").arg(where, file) +
                       (count == 0 ? QStringLiteral("the controller holds the file")
                                   : found + QStringLiteral(" from the file"));
        }
        // Lines of the book's differences would mix with the compare's: the book says only
        // what it recorded.
        QString ignored;
        status = Worse(status, RecordInBook(book, invocation.names[qsizetype(i)],
                                            verifying ? *work.held() : sent, station, happened,
                                            false, invocation.quiet, ignored));
    }
    // A changed version is the usual outcome of a send: only the book's failures count.
    return status == ExitStatus::File ? status : ExitStatus::Success;
}

QJsonObject VersionJson(const BookVersion& version) {
    return {{QStringLiteral("id"), version.id},
            {QStringLiteral("shortId"), version.shortId},
            {QStringLiteral("date"), version.when.toString(Qt::ISODate)},
            {QStringLiteral("author"), version.author},
            {QStringLiteral("email"), version.email},
            {QStringLiteral("summary"), version.summary},
            {QStringLiteral("message"), version.message}};
}

ExitStatus RunHistory(const Invocation& invocation) {
    const QString& file = invocation.files.constFirst();
    const Result<QList<BookVersion>> versions = FileHistory(file);
    if (!versions)
        return FileProblem(versions.message());
    if (invocation.json) {
        QJsonArray list;
        for (const BookVersion& version : *versions)
            list.append(VersionJson(version));
        PrintData(JsonText(QJsonDocument(list)));
    } else {
        QString lines;
        for (const BookVersion& version : *versions)
            lines +=
                QStringLiteral("%1  %2  %3  %4\n")
                    .arg(version.shortId, version.when.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                         version.author, version.summary);
        PrintData(lines);
    }
    if (versions->isEmpty() && !invocation.quiet)
        PrintMessage(QStringLiteral("%1 has no versions in its book").arg(file));
    return ExitStatus::Success;
}

// send and verify: the file, then the work on every port side by side.
ExitStatus RunOnEveryPort(const Invocation& invocation, bool sending) {
    const QString& file = invocation.files.constFirst();
    const Result<Configuration> configuration = ReadConfigurationFile(file);
    if (!configuration)
        return FileProblem(configuration.message());
    if (const QStringList unsendable = UnsendableValues(*configuration);
        sending && !unsendable.isEmpty())
        return FileProblem(file + QStringLiteral(": ") + RefusedSendText(unsendable));
    PortSession run;
    if (const QString problem = Prepare(invocation, run); !problem.isEmpty())
        return UsageProblem(invocation, problem);
    const int station = invocation.station.value_or(configuration->settings.station);
    run.settings.noAnswerHint = NoAnswerHint(invocation, station, true);
    const bool verifying = !sending || invocation.verify;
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
            if (sending && !work.Send(*configuration, station))
                return;
            if (verifying)
                work.Verify(*configuration, station, sending);
        });
    const ExitStatus status = Report(invocation, works, verifying, [&](const PortWork& work) {
        if (!sending)
            return Compared(work, file);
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
    return Worse(status,
                 RecordTransfers(invocation, *book, run, works, *configuration, station, sending));
}

ExitStatus RunSend(const Invocation& invocation) {
    return RunOnEveryPort(invocation, true);
}

ExitStatus RunVerify(const Invocation& invocation) {
    return RunOnEveryPort(invocation, false);
}

ExitStatus RunDiff(const Invocation& invocation) {
    const QString& firstFile = invocation.files.at(0);
    const QString& secondFile = invocation.files.at(1);
    const Result<Configuration> first = ReadConfigurationFile(firstFile);
    if (!first)
        return FileProblem(first.message());
    const Result<Configuration> second = ReadConfigurationFile(secondFile);
    if (!second)
        return FileProblem(second.message());
    const QList<Difference> differences = CompareConfigurations(*first, *second);
    if (invocation.json) {
        PrintData(JsonText(QJsonDocument(
            QJsonObject{{QStringLiteral("first"), firstFile},
                        {QStringLiteral("second"), secondFile},
                        {QStringLiteral("differences"), DifferencesJson(differences)}})));
    } else {
        QString lines;
        for (const Difference& difference : differences)
            lines += DifferenceLine(difference) + u'\n';
        PrintData(lines);
    }
    return differences.isEmpty() ? ExitStatus::Success : ExitStatus::Differences;
}

// ---- Spreadsheet files and the report --------------------------------------------------------

ExitStatus RunExportCsv(const Invocation& invocation) {
    const QString& file = invocation.files.constFirst();
    const QString& output = invocation.output;
    const Result<Configuration> configuration = ReadConfigurationFile(file);
    if (!configuration)
        return FileProblem(configuration.message());
    if (const QString problem = OutputProblem(output, invocation.force); !problem.isEmpty())
        return FileProblem(problem);
    const Result<> written =
        WriteOutput(output, ExportDeviceCsv(configuration->devices, configuration->zones));
    if (!written)
        return FileProblem(written.message());
    if (!invocation.quiet)
        PrintMessage(QStringLiteral("%1: %2 written to %3")
                         .arg(file,
                              DeviceCount(int(ListedSlots(configuration->devices, false).size())),
                              OutputName(output)));
    return ExitStatus::Success;
}

ExitStatus RunImportCsv(const Invocation& invocation) {
    const QString& csvPath = invocation.files.at(0);
    const QString& iniPath = invocation.files.at(1);
    const Result<QByteArray> csv = ReadDeviceCsvFile(csvPath);
    if (!csv)
        return FileProblem(csv.message());
    Result<IniFile> ini = ReadConfigurationIni(iniPath);
    if (!ini)
        return FileProblem(ini.message());
    // The zone lamps the names refer to, and slot 0, come from the file the devices go into.
    IniFile& file = *ini;
    Configuration configuration = Configuration::Blank();
    ReadConfiguration(file, configuration.settings, configuration.zones, configuration.devices,
                      TimeNotation::FromSystem());
    const DeviceCsvImport imported =
        ImportDeviceCsv(*csv, configuration.zones, configuration.devices);
    if (!imported.ok()) {
        for (const CsvProblem& problem : imported.problems)
            PrintMessage(csvPath + QStringLiteral(": ") + problem.Text());
        if (imported.problemsNotKept > 0)
            PrintMessage(
                csvPath +
                QStringLiteral(": ... and %1 more problems").arg(imported.problemsNotKept));
        PrintMessage(QStringLiteral("%1 was not changed").arg(iniPath));
        return ExitStatus::File;
    }
    WriteDeviceSections(file, *imported.table);
    if (const Result<> written = ReplaceFileContent(iniPath, file.ToBytes()); !written)
        return FileProblem(
            QStringLiteral("Unable to write to %1: %2").arg(iniPath, written.message()));
    if (!invocation.quiet)
        PrintMessage(QStringLiteral("%1: %2 written into %3")
                         .arg(csvPath, DeviceCount(int(ListedSlots(*imported.table, false).size())),
                              iniPath));
    return ExitStatus::Success;
}

ExitStatus RunReport(const Invocation& invocation) {
    const QString& file = invocation.files.constFirst();
    const QString& output = invocation.output;
    const Result<Configuration> configuration = ReadConfigurationFile(file);
    if (!configuration)
        return FileProblem(configuration.message());
    if (const QString problem = OutputProblem(output, invocation.force); !problem.isEmpty())
        return FileProblem(problem);
    const auto document = SiteReportDocument(*configuration, QFileInfo(file).absoluteFilePath(),
                                             QDateTime::currentDateTime());
    if (const Result<> written = WriteOutput(output, ReportPdf(*document)); !written)
        return FileProblem(written.message());
    if (!invocation.quiet)
        PrintMessage(QStringLiteral("%1: report of %2 written to %3")
                         .arg(file,
                              DeviceCount(int(ListedSlots(configuration->devices, false).size())),
                              OutputName(output)));
    return ExitStatus::Success;
}

} // namespace

const QList<Command>& Commands() {
    static const QList<Command> table = {
        {QStringLiteral("ports"),
         QStringLiteral("List the COM numbers, their devices, and who may open them"),
         QStringLiteral("Lists each COM number that stands for a serial device, numbered as in "
                        "the window (USB adapters first, then built-in ports), with the "
                        "adapter's name under /dev/serial/by-id, whether you may open it, and "
                        "which programs hold it now. With --scan it finds the controllers "
                        "instead: stations 1 to 15 are asked on each USB adapter (or on each "
                        "port given with --port), one port after the other, with nothing but "
                        "the station byte, and each station that answers is printed as \"COM1 "
                        "(adapter): station 3\". Exit status 0 when a controller answered, 1 "
                        "when none did."),
         {},
         0,
         {Option::Port, Option::Json, Option::Quiet, Option::Scan, Option::StationWait},
         PortUse::Mappings,
         false,
         RunPorts,
         false},
        {QStringLiteral("load"),
         QStringLiteral("Read a controller's whole configuration into a file"),
         QStringLiteral("Reads the whole configuration of the controller on the port, as \"Load "
                        "from QN520\" does, and writes it into the output file as \"Save to "
                        "File\" writes a new file. The file is written only after the whole "
                        "load, and at once: a failed or interrupted load leaves no file, and an "
                        "existing file is replaced only with --force."),
         {},
         0,
         {Option::Port, Option::Station, Option::Output, Option::Force, Option::Quiet,
          Option::ReplyTimeout},
         PortUse::One,
         true,
         RunLoad,
         false},
        {QStringLiteral("send"),
         QStringLiteral("Send a file's configuration to one or more controllers"),
         QStringLiteral("Sends the configuration in FILE to the controller on each port, as "
                        "\"Send to QN520\" does, with the current time and date of the system "
                        "clock at the moment of sending. With several --port options the "
                        "controllers are programmed side by side, one result line each. Ctrl-C "
                        "stops at once; a controller then holds only part of the "
                        "configuration."),
         {{QStringLiteral("FILE"), QStringLiteral("The configuration file to send.")}},
         1,
         {Option::Port, Option::Station, Option::Verify, Option::Json, Option::Quiet,
          Option::ReplyTimeout, Option::Book, Option::Name},
         PortUse::Several,
         false,
         RunSend,
         false},
        {QStringLiteral("verify"),
         QStringLiteral("Compare one or more controllers with a file"),
         QStringLiteral("Reads the controller on each port and compares it with FILE: one line "
                        "per difference on standard output, \"item: file's value -> "
                        "controller's value\", with the item names and value texts of the "
                        "window's compare."),
         {{QStringLiteral("FILE"), QStringLiteral("The configuration file to compare with.")}},
         1,
         {Option::Port, Option::Station, Option::Json, Option::Quiet, Option::ReplyTimeout,
          Option::Book, Option::Name},
         PortUse::Several,
         false,
         RunVerify,
         false},
        {QStringLiteral("backup"),
         QStringLiteral("Load controllers into a site book, recording each change"),
         QStringLiteral("Loads each controller as \"Load from QN520\" does and records its "
                        "configuration in the site book DIR (a git repository, made when there "
                        "is none) as NAME.ini, with a new version only when it differs from "
                        "the last, field by field. The differences of each new version are "
                        "printed on standard output. Several --name/--port pairs, or --list, "
                        "back up several controllers side by side. Exit status 0 when every "
                        "controller holds its last version (or its first was recorded), 1 when "
                        "a new version was recorded."),
         {},
         0,
         {Option::Book, Option::Name, Option::Port, Option::Station, Option::List, Option::Quiet,
          Option::ReplyTimeout},
         PortUse::Several,
         false,
         RunBackup,
         false},
        {QStringLiteral("history"),
         QStringLiteral("List the versions of a file in a site book"),
         QStringLiteral("Lists the versions of FILE in the site book it lies in, newest first, "
                        "one line each: short id, date, author and what happened. A version "
                        "can be named as FILE@ID or FILE@HEAD~1 wherever a file is read."),
         {{QStringLiteral("FILE"), QStringLiteral("A controller's file in a site book.")}},
         1,
         {Option::Json, Option::Quiet},
         PortUse::None,
         false,
         RunHistory,
         false},
        {QStringLiteral("diff"),
         QStringLiteral("Compare two configuration files"),
         QStringLiteral("Compares two configuration files as a controller would hold them: one "
                        "line per difference on standard output, \"item: FILE1's value -> "
                        "FILE2's value\"."),
         {{QStringLiteral("FILE1"), QStringLiteral("The first configuration file.")},
          {QStringLiteral("FILE2"), QStringLiteral("The second configuration file.")}},
         2,
         {Option::Json, Option::Quiet},
         PortUse::None,
         false,
         RunDiff,
         false},
        {QStringLiteral("export-csv"),
         QStringLiteral("Write a file's devices as a spreadsheet (CSV) file"),
         QStringLiteral("Writes the used devices of FILE into the output file as the All Devices "
                        "tab's \"Export CSV...\" does: UTF-8, comma-separated, a header row of "
                        "the column names, one device a row. An existing file is replaced only "
                        "with --force."),
         {{QStringLiteral("FILE"), QStringLiteral("The configuration file.")}},
         1,
         {Option::Output, Option::Force, Option::Quiet},
         PortUse::None,
         true,
         RunExportCsv,
         false},
        {QStringLiteral("import-csv"),
         QStringLiteral("Replace a file's devices by those of a spreadsheet (CSV) file"),
         QStringLiteral("Replaces the device sections of FILE by the rows of DEVICES, as the All "
                        "Devices tab's \"Import CSV...\" replaces the device table, and keeps "
                        "everything else of FILE. DEVICES is checked whole first: on any problem "
                        "FILE is not changed, and each problem is listed with its line and "
                        "column."),
         {{QStringLiteral("DEVICES"), QStringLiteral("The spreadsheet file to read.")},
          {QStringLiteral("FILE"), QStringLiteral("The configuration file to change.")}},
         2,
         {Option::Quiet},
         PortUse::None,
         false,
         RunImportCsv,
         false},
        {QStringLiteral("report"),
         QStringLiteral("Write the site report of a file as PDF"),
         QStringLiteral("Writes the site report of FILE into the output file as PDF, the same "
                        "report as the All Devices tab's \"Print Report...\": the site values, "
                        "the zone lamps and the used devices. Needs no display. An existing file "
                        "is replaced only with --force."),
         {{QStringLiteral("FILE"), QStringLiteral("The configuration file.")}},
         1,
         {Option::Output, Option::Force, Option::Quiet},
         PortUse::None,
         true,
         RunReport,
         true},
    };
    return table;
}

} // namespace qn520::cli
