#include "CommandLine.h"
#include "ProgramText.h"
#include "QN520Main.h"
#include "model/CommandLineArguments.h"
#include "ui/Messages.h"
#include "ui/Zone.h"

#include <QApplication>

using namespace qn520;

int main(int argc, char** argv) {
    // The command line is read before the application object exists: --help and --version
    // need no display.
    const CommandLine command = ParseCommandLine(CommandLineArguments(argc, argv));
    if (command.action == CommandLine::Action::Print) {
        ShowProgramText(command.text, false);
        return command.exitCode();
    }
    if (command.action == CommandLine::Action::Fail) {
        ShowProgramText(QStringLiteral("qn520: %1\n").arg(command.text), true);
        return command.exitCode();
    }

    QApplication app(argc, argv);
    // The name is also the caption of every message box. No display name: the desktop would
    // append it to the window titles.
    QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
    QApplication::setApplicationVersion(ToolVersion());

    ComPortMap ports = ComPortMap::FromSystem();
    for (const PortOverride& mapping : command.ports)
        ports.addOverride(mapping);

    int result = 0;
    // An error that escapes the start-up is shown like any other, and the program ends.
    RunGuarded(nullptr, [&] {
        TQN520Frm frm;
        frm.SetComPortMap(ports);
        frm.setBookFolder(command.book);
        TZonesFrm zonesFrm(frm.zoneLampList(), &frm);
        frm.setZonesFrm(&zonesFrm);
        frm.show();
        // A file named on the command line opens as "Load from File" opens it; one that cannot
        // be read leaves the tool empty, with the message.
        if (!command.file.isEmpty())
            frm.OpenFile(command.file);
        result = app.exec();
    });
    return result;
}
