// qn520-cli: scripted loads, sends, checks and comparisons of QN520 controllers from a
// terminal, with the window's transfers and files and no display.
#include "CliArguments.h"
#include "Output.h"

#include <QCoreApplication>

using namespace qn520::cli;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qn520-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QN520_VERSION));

    const ParsedLine parsed = ParseArguments(QCoreApplication::arguments());
    switch (parsed.kind) {
    case ParsedLine::Kind::Help:
    case ParsedLine::Kind::Version:
        PrintData(parsed.text);
        return int(ExitStatus::Success);
    case ParsedLine::Kind::UsageError:
        PrintMessage(parsed.text);
        return int(ExitStatus::Usage);
    case ParsedLine::Kind::Run:
        break;
    }
    const Command* command = FindCommand(parsed.invocation.command);
    return int(command->run(parsed.invocation));
}
