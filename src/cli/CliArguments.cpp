/*
 * Turns the words of a command line into a ParsedLine: a command to run with its Invocation, a
 * help or version text, or a usage error. ParseArguments finds the command by name, lets SetUp
 * build a Qt parser from it, then has ReadOptions check the values one by one and CheckNeeds check
 * how they fit together. These checks return a message, where an empty one means that nothing is
 * wrong, and the first message found becomes the usage error. Help and parsing share Definition,
 * so an option is described and read from the same place.
 */
#include "CliArguments.h"

#include "link/ComPortMap.h"
#include "link/PortName.h"
#include "model/SiteSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace qn520::cli {
namespace {

const QString kProgram = QStringLiteral("qn520-cli");

// Both ends of these ranges are allowed values, as NumberIn refuses just what lies beyond them.
constexpr int kReplyTimeoutMinMs = 100;
constexpr int kReplyTimeoutMaxMs = 600000;
// A controller's answer takes 17 ms on the line; a wait longer than a transfer's makes no
// sense.
constexpr int kStationWaitMinMs = 20;
// The same figure as the default wait that the help of --reply-timeout names.
constexpr int kStationWaitMaxMs = 15000;

// A whole decimal number in [min, max], or nullopt.
std::optional<int> NumberIn(const QString& text, int min, int max) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // toInt clears ok for an empty text, for trailing letters ("12x") and for a number too large
    // for an int, so these end here as well as the values out of range. Blanks around the number
    // have been trimmed and do no harm.
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}

constexpr int kHelpColumns = 79;

// The text broken into lines of at most kHelpColumns characters at blanks, after lead on the
// first line; each further line indented by hang blanks.
QString Wrapped(const QString& text, const QString& lead = {}, int hang = 0) {
    // out collects the finished lines and line is the one being filled. Runs of blanks in the text
    // shrink to one, since the empty parts between them are skipped; blanks in lead are kept.
    QString out, line = lead;
    bool fresh = true; // nothing of the text on this line yet
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 counts the blank before the word: behind 70 characters a word of 8 still fits
        // (79), one of 9 starts a new line. A fresh line takes its word without this test, so a
        // word wider than the limit stands whole on a line of its own instead of leaving an empty
        // line before it.
        if (!fresh && line.size() + 1 + word.size() > kHelpColumns) {
            out += line + u'\n';
            line = QString(hang, u' ');
            fresh = true;
        }
        if (!fresh)
            line += u' ';
        line += word;
        fresh = false;
    }
    // The last line ends without a line break; callers that need one add it.
    return out + line;
}

// The help of --port for one kind of command. The Mappings text covers both meanings of the
// option, with and without --scan; a command that takes no port gets an empty text.
QString PortHelp(PortUse use) {
    // How a port is given, as the tool's help says it in full.
    const QString forms = QStringLiteral("a COM number, N=DEVICE, a device path, or a device "
                                         "server as tcp://HOST:PORT or rfc2217://HOST:PORT");
    switch (use) {
    case PortUse::Mappings:
        return QStringLiteral("Let COM number N stand for DEVICE (a device path or a device "
                              "server's address), as in the window (repeatable). With --scan: "
                              "a port to scan instead of the USB adapters, as %1 "
                              "(repeatable).")
            .arg(forms);
    case PortUse::One:
        return QStringLiteral("The controller's port: %1.").arg(forms);
    case PortUse::Several:
        return QStringLiteral("A controller's port: %1. Repeat it to work on several "
                              "controllers side by side.")
            .arg(forms);
    case PortUse::None:
        break;
    }
    return {};
}

// "1 name", "2 names".
QString Counted(qsizetype count, const QString& one, const QString& several) {
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? one : several);
}

