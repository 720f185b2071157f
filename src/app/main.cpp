#include "QN520Main.h"
#include "ui/Messages.h"
#include "ui/Zone.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

using namespace qn520;

namespace {

// The only command-line option: --port N=DEVICE, repeatable, maps COM N to a device (a
// pseudo-terminal, a udev link or an unusual adapter). The tool keeps no other settings.
std::optional<ComPortMap> PortMapFromArguments(const QStringList& arguments, QString& error) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Programs a QN520 site controller over a serial line. COM n is the n-th serial device "
        "of the machine, USB adapters first."));
    parser.addHelpOption();
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Let COM number N stand for DEVICE, e.g. --port 2=/dev/ttyUSB0 "
                       "(repeatable)."),
        QStringLiteral("N=DEVICE"));
    parser.addOption(port);
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        error = parser.helpText();
        return std::nullopt;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error = QStringLiteral("Unexpected argument \"%1\".\n\n%2")
                    .arg(parser.positionalArguments().constFirst(), parser.helpText());
        return std::nullopt;
    }
    ComPortMap ports = ComPortMap::FromSystem();
    for (const QString& value : parser.values(port)) {
        const auto mapping = ParsePortOverride(value);
        if (!mapping) {
            error = mapping.message();
            return std::nullopt;
        }
        ports.addOverride(*mapping);
    }
    return ports;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The name is also the caption of every message box. No display name: the desktop would
    // append it to the window titles.
    QApplication::setApplicationName(QString::fromLatin1(kAppTitle));

    QString error;
    const auto ports = PortMapFromArguments(QApplication::arguments(), error);
    if (!ports) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return QApplication::arguments().contains(QStringLiteral("--help")) ||
                       QApplication::arguments().contains(QStringLiteral("-h"))
                   ? 0
                   : 2;
    }

    int result = 0;
    // An error that escapes the start-up is shown like any other, and the program ends.
    RunGuarded(nullptr, [&] {
        TQN520Frm frm;
        frm.SetComPortMap(*ports);
        TZonesFrm zonesFrm(frm.zoneLampList(), &frm);
        frm.setZonesFrm(&zonesFrm);
        frm.show();
        result = app.exec();
    });
    return result;
}
