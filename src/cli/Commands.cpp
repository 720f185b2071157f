// The command table of qn520-cli, and what every command shares: how a configuration file is
// read and how a problem is reported.
#include "CommandSupport.h"
#include "Output.h"

#include "book/SiteBook.h"
#include "link/PortList.h"

namespace qn520::cli {

// Passes on what ReadConfigurationVersion returns, a configuration or an error, without looking at
// it; the warnings and the count come on top. Values that could not be taken do not by themselves
// turn the result into an error here, so a command that must not go on with such a file has to
// pass `issues` and test the count as well as the result.
Result<Configuration> ReadConfigurationFile(const QString& path, std::size_t* issues) {
    // Warnings and count both come from this one list, so the number a caller gets is the number
    // of lines printed. It starts empty: a read that fails before it notes any issue prints no
    // warning and gives a count of 0.
    std::vector<ReadIssue> found;
    // The path goes in as typed, so "site.ini@HEAD~1" is not taken apart here; telling a version
    // from a plain file is left to this call.
    Result<Configuration> configuration = ReadConfigurationVersion(path, &found);
    // Done before anyone tests the result, so issues found by a read that then failed are told
    // too, and the warnings come out ahead of whatever the caller prints next. They carry the path
    // as typed, with its "@" part, which tells two versions of one file apart.
    WarnReadIssues(path, found);
    // Null is the default, for callers content with the printed warnings. The count is assigned,
    // not added: a caller that reads two files with the same variable keeps only the second file's
    // count, so 2 issues and then 0 leave 0.
    if (issues)
        *issues = found.size();
    // An error is handed back unprinted; the caller has to report it, for instance with
    // FileProblem, and choose the exit status.
    return configuration;
}

// Prints in the order the read noted the issues, and nothing for an empty list, so it can be
// called without a test first.
void WarnReadIssues(const QString& path, const std::vector<ReadIssue>& issues) {
    // Both texts go into one arg() call because Qt then fills the places in a single pass. With a
    // file named "a%2.ini", chained calls would first give "warning: a%2.ini: %2" and then put the
    // issue's text into the file name as well.
    for (const ReadIssue& issue : issues)
        PrintMessage(QStringLiteral("warning: %1: %2").arg(path, issue.Text()));
}

// Prints and returns the status in one step, so that a command can end with "return
// UsageProblem(...)". The message is printed as it is given, not passed through OneLine as in
// FileProblem, so the caller supplies a single line.
ExitStatus UsageProblem(const Invocation& invocation, const QString& message) {
    // For the command "send" and the message "no port" this prints "qn520-cli send: no port". The
    // single arg() call keeps a "%1" or "%2" inside the message as it is.
    PrintMessage(QStringLiteral("qn520-cli %1: %2").arg(invocation.command, message));
    return ExitStatus::Usage;
}

// Takes no Invocation and so puts no command name in front: the message itself must say which file
// or book it is about.
ExitStatus FileProblem(const QString& message) {
    // OneLine comes first because messages passed on from other code may span lines, while a
    // reader of standard error expects one line per problem.
    PrintMessage(OneLine(message));
    return ExitStatus::File;
}

// The rows are filled by position, in the order of Command's fields, so a field added in the
// middle of Command shifts every row; one added at the end with a default leaves them valid. The
// two flags stand on either side of the function: in the "load" row, true before RunLoad is
// needsOutput and false after it is drawsPages. The order of a row's arguments is the order of
// Invocation::files, so "import-csv" gets DEVICES first and FILE second.
const QList<Command>& Commands() {
    // Built on the first call and kept, so PortListingHelp() runs once and its text stays in the
    // "ports" row. The fields of a row have to agree: rows with PortUse::None leave out
    // Option::Port and the others list it, and rows with needsOutput list Option::Output. "backup"
    // takes Remote and AcceptHost because its --sync goes on to the work of "sync". The
    // descriptions promise exit statuses, so a change to what a Run function returns needs its row
    // changed too.
    static const QList<Command> table = {
        {QStringLiteral("ports"),
         QStringLiteral("List the COM numbers, their devices, and who may open them"),
         QStringLiteral("Lists each COM number that stands for a serial device, %1. With "
                        "--scan it finds the controllers instead: stations 1 to 15 are asked on "
                        "each USB adapter (or on each port given with --port), one port after "
                        "the other, with nothing but the station byte, and each station that "
                        "answers is printed as \"COM1 (adapter): station 3\". Exit status 0 "
                        "when a controller answered, 1 when none did.")
             .arg(PortListingHelp()),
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
                        "configuration. A file with lines that cannot be taken as they are "
                        "written (each told on a warning line) is not sent: the port is not "
                        "opened, exit status 4."),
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
          Option::ReplyTimeout, Option::Sync, Option::Remote, Option::AcceptHost},
         PortUse::Several,
         false,
         RunBackup,
         false},
        {QStringLiteral("sync"),
         QStringLiteral("Share a site book: combine it with the address it is shared at"),
         QStringLiteral("Fetches what the others recorded at the book's address, combines it "
                        "with the book DIR and sends what this book recorded. A controller "
                        "recorded on one side only comes in or goes out as it is; one recorded "
                        "on both sides is never merged: the later recording is current and both "
                        "stay in the history. One line per controller that came in or went out "
                        "on standard output, progress on standard error. A book folder that "
                        "does not exist is made from the remote; a book without an address "
                        "keeps the one given with --remote. SSH keys and known_hosts are taken "
                        "from ~/.ssh (or the folder QN520_SSH_DIR names) and the SSH agent; an "
                        "unknown host is refused, naming its key's fingerprint, until it is "
                        "accepted with --accept-host. Exit status 0 when both sides agree, 1 when "
                        "versions came in, 3 when the remote could not be reached or refused, "
                        "4 for a problem with the book."),
         {},
         0,
         {Option::Book, Option::Remote, Option::AcceptHost, Option::Json, Option::Quiet},
         PortUse::None,
         false,
         RunSync,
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
    // The reference stays good after the return because the table is static, and as the list is
    // const, a pointer to one of its rows stays valid as well.
    return table;
}

} // namespace qn520::cli
