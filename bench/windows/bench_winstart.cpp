// qn520-bench-winstart: the window of the Windows build from the start of its process to its
// first paint, as qn520.exe starts it (the same window, the system's COM ports, shown at
// once). Prints the moment of the first paint as milliseconds since the epoch, so that the
// script that started the program (scripts/bench-windows.sh start) can count from the
// command, through Wine's own start, and the part of it inside the process (from the
// process's creation time), then exits.
#include "app/QN520Main.h"
#include "link/ComPortMap.h"
#include "ui/Messages.h"
#include "ui/Zone.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <windows.h>

using namespace qn520;

namespace {

// Milliseconds since the epoch of a FILETIME (100 ns steps since 1601).
qint64 EpochMs(FILETIME time) {
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return qint64(value.QuadPart / 10000) - 11644473600000LL;
}

class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            FILETIME now, created, exited, kernel, user;
            GetSystemTimeAsFileTime(&now);
            GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
            std::printf("first paint at %lld ms since the epoch; %lld ms after the process was "
                        "created\n",
                        static_cast<long long>(EpochMs(now)),
                        static_cast<long long>(EpochMs(now) - EpochMs(created)));
            std::fflush(stdout);
            // The paint itself ends before the program does.
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
    TQN520Frm frm;
    frm.SetComPortMap(ComPortMap::FromSystem());
    TZonesFrm zonesFrm(frm.zoneLampList(), &frm);
    frm.setZonesFrm(&zonesFrm);
    FirstPaint firstPaint;
    frm.installEventFilter(&firstPaint);
    frm.show();
    return app.exec();
}
