#pragma once

#include "link/ComPortMap.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qn520 {

// What the window program's command line asks for. It is read before anything needs a
// display, so that --help and --version work anywhere.
struct CommandLine {
    enum class Action {
        Run,   // start the window
        Print, // print text on standard output and exit 0 (--help, --help-all, --version)
        Fail,  // print text, one line, on standard error and exit 2
    };
    Action action = Action::Run;
    QString text;
    // Run: the --port N=DEVICE mappings, in the order given.
    std::vector<PortOverride> ports;
    // Run: the site book to open with (--book DIR); empty for none.
    QString book;
    // Run: the configuration file to open at start, as "Load from File" opens it; "" for none.
    QString file;

    int exitCode() const { return action == Action::Fail ? 2 : 0; }
};

// Reads the arguments (the program's name first). Besides its own options it accepts the
// window toolkit's display options (-platform NAME, -display NAME, -style NAME, ...), which
// the application object takes out later.
CommandLine ParseCommandLine(const QStringList& arguments);

// The version of the tool, "1.0".
QString ToolVersion();

} // namespace qn520