// Builds an option for one command, because the help of some options depends on the command. Where
// there is a short name it comes first and the long one last, an order that ReadOptions relies on.
// A value name as the last part makes the option take a value; without it the option is a mere
// switch.
QCommandLineOption Definition(Option option, const Command& command) {
    switch (option) {
    case Option::Port:
        // A command that maps ports and cannot scan takes N=DEVICE alone, so its help shows that
        // form; in the other cases several forms are possible and the value is called P.
        return {{QStringLiteral("p"), QStringLiteral("port")},
                PortHelp(command.ports),
                command.ports == PortUse::Mappings && !command.options.contains(Option::Scan)
                    ? QStringLiteral("N=DEVICE")
                    : QStringLiteral("P")};
    case Option::Station:
        return {{QStringLiteral("s"), QStringLiteral("station")},
                command.name == QStringLiteral("load")
                    ? QStringLiteral("The controller's station, 1 to 15 (default 1); the file "
                                     "keeps it.")
                    : QStringLiteral("The controller's station, 1 to 15 (default: the "
                                     "file's)."),
                QStringLiteral("N")};
    case Option::Output:
        return {{QStringLiteral("o"), QStringLiteral("output")},
                (command.name == QStringLiteral("export-csv")
                     ? QStringLiteral("The spreadsheet (CSV) file to write")
                 : command.name == QStringLiteral("report")
                     ? QStringLiteral("The PDF file to write")
                     : QStringLiteral("The configuration file to write")) +
                    QStringLiteral("; - writes to standard output. A device or a named pipe is "
                                   "written into as it stands."),
                QStringLiteral("FILE")};
    case Option::Force:
        return {{QStringLiteral("f"), QStringLiteral("force")},
                QStringLiteral("Replace an existing output file.")};
    case Option::Verify:
        return {QStringLiteral("verify"),
                QStringLiteral("Read each controller back afterwards and compare it with the "
                               "file.")};
    case Option::Json:
        return {QStringLiteral("json"),
                QStringLiteral("Print the results as JSON on standard output.")};
    case Option::Quiet:
        return {{QStringLiteral("q"), QStringLiteral("quiet")},
                QStringLiteral("No progress and no success lines on standard error; failures "
                               "are still reported.")};
    case Option::ReplyTimeout:
        return {QStringLiteral("reply-timeout"),
                QStringLiteral("How long to wait for each answer of the controller, in "
                               "milliseconds (default 15000, as the window)."),
                QStringLiteral("MS")};
    case Option::Scan:
        return {QStringLiteral("scan"),
                QStringLiteral("Find the controllers: ask stations 1 to 15 on each port, one "
                               "port after the other, and print one line per station that "
                               "answers.")};
    case Option::StationWait:
        return {QStringLiteral("station-wait"),
                QStringLiteral("With --scan: how long to wait for each station's answer, in "
                               "milliseconds (default %1).")
                    .arg(kStationWaitMs),
                QStringLiteral("MS")};
    case Option::Book:
        return {QStringLiteral("book"),
                command.name == QStringLiteral("backup")
                    ? QStringLiteral("The site book: a folder that is a git repository, made "
                                     "when there is none.")
                    : QStringLiteral("Record what the controller holds afterwards in this site "
                                     "book (with --name)."),
                QStringLiteral("DIR")};
    case Option::Name:
        return {QStringLiteral("name"),
                QStringLiteral("The controller's name in the book (its file is NAME.ini); the "
                               "n-th --name goes with the n-th --port."),
                QStringLiteral("NAME")};
    case Option::List:
        return {QStringLiteral("list"),
                QStringLiteral("A file of controllers, one a line: NAME PORT [STATION]; blank "
                               "lines and lines starting with # are skipped."),
                QStringLiteral("FILE")};
    case Option::Sync:
        return {QStringLiteral("sync"),
                QStringLiteral("Sync the book with the address it is shared at afterwards.")};
    case Option::Remote:
        return {QStringLiteral("remote"),
                QStringLiteral("The address the book is shared at: a folder that holds a bare "
                               "git repository, file://PATH, ssh://USER@HOST[:PORT]/PATH or "
                               "USER@HOST:PATH. A book kept without one keeps this one; later "
                               "syncs use it."),
                QStringLiteral("URL")};
    case Option::AcceptHost:
        return {QStringLiteral("accept-host"),
                QStringLiteral("Accept the SSH host whose key has this fingerprint "
                               "(SHA256:...) and write it into known_hosts (repeatable)."),
                QStringLiteral("FINGERPRINT")};
    }
    // Every case above returns, so this is reached just for a value that has no case.
    return QCommandLineOption(QStringLiteral("unknown"));
}

