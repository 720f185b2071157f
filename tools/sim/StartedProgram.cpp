#include "StartedProgram.h"

#include <QProcess>

namespace qn520::sim {

QString StartedProgram::Start(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    qint64 pid = 0;
    // Detached: on POSIX systems in a session of its own, so that neither the simulator's end
    // nor a Ctrl+C on its terminal ends the program; on Windows no child that a closed console
    // takes with it.
    if (!process.startDetached(&pid))
        return process.errorString();
    Watch(pid);
    return {};
}

} // namespace qn520::sim
