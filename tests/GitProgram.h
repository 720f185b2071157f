#pragma once

// The real git program on the repositories a test made: run in a folder, and git fsck.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>

namespace qn520::gittest {

struct Program {
    int exitCode = -1;
    QString out;
    QString err;
};

inline Program Run(const QString& program, const QStringList& arguments, const QString& folder = {},
                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

inline Program Git(const QString& folder, const QStringList& arguments) {
    return Run(QStringLiteral("git"), arguments, folder);
}

// git succeeds, else the test fails with what it said.
inline void GitOk(const QString& folder, const QStringList& arguments) {
    const Program r = Git(folder, arguments);
    QVERIFY2(r.exitCode == 0, qPrintable(arguments.join(' ') + ": " + r.out + r.err));
}

// git fsck finds the repository whole.
inline void Sound(const QString& folder) {
    const Program fsck = Git(folder, {"fsck", "--full", "--strict"});
    QVERIFY2(fsck.exitCode == 0 && !fsck.err.contains("error"), qPrintable(fsck.err));
}

} // namespace qn520::gittest
