#pragma once

// The real qn520-cli program as the tests run it: without a display, its standard output and
// standard error apart, and its exit status.

#include "config/ConfigFile.h"
#include "config/TimeNotation.h"
#include "model/Configuration.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>

namespace qn520::clitest {

struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
    bool finished = false;
};

inline QString CliBinary() {
    return QStringLiteral(QN520_CLI_BINARY);
}

// The environment of a terminal on a machine without a display.
inline QProcessEnvironment NoDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// Starts qn520-cli with the arguments; the caller waits.
inline std::unique_ptr<QProcess> StartCli(const QStringList& arguments,
                                          const QString& workingDirectory = {}) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(NoDisplay());
    if (!workingDirectory.isEmpty())
        process->setWorkingDirectory(workingDirectory);
    process->start(CliBinary(), arguments);
    return process;
}

inline CliResult Finish(QProcess& process, int timeoutMs = 120000) {
    CliResult result;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

inline CliResult RunCli(const QStringList& arguments, const QString& workingDirectory = {}) {
    const auto process = StartCli(arguments, workingDirectory);
    return Finish(*process);
}

// A configuration file as the window reads it into a window that has just started.
inline Configuration ReadFile(const QString& path) {
    Configuration configuration = Configuration::Blank();
    const Result<> read = LoadConfiguration(path, configuration.settings, configuration.zones,
                                            configuration.devices, TimeNotation::FromSystem());
    if (!read)
        QTest::qFail(qPrintable(read.message()), __FILE__, __LINE__);
    return configuration;
}

inline void WriteFile(const QString& path, const Configuration& configuration) {
    const Result<> saved = SaveConfiguration(path, configuration.settings, configuration.zones,
                                             configuration.devices, TimeNotation::FromSystem());
    if (!saved)
        QTest::qFail(qPrintable(saved.message()), __FILE__, __LINE__);
}

} // namespace qn520::clitest
