#pragma once

#include "Controller.h"

#include <QString>
#include <QStringList>

#include <variant>

namespace qn520::sim {

// The simulator's command line.
struct SimOptions {
    QString device;     // a serial device to serve; empty: a new pseudo-terminal
    QString listenHost; // a TCP address to serve instead; empty: a serial line
    quint16 listenPort = 0;
    QString link;       // a symbolic link to create to the line's path, removed on exit
    QString configFile; // the configuration to start with; empty: the sample site
    QString saveFile;   // where each configuration received through a send is written
    QString program;    // started with --port 1=LINE once the line is open; empty: none
    bool paced = false;
    bool once = false;
    ControllerOptions controller;
};

struct ShowHelp {
    QString text;
};
struct OptionError {
    QString message;
};

// Reads the arguments (the program name first). Every number is checked against its range; a
// mistake gives a message that names the option and what it takes.
std::variant<SimOptions, ShowHelp, OptionError> ParseSimOptions(const QStringList& arguments);

} // namespace qn520::sim