// The parser of one command, with its options and arguments.
void SetUp(QCommandLineParser& parser, const Command& command) {
    // The line break in front sets the description off from the usage line in the help that Qt
    // builds.
    parser.setApplicationDescription(u'\n' + Wrapped(command.description));
    // An ordinary option as far as the parser goes: parsing merely notes that it was given, and
    // ParseArguments then answers with CommandHelp.
    parser.addOption(
        {{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help.")});
    for (Option option : command.options)
        parser.addOption(Definition(option, command));
    for (const Argument& argument : command.arguments)
        parser.addPositionalArgument(argument.name, argument.help);
}

QString UsageLine(const Command& command) {
    QString line = QStringLiteral("Usage: %1 %2 [options]").arg(kProgram, command.name);
    // Required arguments are counted from the front, so a command has to list them before its
    // optional ones. With two arguments and one required, the line ends in "A [B]".
    for (int i = 0; i < command.arguments.size(); ++i)
        line += i < command.requiredArguments
                    ? u' ' + command.arguments[i].name
                    : QStringLiteral(" [%1]").arg(command.arguments[i].name);
    return line;
}

// The text with every control character shown as an escape ("\x0A"): an argument the user
// typed with a line break in it must not break the one line of a usage error.
QString Printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // The code is padded to two digits, so a tab becomes \x09 and DEL becomes \x7F. A
        // backslash that the user typed stays as it is: the result is meant for reading, not for
        // turning back.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\x") +
                   QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        else
            out += c;
    }
    return out;
}

// Makes the result for a line that cannot be used. Once the command is known, the hint leads to
// that command's help, before that to the help of the whole tool.
ParsedLine UsageError(const QString& message, const Command* command = nullptr) {
    ParsedLine parsed;
    parsed.kind = ParsedLine::Kind::UsageError;
    const QString help = command ? QStringLiteral("%1 %2 --help").arg(kProgram, command->name)
                                 : QStringLiteral("%1 --help").arg(kProgram);
    // All three texts go into one arg() call, which fills the places in a single pass. With
    // chained calls a "%1" within the user's own words would be taken for a place and swallow the
    // next text.
    parsed.text = QStringLiteral("%1: %2 (see %3)").arg(kProgram, Printable(message), help);
    return parsed;
}

ParsedLine Text(ParsedLine::Kind kind, const QString& text) {
    ParsedLine parsed;
    parsed.kind = kind;
    parsed.text = text;
    return parsed;
}

// A time in milliseconds from min to max into ms; otherwise the message that says what the
// option takes.
QString ReadMilliseconds(const QString& option, const QString& value, int min, int max, int& ms) {
    const auto number = NumberIn(value, min, max);
    // The value is filled in last, since a "%1" typed by the user would be replaced by any arg()
    // that came after it.
    if (!number)
        return QStringLiteral("--%1 takes milliseconds from %2 to %3, not \"%4\"")
            .arg(option)
            .arg(min)
            .arg(max)
            .arg(value);
    // Set after the check, so a refused value leaves ms as the caller had it.
    ms = *number;
    return {};
}

// Reads the values of the command's options into the invocation; a message when one cannot
// be used.
QString ReadOptions(const QCommandLineParser& parser, const Command& command,
                    Invocation& invocation) {
    // A scan takes its ports as a transfer does.
    const bool mappings =
        command.ports == PortUse::Mappings &&
        !(command.options.contains(Option::Scan) && parser.isSet(QStringLiteral("scan")));
    // The order is that of the command's option list, not that of the typed line, and the first
    // problem ends the reading. With two bad values the user therefore sees the message for the
    // one listed first.
    for (Option option : command.options) {
        // The last name is the long one: {"p", "port"} gives "port". It finds the option however
        // it was typed, and it is the name that ReadMilliseconds puts in its message.
        const QString name = Definition(option, command).names().constLast();
        if (!parser.isSet(name))
            continue;
        // For a repeated option this is the last value given. Port, Name and AcceptHost may be
        // repeated and read the whole list with values() instead.
        const QString value = parser.value(name);
        switch (option) {
        case Option::Port:
            for (const QString& text : parser.values(name)) {
                // Outside a scan the text goes straight to ParsePortOverride, without the other
                // forms that ParsePortChoice knows. Either way one entry is added for each --port,
                // in the order typed.
                if (mappings) {
                    const auto mapping = ParsePortOverride(text);
                    if (!mapping)
                        return mapping.message();
                    invocation.ports.append({text, mapping->comNumber, mapping->device});
                    continue;
                }
                const auto port = ParsePortChoice(text);
                if (!port)
                    return port.message();
                invocation.ports.append(*port);
            }
            break;
        case Option::Station:
            invocation.station =
                NumberIn(value, SiteSettings::kStationMin, SiteSettings::kStationMax);
            // The option was given, so an empty station means that NumberIn refused the value.
            // Without --station it stays empty and the command picks its own default; RunBackup
            // takes 1.
            if (!invocation.station)
                return QStringLiteral("--station takes a number from %1 to %2, not \"%3\"")
                    .arg(SiteSettings::kStationMin)
                    .arg(SiteSettings::kStationMax)
                    .arg(value);
            break;
        case Option::Output:
            // An empty value can be typed, as in --output "". It is refused here because an empty
            // text later stands for an option that was not given, which is how CheckNeeds and
            // CheckBook read output, book, list and remote.
            if (value.isEmpty())
                return QStringLiteral("--output needs a file name");
            invocation.output = value;
            break;
        case Option::Force:
            invocation.force = true;
            break;
        case Option::Verify:
            invocation.verify = true;
            break;
        case Option::Json:
            invocation.json = true;
            break;
        case Option::Quiet:
            invocation.quiet = true;
            break;
        case Option::ReplyTimeout:
            if (QString problem = ReadMilliseconds(name, value, kReplyTimeoutMinMs,
                                                   kReplyTimeoutMaxMs, invocation.replyTimeoutMs);
                !problem.isEmpty())
                return problem;
            break;
        case Option::Scan:
            invocation.scan = true;
            break;
        case Option::StationWait:
            if (QString problem = ReadMilliseconds(name, value, kStationWaitMinMs,
                                                   kStationWaitMaxMs, invocation.stationWaitMs);
                !problem.isEmpty())
                return problem;
            // This asks the parser and not invocation.scan, which is still false when the command
            // lists StationWait before Scan.
            if (!parser.isSet(QStringLiteral("scan")))
                return QStringLiteral("--station-wait is for --scan");
            break;
        case Option::Book:
            if (value.isEmpty())
                return QStringLiteral("--book needs a folder");
            invocation.book = value;
            break;
        case Option::Name:
            // The typed order is kept, as it is for the ports, because the two lists are matched
            // by index. The names' own form is not looked at here; NamesProblem does that.
            invocation.names = parser.values(name);
            break;
        case Option::List:
            if (value.isEmpty())
                return QStringLiteral("--list needs a file name");
            invocation.list = value;
            break;
        case Option::Sync:
            invocation.sync = true;
            break;
        case Option::Remote:
            if (value.isEmpty())
                return QStringLiteral("--remote needs an address");
            invocation.remote = value;
            break;
        case Option::AcceptHost:
            for (const QString& fingerprint : parser.values(name)) {
                // The prefix is compared with its case, so "sha256:" is refused; what follows it
                // is passed on as typed.
                if (!fingerprint.startsWith(QStringLiteral("SHA256:")))
                    return QStringLiteral("--accept-host takes a key's fingerprint as SSH shows "
                                          "it, SHA256:..., not \"%1\"")
                        .arg(fingerprint);
                invocation.acceptHosts.append(fingerprint);
            }
            break;
        }
    }
    return {};
}

// --book, --name and --list go together: a name for each port, or a list instead of both.
QString CheckBook(const Command& command, const Invocation& invocation) {
    const bool backup = command.name == QStringLiteral("backup");
    // A sync works on the book as a whole, so the rules below for names, ports and lists do not
    // concern it, and it takes --remote and --accept-host without --sync.
    if (command.name == QStringLiteral("sync")) {
        if (invocation.book.isEmpty())
            return QStringLiteral("sync needs --book DIR");
        return {};
    }
    if (backup && invocation.book.isEmpty())
        return QStringLiteral("backup needs --book DIR");
    if (!invocation.sync && (!invocation.remote.isEmpty() || !invocation.acceptHosts.isEmpty()))
        return QStringLiteral("--remote and --accept-host are for --sync");
    // backup has been turned away above when it lacks a book, so this is the way out for commands
    // to which a book is an extra. A name without a book would have nowhere to go.
    if (invocation.book.isEmpty()) {
        if (!invocation.names.isEmpty())
            return QStringLiteral("--name is for --book");
        return {};
    }
    // The names and ports in the list are not known yet: ReadControllerList adds them when the
    // backup runs. Any that are here already came from --name or --port and would mix with them.
    if (!invocation.list.isEmpty()) {
        if (!invocation.names.isEmpty() || !invocation.ports.isEmpty())
            return QStringLiteral("give the controllers with --list or with --name and --port, "
                                  "not both");
        return {};
    }
    if (invocation.names.isEmpty())
        return QStringLiteral("%1 --book needs --name NAME").arg(command.name);
    // Having no port at all is let through, as CheckNeeds then says plainly that --port is
    // missing. Two names and one port end here with "(2 names, 1 port)".
    if (!invocation.ports.isEmpty() && invocation.names.size() != invocation.ports.size())
        return QStringLiteral("give one --name for each --port (%1, %2)")
            .arg(Counted(invocation.names.size(), QStringLiteral("name"), QStringLiteral("names")),
                 Counted(invocation.ports.size(), QStringLiteral("port"), QStringLiteral("ports")));
    return {};
}

// What the command needs beyond its options' own forms.
QString CheckNeeds(const Command& command, const Invocation& invocation) {
    const qsizetype given = invocation.files.size();
    if (given < command.requiredArguments) {
        // Counting starts behind the arguments that were given: with two required and one given, i
        // runs from 1 and the second alone is named.
        QStringList missing;
        for (qsizetype i = given; i < command.requiredArguments; ++i)
            missing.append(command.arguments[i].name);
        return QStringLiteral("%1 needs %2").arg(command.name, missing.join(QStringLiteral(" ")));
    }
    // The first argument too many has the index arguments.size(): with one allowed and three
    // given, the second is named.
    if (given > command.arguments.size())
        return QStringLiteral("unexpected argument \"%1\"")
            .arg(invocation.files.at(command.arguments.size()));
    if (command.options.contains(Option::Book)) {
        if (const QString problem = CheckBook(command, invocation); !problem.isEmpty())
            return problem;
        // The controllers come from the list, and the checks below would refuse the line for
        // having no --port.
        if (!invocation.list.isEmpty())
            return {};
    }
    // Commands with PortUse::Mappings are not held to this: their ports are optional.
    if ((command.ports == PortUse::One || command.ports == PortUse::Several) &&
        invocation.ports.isEmpty())
        return QStringLiteral("%1 needs --port").arg(command.name);
    if (command.ports == PortUse::One && invocation.ports.size() > 1)
        return QStringLiteral("%1 takes one --port").arg(command.name);
    if (command.needsOutput && invocation.output.isEmpty())
        return QStringLiteral("%1 needs --output FILE").arg(command.name);
    return {};
}

} // namespace

