#pragma once

#include <QObject>
#include <QString>

class QProcess;

namespace qn520 {

// Opens local files with the desktop's program for the file's type. On POSIX desktops that is
// xdg-open (PosixDesktopHandler.cpp), which finds the program or falls back to a web browser
// ($BROWSER, x-www-browser); xdg-open may run that program until it is closed, so it is not
// waited for: when it ends with a failure, failed() reports its exit status (2 the file was not
// found, 3 no program for it, 4 the program failed). On Windows the shell opens the file with
// the program the user chose for its type (WindowsDesktopHandler.cpp), and Open says at once
// whether it could.
class DesktopOpener : public QObject {
    Q_OBJECT
public:
    explicit DesktopOpener(QObject* parent = nullptr);

    // false when xdg-open cannot be started (not installed), or the shell has no program for
    // the file (Windows).
    bool Open(const QString& path);
    // Why Open returned false, for the message that says the file could not be opened.
    static QString UnavailableText();

signals:
    void failed(const QString& path, int exitStatus);
};

} // namespace qn520
