#pragma once

#include <QObject>
#include <QString>

class QProcess;

namespace qn520 {

// Opens local files with xdg-open, which finds the desktop's program for the file's type or
// falls back to a web browser ($BROWSER, x-www-browser). xdg-open may run that program until
// it is closed, so it is not waited for: when it ends with a failure, failed() reports its
// exit status (2 the file was not found, 3 no program for it, 4 the program failed).
class DesktopOpener : public QObject {
    Q_OBJECT
public:
    explicit DesktopOpener(QObject* parent = nullptr);

    // false when xdg-open cannot be started (not installed).
    bool Open(const QString& path);

signals:
    void failed(const QString& path, int exitStatus);
};

} // namespace qn520
