#include "QN520Main.h"
#include "ui/Messages.h"
#include "ui/Zone.h"

#include <QApplication>

#include <exception>

using namespace qn520;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The name is also the caption of every message box. No display name: the desktop would
    // append it to the window titles.
    QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
    int result = 0;
    // An error that escapes the start-up is shown like any other, and the program ends.
    RunGuarded(nullptr, [&] {
        TQN520Frm frm;
        TZonesFrm zonesFrm(frm.zoneLampList(), &frm);
        frm.SetZonesFrm(&zonesFrm);
        frm.show();
        result = app.exec();
    });
    return result;
}
