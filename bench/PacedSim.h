#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A controller simulator paced at 2400 baud on a pseudo-terminal of its own, for the
// benchmarks. path is the line to open; empty, with error saying why, when it did not start.
struct PacedSim {
    PacedSim(const QString& binary, const QStringList& arguments = {}) {
        process.start(binary, QStringList{"--paced"} + arguments);
        if (!process.waitForReadyRead(5000)) {
            error = "the simulator did not start: " + binary;
            return;
        }
        const QByteArray line = process.readLine().trimmed();
        const QByteArray prefix = "qn520-sim: listening on ";
        if (!line.startsWith(prefix))
            error = "the simulator said: " + QString::fromLocal8Bit(line);
        else
            path = QString::fromLocal8Bit(line.mid(prefix.size()));
    }
    ~PacedSim() {
        process.terminate();
        process.waitForFinished(3000);
    }
    PacedSim(const PacedSim&) = delete;
    PacedSim& operator=(const PacedSim&) = delete;

    QProcess process;
    QString path;
    QString error;
};
