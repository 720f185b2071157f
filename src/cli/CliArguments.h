#pragma once

#include "ExitStatus.h"

#include "link/StationScan.h"
#include "model/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qn520::cli {

// A port given with --port: a COM number as in the window ("3"), a COM number with the device
// it stands for ("3=/dev/ttyUSB0", as the window's --port), or a device path ("/dev/ttyUSB0";
// a bare name such as ttyUSB0 is taken under /dev, a path starting with ./ or ../ as it is).
struct PortChoice {
    QString given;     // as typed
    int comNumber = 0; // 0 when only a device was given
    QString device;    // empty when only a COM number was given

    bool operator==(const PortChoice&) const = default;
};

Result<PortChoice> ParsePortChoice(const QString& text);

// Everything a command line asks for, read and checked.
struct Invocation {
    QString command;
    QStringList files;       // the command's arguments, in order
    QList<PortChoice> ports; // --port, in the order given
    std::optional<int> station;
    QString output;
    bool force = false;
    bool verify = false;
    bool json = false;
    bool quiet = false;
    int replyTimeoutMs = 15000;
    bool scan = false;
    int stationWaitMs = kStationWaitMs;
    QString book;            // --book: the site book's folder
    QStringList names;       // --name, in the order given: the controllers in the book
    QString list;            // --list: a file of "NAME PORT [STATION]" lines
    bool sync = false;       // --sync: the book synced after the backup
    QString remote;          // --remote: the address the book is shared at
    QStringList acceptHosts; // --accept-host: SSH host key fingerprints accepted

    bool operator==(const Invocation&) const = default;
};

// The options a command can take; each command lists its own.
enum class Option {
    Port,
    Station,
    Output,
    Force,
    Verify,
    Json,
    Quiet,
    ReplyTimeout,
    Scan,
    StationWait,
    Book,
    Name,
    List,
    Sync,
    Remote,
    AcceptHost
};

// How a command takes --port.
enum class PortUse {
    None,     // not at all
    Mappings, // N=DEVICE only, any number: what COM numbers stand for; with --scan, the
              // ports to scan, each as a port of Several
    One,      // exactly one port
    Several,  // one port or more, each transferred on its own thread
};

// A positional argument of a command, for its help.
struct Argument {
    QString name;
    QString help;
};

// One row of the command table. A command is added by a row: its name, its help, the
// arguments and options it takes, and the function that runs it.
struct Command {
    QString name;
    QString summary;     // one line in the tool's help
    QString description; // the paragraph of the command's help
    QList<Argument> arguments;
    int requiredArguments = 0; // the first ones are required, the rest optional
    QList<Option> options;
    PortUse ports = PortUse::None;
    bool needsOutput = false;
    ExitStatus (*run)(const Invocation&) = nullptr;
    // The command lays out pages (the report) and so needs Qt's GUI module: it runs on the
    // offscreen platform unless QT_QPA_PLATFORM names another.
    bool drawsPages = false;
};

// The commands, in the order the tool's help lists them.
const QList<Command>& Commands();
const Command* FindCommand(const QString& name);

// What the command line asks for: a command to run, a help or version text to print on
// standard output, or a usage error (one line, for standard error).
struct ParsedLine {
    enum class Kind { Run, Help, Version, UsageError };
    Kind kind = Kind::UsageError;
    Invocation invocation; // Run
    QString text;          // Help and Version: the text; UsageError: the message
};

// Reads the arguments, the program's name first.
ParsedLine ParseArguments(const QStringList& arguments);

// The tool's help: its commands, how ports are given, the exit statuses.
QString ToolHelp();
// A command's help: its usage line, description, arguments and options.
QString CommandHelp(const Command& command);

} // namespace qn520::cli