// Reads one --port value by trying its forms in a fixed order: mapping, network address, COM name,
// plain number, device path. Once a form is recognised its errors are final and no later form is
// tried. The choice keeps the text as typed, while the tests work on the trimmed one.
Result<PortChoice> ParsePortChoice(const QString& text) {
    const QString trimmed = text.trimmed();
    auto fail = [&](const QString& why) {
        return Failure{QStringLiteral("--port \"%1\": %2").arg(text, why)};
    };
    // Besides the clearer message, this makes sure that front() below has a character to look at.
    if (trimmed.isEmpty())
        return fail(QStringLiteral("give a COM number, N=DEVICE, a device path or a network "
                                   "address"));
    if (trimmed.contains(u'=')) {
        const auto mapping = ParsePortOverride(trimmed);
        if (!mapping)
            return Failure{mapping.message()};
        return PortChoice{text, mapping->comNumber, mapping->device};
    }
    if (IsNetworkPortName(trimmed)) {
        const auto address = ParseNetworkAddress(trimmed);
        if (!address)
            return address.failure();
        // The number 0 stands for no COM number; PortAndStation, for one, then names the port by
        // its device. The device is the address as the parsed form writes it, not as it was typed.
        return PortChoice{text, 0, address->url()};
    }
    if (const std::optional<int> com = ComNumberName(trimmed)) {
        // A COM name out of range is refused here; going on would make it a device under /dev.
        if (*com < SiteSettings::kComMin || *com > SiteSettings::ComMax())
            return fail(QStringLiteral("COM numbers are %1 to %2")
                            .arg(SiteSettings::kComMin)
                            .arg(SiteSettings::ComMax()));
        return PortChoice{text, *com, QString()};
    }
    // A leading digit settles that a number is meant, so "3abc" fails with the range message and
    // does not become /dev/3abc.
    if (trimmed.front().isDigit()) {
        const auto number = NumberIn(trimmed, SiteSettings::kComMin, SiteSettings::ComMax());
        if (!number)
            return fail(QStringLiteral("COM numbers are %1 to %2")
                            .arg(SiteSettings::kComMin)
                            .arg(SiteSettings::ComMax()));
        return PortChoice{text, *number, QString()};
    }
    // With /home/a as the current folder "./tty" becomes /home/a/tty, and "ttyUSB0" becomes
    // /dev/ttyUSB0. A relative path without a leading dot, such as "serial/x", counts as a bare
    // name too and ends up under /dev.
    QString device = trimmed;
    if (device.startsWith(QStringLiteral("./")) || device.startsWith(QStringLiteral("../")))
        device = QDir::cleanPath(QDir::current().absoluteFilePath(device));
    // A bare name is a device under /dev, except a Windows port's path (\\.\COM12).
    else if (!device.startsWith(u'/') && !device.startsWith(u'\\'))
        device.prepend(QStringLiteral("/dev/"));
    return PortChoice{text, 0, device};
}

