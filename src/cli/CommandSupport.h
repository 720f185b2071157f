#pragma once

// What the commands of qn520-cli share, each family of commands in its own file: the
// transfers (load, send, verify), the ports, the site book (backup, history) and the files
// alone (diff, export-csv, import-csv, report). The command table in Commands.cpp names them.
#include "CliArguments.h"
#include "ExitStatus.h"
#include "Interrupt.h"
#include "PortWork.h"
#include "Progress.h"

#include "config/ConfigReadIssues.h"
#include "model/Configuration.h"
#include "model/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qn520 {
class SiteBook;
}

namespace qn520::cli {

// A configuration file, or a version of one in a site book ("site.ini@HEAD~1"), read as "Load
// from File" reads it into a window that has just started: missing keys and values that cannot
// be read take their defaults. Unlike the window, which shows what it read, a file with none of
// the configuration's sections is refused: sent, it would leave the controller with an empty
// table. Each value that the read cannot take as it is written (ConfigReadIssues) is told on
// standard error, one line each: "warning: FILE: line 3, [General] Fault "99": ..."; `issues`,
// when given, receives how many there were.
Result<Configuration> ReadConfigurationFile(const QString& path, std::size_t* issues = nullptr);

// The warning lines of ReadConfigurationFile.
void WarnReadIssues(const QString& path, const std::vector<ReadIssue>& issues);

// "qn520-cli COMMAND: message" on standard error; the usage error's status.
ExitStatus UsageProblem(const Invocation& invocation, const QString& message);
// The message as one line on standard error; the file error's status.
ExitStatus FileProblem(const QString& message);

// What every transfer command shares: the ports, Ctrl-C, the progress line.
struct PortSession {
    InterruptWatch interrupt;
    TransferSettings settings;
    QList<ResolvedPort> ports;
    std::optional<ProgressDisplay> progress;
};

// Sets up the run, or says why the ports cannot be used (a usage error).
QString Prepare(const Invocation& invocation, PortSession& run);

// Why the names cannot be used in a book; empty when they can.
QString NamesProblem(const QStringList& names);

// After send or verify with --book: what each controller holds, recorded under its name.
ExitStatus RecordTransfers(const Invocation& invocation, SiteBook& book, const PortSession& run,
                           const std::vector<PortWork>& works, const Configuration& sent,
                           int station, bool sending);

ExitStatus RunPorts(const Invocation& invocation);
ExitStatus RunLoad(const Invocation& invocation);
ExitStatus RunSend(const Invocation& invocation);
ExitStatus RunVerify(const Invocation& invocation);
ExitStatus RunBackup(const Invocation& invocation);
ExitStatus RunHistory(const Invocation& invocation);
// sync, also after backup --sync: 0 both sides agree, 1 versions came in, 3 the remote could
// not be reached or refused, 4 a problem with the book.
ExitStatus RunSync(const Invocation& invocation);
ExitStatus RunDiff(const Invocation& invocation);
ExitStatus RunExportCsv(const Invocation& invocation);
ExitStatus RunImportCsv(const Invocation& invocation);
ExitStatus RunReport(const Invocation& invocation);

} // namespace qn520::cli
