// The site book's commands, backup and history, and the recording after send and verify.
#include "CommandSupport.h"
#include "Output.h"

#include "book/SiteBook.h"
#include "config/FileAccess.h"
#include "link/AdapterName.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <mutex>

namespace qn520::cli {
namespace {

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

// A controller's configuration as read from station, for the book.
Recording RecordingOf(const QString& name, Configuration configuration, int station,
                      const QString& whatHappened) {
    configuration.settings.station = station;
    configuration.settings.stationText = QString::number(station);
    return {name, std::move(configuration), whatHappened, {}, {}};
}

Result<Recorded> RecordVersion(SiteBook& book, const QString& name,
                               const Configuration& configuration, int station,
                               const QString& whatHappened) {
    const Recording recording = RecordingOf(name, configuration, station, whatHappened);
    return book.Record(recording.name, recording.configuration, recording.whatHappened);
}

// The book's result for one controller, on standard error; its differences go to lines.
ExitStatus ReportRecorded(const SiteBook& book, const QString& name,
                          const Result<Recorded>& recorded, bool prefixed, bool quiet,
                          QString& lines) {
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
                             .arg(name, shortId, QDir::toNativeSeparators(book.folder())));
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

QJsonObject VersionJson(const BookVersion& version) {
    return {{QStringLiteral("id"), version.id},
            {QStringLiteral("shortId"), version.shortId},
            {QStringLiteral("date"), version.when.toString(Qt::ISODate)},
            {QStringLiteral("author"), version.author},
            {QStringLiteral("email"), version.email},
            {QStringLiteral("summary"), version.summary},
            {QStringLiteral("message"), version.message}};
}

} // namespace

QString NamesProblem(const QStringList& names) {
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (const QString problem = BookNameProblem(names[i]); !problem.isEmpty())
            return problem;
        // One controller per name whatever its case, as a Windows folder holds one file.
        for (qsizetype j = i + 1; j < names.size(); ++j)
            if (names[j].compare(names[i], Qt::CaseInsensitive) == 0)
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

    // Each controller is recorded as soon as its load ends, while the others go on loading,
    // so that the run ends hardly later than its longest load. Its file is made in its own
    // thread; the book then takes one recording at a time, and the controllers whose loads
    // ended while it was busy are recorded together in the next turn, which writes to the
    // disk once for them all. What the book says is reported in the order of the ports once
    // all have ended.
    std::mutex recording;
    std::mutex waiting;
    QList<Recording> queued;
    QList<qsizetype> queuedPorts;
    std::vector<std::optional<Result<Recorded>>> recorded(std::size_t(run.ports.size()));
    const std::vector<PortWork> works =
        RunSideBySide(run.ports, run.settings, *run.progress, [&](PortWork& work) {
            const qsizetype i = PortIndex(run, work);
            const std::optional<Configuration> loaded = work.Load(stations[i]);
            if (!loaded)
                return;
            Recording next = RecordingOf(invocation.names[i], *loaded, stations[i],
                                         QStringLiteral("Loaded from ") +
                                             PortAndStation(run, work.port(), stations[i]));
            PrepareRecording(next);
            {
                const std::lock_guard queue(waiting);
                queued.append(std::move(next));
                queuedPorts.append(i);
            }
            const std::lock_guard turn(recording);
            QList<Recording> these;
            QList<qsizetype> ports;
            {
                const std::lock_guard queue(waiting);
                these.swap(queued);
                ports.swap(queuedPorts);
            }
            // An earlier turn may have recorded this one already.
            if (these.isEmpty())
                return;
            const QList<Result<Recorded>> results = book->RecordAll(std::move(these));
            for (qsizetype n = 0; n < ports.size(); ++n)
                recorded[std::size_t(ports[n])] = results[n];
        });
    ExitStatus status = ExitStatus::Success;
    QString lines;
    const bool prefixed = works.size() > 1;
    for (std::size_t i = 0; i < works.size(); ++i) {
        const QString& name = invocation.names[qsizetype(i)];
        const PortWork& work = works[i];
        if (!recorded[i]) {
            PrintMessage(QStringLiteral("%1 (%2): %3; nothing recorded")
                             .arg(name, work.port().label, work.failure()));
            status = Worse(status, ExitStatus::Transfer);
            continue;
        }
        status = Worse(
            status, ReportRecorded(*book, name, *recorded[i], prefixed, invocation.quiet, lines));
    }
    PrintData(lines);
    if (invocation.sync)
        status = Worse(status, RunSync(invocation));
    return status;
}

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
        const QString& name = invocation.names[qsizetype(i)];
        status =
            Worse(status, ReportRecorded(book, name,
                                         RecordVersion(book, name, verifying ? *work.held() : sent,
                                                       station, happened),
                                         false, invocation.quiet, ignored));
    }
    // A changed version is the usual outcome of a send: only the book's failures count.
    return status == ExitStatus::File ? status : ExitStatus::Success;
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
} // namespace qn520::cli