// The name has to match exactly, case included. The pointer leads into the list that Commands()
// gives, so that list must live on after the call; nullptr means that there is no such command.
const Command* FindCommand(const QString& name) {
    for (const Command& command : Commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

QString ToolHelp() {
    QString text = QStringLiteral("Usage: %1 COMMAND [options] [arguments]\n\n").arg(kProgram);
    text += Wrapped(QStringLiteral("Loads, sends and checks QN520 site controllers from a "
                                   "terminal, with the same transfers and configuration files "
                                   "as the window.")) +
            QStringLiteral("\n\nCommands:\n");
    // The summaries line up two blanks behind the longest command name.
    qsizetype nameWidth = 0;
    // A pass of its own, since the width has to be known before the first line is written.
    for (const Command& command : Commands())
        nameWidth = std::max(nameWidth, command.name.size());
    // A negative field width pads on the right: with a longest name of 10 the field is 12 wide,
    // and "load" gets 8 blanks behind it.
    for (const Command& command : Commands())
        text +=
            QStringLiteral("  %1%2\n").arg(command.name, -int(nameWidth + 2)).arg(command.summary);
    const ComNumberHelp& com = SystemComNumberHelp();
    text += u'\n' +
            Wrapped(QStringLiteral("Ports: P is a COM number (%1; %2, as in the window), N=DEVICE "
                                   "(%3), a device path such as %4, or a serial device server "
                                   "on the network: tcp://HOST:PORT (raw, its port set to 2400 "
                                   "8N1) or rfc2217://HOST:PORT.")
                        .arg(com.typed, com.meaning, com.mapping, com.device)) +
            QStringLiteral("\n\nExit status:\n");
    // CommandHelp repeats these five meanings in short, so a change here has to be made there as
    // well.
    const std::pair<int, QString> statuses[] = {
        {0, QStringLiteral("done, or no differences, or a controller found by a scan")},
        {1, QStringLiteral("differences found, or no controller answered a scan")},
        {2, QStringLiteral("the command line cannot be used")},
        {3, QStringLiteral("a transfer failed or was interrupted (Ctrl-C): a port that cannot "
                           "be opened, a controller that does not answer")},
        {4, QStringLiteral("a file cannot be read or written")},
    };
    // The lead, two blanks, a digit and two blanks, is 5 wide; hanging by 5 puts further lines
    // right under the meaning.
    for (const auto& [status, meaning] : statuses)
        text += Wrapped(meaning, QStringLiteral("  %1  ").arg(status), 5) + u'\n';
    text += QStringLiteral("With several ports the highest status of any port is the "
                           "program's.\n\n"
                           "Options:\n"
                           "  -h, --help     Show this help.\n"
                           "  -v, --version  Show the version.\n\n"
                           "Run \"%1 COMMAND --help\" for the options of a command.\n")
                .arg(kProgram);
    return text;
}

QString CommandHelp(const Command& command) {
    QCommandLineParser parser;
    SetUp(parser, command);
    // Qt's help starts with a usage line naming the program as it was started; the command's
    // own usage line takes its place.
    QString help = parser.helpText();
    // The cut keeps the line break itself, which then ends the new usage line.
    const qsizetype firstLineEnd = help.indexOf(u'\n');
    help = UsageLine(command) + help.mid(firstLineEnd);
    help += u'\n' +
            Wrapped(QStringLiteral("Exit status: 0 done or no differences (a scan: a controller "
                                   "answered), 1 differences found (a scan: none answered), "
                                   "2 the command line cannot be used, 3 a transfer failed or "
                                   "was interrupted, 4 a file cannot be read or written.")) +
            u'\n';
    return help;
}

ParsedLine ParseArguments(const QStringList& arguments) {
    // The first entry is the program's own name. mid(1) of an empty list is empty too, so even
    // that ends in the message below.
    const QStringList rest = arguments.mid(1);
    if (rest.isEmpty())
        return UsageError(QStringLiteral("no command given"));
    const QString& first = rest.constFirst();
    if (first == QStringLiteral("--help") || first == QStringLiteral("-h") ||
        first == QStringLiteral("help")) {
        // "help load" shows the help of load, while "--help load" shows the tool's and passes over
        // the second word.
        if (rest.size() > 1 && first == QStringLiteral("help")) {
            const Command* command = FindCommand(rest.at(1));
            if (!command)
                return UsageError(QStringLiteral("no command \"%1\"").arg(rest.at(1)));
            return Text(ParsedLine::Kind::Help, CommandHelp(*command));
        }
        return Text(ParsedLine::Kind::Help, ToolHelp());
    }
    if (first == QStringLiteral("--version") || first == QStringLiteral("-v"))
        return Text(ParsedLine::Kind::Version,
                    QStringLiteral("%1 %2\n").arg(kProgram, QStringLiteral(QN520_VERSION)));
    // This has to come after the tests for help and version, which start with a dash themselves.
    if (first.startsWith(u'-'))
        return UsageError(QStringLiteral("give a command before the option \"%1\"").arg(first));
    const Command* command = FindCommand(first);
    if (!command)
        return UsageError(QStringLiteral("no command \"%1\"").arg(first));

    QCommandLineParser parser;
    SetUp(parser, *command);
    // parse() takes its first entry for the program's name, so kProgram stands there and the
    // command word is left out: "load -p 3" is parsed as {"qn520-cli", "-p", "3"}. Unlike
    // process(), it returns on an error and does not end the program, which lets the tool word its
    // own message.
    if (!parser.parse(QStringList{kProgram} + rest.mid(1)))
        return UsageError(parser.errorText().trimmed(), command);
    // Help comes before the checks of values and needs, so "load --help" works without a port; an
    // option that the parser does not know still fails first.
    if (parser.isSet(QStringLiteral("help")))
        return Text(ParsedLine::Kind::Help, CommandHelp(*command));

    ParsedLine parsed;
    parsed.kind = ParsedLine::Kind::Run;
    // A reference, so what ReadOptions fills in lands in the result itself.
    Invocation& invocation = parsed.invocation;
    invocation.command = command->name;
    invocation.files = parser.positionalArguments();
    QString problem = ReadOptions(parser, *command, invocation);
    // CheckNeeds compares values that ReadOptions has stored, so it runs second, and not at all
    // when a value was already refused.
    if (problem.isEmpty())
        problem = CheckNeeds(*command, invocation);
    // The half-filled invocation is dropped here: UsageError makes a new result that carries the
    // message.
    if (!problem.isEmpty())
        return UsageError(problem, command);
    return parsed;
}

} // namespace qn520::cli
