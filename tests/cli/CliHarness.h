#pragma once

// The real qn520-cli program as the tests run it: without a display, its standard output and
// standard error apart, and its exit status.

#include "SimConfiguration.h"
#include "config/ConfigFile.h"
#include "config/TimeNotation.h"
#include "model/CodePage.h"
#include "model/Configuration.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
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

inline QList<int> UsedSlots(const DeviceTable& table) {
    QList<int> used;
    for (int n = 0; n < DeviceTable::size(); ++n)
        if (table[n].used())
            used.append(n);
    return used;
}

inline QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A site file for a bench: the sample site, station 5, with general values, zone lamps and
// devices changed, one device removed and slot 300 used.
inline Configuration SiteFile() {
    Configuration c = sim::SampleSite();
    c.settings.station = 5;
    c.settings.stationText = "5";
    c.settings.faultHours = 7;
    c.settings.armHour = 9, c.settings.armMinute = 45, c.settings.armItem = kItemAM;
    c.settings.level1Capcode = "1234";
    c.zones.replace(2, "Garden=042");
    const QList<int> used = UsedSlots(c.devices);
    c.devices[used[0]].deviceId = 0;
    StoreField(c.devices[used[1]].text, ToAnsi(u"Bench test \u00e9"));
    c.devices[300].deviceId = 77;
    c.devices[300].zoneMask = 0x81;
    return c;
}

// The clock a send set, from the simulator's log line "clock set to 2024-12-14 15:04:05".
inline QDateTime ClockSet(const QString& log) {
    static const QRegularExpression pattern(
        QStringLiteral("clock set to (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d)"));
    const auto match = pattern.match(log);
    return match.hasMatch() ? QDateTime::fromString(match.captured(1), "yyyy-MM-dd HH:mm:ss")
                            : QDateTime();
}

} // namespace qn520::clitest
