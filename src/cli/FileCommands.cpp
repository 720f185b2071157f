// The commands on files alone: diff, the spreadsheet files and the report.
#include "CommandSupport.h"
#include "Output.h"
#include "OutputFile.h"

#include "config/ConfigFile.h"
#include "config/DeviceCsv.h"
#include "config/FileAccess.h"
#include "config/TimeNotation.h"
#include "model/DeviceColumns.h"
#include "report/SiteReport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonObject>
#include <QTextDocument>

#include <functional>

namespace qn520::cli {

// Both files must read well before anything goes to standard output, so a caller never gets a
// comparison against half the input. The first file's failure hides the second's, since the second
// is not opened then. The status rests on the list of differences alone, and is therefore the same
// for JSON and for text.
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
    // Equal files still give a whole JSON object, with an empty "differences" array. In text form
    // they give no line at all, and only the status 0 says so.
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

namespace {

// export-csv and report: FILE read, what is made of it written to the output, and the line
// that says so, what names what was written before the count of devices ("report of ").
ExitStatus WriteMadeOfFile(
    const Invocation& invocation, const QString& what,
    const std::function<Result<QByteArray>(const Configuration&, const QString& file)>& make) {
    const QString& file = invocation.files.constFirst();
    const QString& output = invocation.output;
    const Result<Configuration> configuration = ReadConfigurationFile(file);
    if (!configuration)
        return FileProblem(configuration.message());
    // Asked before make runs, so that an output that exists without --force is turned away before
    // the content is worked out.
    if (const QString problem = OutputProblem(output, invocation.force); !problem.isEmpty())
        return FileProblem(problem);
    // The content is complete in memory before the output is touched, so a failure in make leaves
    // an existing output file as it was.
    const Result<QByteArray> made = make(*configuration, file);
    if (!made)
        return FileProblem(file + QStringLiteral(": ") + made.message());
    if (const Result<> written = WriteOutput(output, *made); !written)
        return FileProblem(written.message());
    // Goes to standard error, so an output of "-" carries the content alone. With 12 listed
    // devices, a report reads "site.ini: report of 12 devices written to site.pdf"; the export
    // passes an empty what, which gives "site.ini: 12 devices written to site.csv".
    if (!invocation.quiet)
        PrintMessage(QStringLiteral("%1: %2%3 written to %4")
                         .arg(file, what,
                              DeviceCount(int(ListedSlots(configuration->devices, false).size())),
                              OutputName(output)));
    return ExitStatus::Success;
}

} // namespace

ExitStatus RunExportCsv(const Invocation& invocation) {
    return WriteMadeOfFile(invocation, QString(), [](const Configuration& configuration, auto&) {
        return CheckedDeviceCsv(configuration.devices, configuration.zones);
    });
}

// All or nothing: the configuration file is replaced only once the whole table was imported
// without a problem. Until then the changes exist only in memory.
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
    WarnReadIssues(iniPath, ConfigReadIssues(file, TimeNotation::FromSystem()));
    // The import returns a table of its own. The devices read above only go in as its starting
    // point and are not what is written back.
    const DeviceCsvImport imported =
        ImportDeviceCsv(*csv, configuration.zones, configuration.devices);
    if (!imported.ok()) {
        // The list of problems may be cut short. With 7 not kept, the kept ones are printed one to
        // a line, then "... and 7 more problems". --quiet does not silence them, since they are
        // the reason for the failure.
        for (const CsvProblem& problem : imported.problems)
            PrintMessage(csvPath + QStringLiteral(": ") + problem.Text());
        if (imported.problemsNotKept > 0)
            PrintMessage(
                csvPath +
                QStringLiteral(": ... and %1 more problems").arg(imported.problemsNotKept));
        PrintMessage(QStringLiteral("%1 was not changed").arg(iniPath));
        return ExitStatus::File;
    }
    // Only reached when ok() held, on which the dereference of the table relies. The devices go
    // into the IniFile read above, not into a fresh one made from the configuration.
    WriteDeviceSections(file, *imported.table);
    // Replacing this file is what the command is for, so --force is not asked for here.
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
    return WriteMadeOfFile(invocation, QStringLiteral("report of "),
                           [](const Configuration& configuration, const QString& file) {
                               // The path is made absolute so that the report names the same file
                               // wherever it is read later. The current time goes in as well, so
                               // two reports of an unchanged file need not be equal byte for byte.
                               const auto document = SiteReportDocument(
                                   configuration, QFileInfo(file).absoluteFilePath(),
                                   QDateTime::currentDateTime());
                               return Result<QByteArray>(ReportPdf(*document));
                           });
}

} // namespace qn520::cli
