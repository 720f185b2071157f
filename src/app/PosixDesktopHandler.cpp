/*
 * Starts xdg-open for a file and returns once it runs; its end is handled later by the finished
 * signal, which needs a running event loop.
 */
#include "DesktopHandler.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

namespace qn520 {

DesktopOpener::DesktopOpener(QObject* parent) : QObject(parent) {}

bool DesktopOpener::Open(const QString& path) {
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty())
        return false;
    auto* process = new QProcess(this);
    // Its output is the desktop's business; a browser it starts may write a good deal.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // The path is captured by value, as the process ends long after Open has returned.
    connect(process, &QProcess::finished, this,
            [this, process, path](int exitCode, QProcess::ExitStatus status) {
                process->deleteLater();
                // A crash has no usable exit code and is reported as -1.
                if (status != QProcess::NormalExit || exitCode != 0)
                    emit failed(path, status == QProcess::NormalExit ? exitCode : -1);
            });
    process->start(xdgOpen, {path});
    if (!process->waitForStarted(3000)) {
        // A process that never started emits no finished signal, so deleteLater above would not
        // run.
        delete process;
        return false;
    }
    return true;
}

QString DesktopOpener::UnavailableText() {
    return QCoreApplication::translate(
        "Help", "xdg-open was not found; it comes with the package xdg-utils");
}

} // namespace qn520
