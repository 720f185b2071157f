// sync: the site book combined with the address it is shared at, and backup --sync.
#include "CommandSupport.h"
#include "Output.h"

#include "book/BookSync.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

namespace qn520::cli {
namespace {

// These names are the "what" values of the JSON result, which scripts may compare; the plain
// output prints the controller's own text instead.
QString KindName(ControllerSync::Kind kind) {
    switch (kind) {
    case ControllerSync::Kind::CameIn:
        return QStringLiteral("came-in");
    case ControllerSync::Kind::WentOut:
        return QStringLiteral("went-out");
    case ControllerSync::Kind::BothRecorded:
        return QStringLiteral("both-recorded");
    case ControllerSync::Kind::RemovalCameIn:
        return QStringLiteral("removal-came-in");
    case ControllerSync::Kind::RemovalWentOut:
        return QStringLiteral("removal-went-out");
    case ControllerSync::Kind::RemovedKept:
        return QStringLiteral("removed-kept");
    case ControllerSync::Kind::Refused:
        return QStringLiteral("refused");
    }
    return {};
}

// "Receiving: 12/40 objects, 3 KiB" on standard error, at most twice a second and once at the
// end of each direction.
class SyncProgressLines {
public:
    // The timer starts here, so a direction that finishes within the first half second prints just
    // its closing line.
    explicit SyncProgressLines(bool shown) : shown_(shown) { timer_.start(); }

    void Report(const SyncProgress& progress) {
        if (!shown_ || progress.step == SyncProgress::Step::Combining)
            return;
        // Without the test for a positive total, a report of 0/0 would count as finished and skip
        // the time limit.
        const bool done = progress.totalObjects > 0 && progress.objects == progress.totalObjects;
        // A finished state reported again is printed once. The key leaves out the bytes, so a
        // repeat that differs in bytes alone is still a repeat.
        if (done && last_ == Key(progress))
            return;
        if (!done && timer_.elapsed() < 500)
            return;
        timer_.restart();
        last_ = Key(progress);
        // KiB are rounded up, so a small transfer does not show as nothing: 1 byte gives 1 and
        // 2049 bytes give 3.
        PrintMessage(QStringLiteral("%1: %2/%3 objects, %4 KiB")
                         .arg(progress.step == SyncProgress::Step::Sending
                                  ? QStringLiteral("Sending")
                                  : QStringLiteral("Receiving"))
                         .arg(progress.objects)
                         .arg(progress.totalObjects)
                         .arg((progress.bytes + 1023) / 1024));
    }

private:
    static QString Key(const SyncProgress& progress) {
        return QStringLiteral("%1 %2 %3")
            .arg(int(progress.step))
            .arg(progress.objects)
            .arg(progress.totalObjects);
    }

    bool shown_;
    QElapsedTimer timer_;
    QString last_;
};

} // namespace

// Runs SyncBook once, prints its outcome as JSON or as text lines, and turns it into an exit
// status. Failures are printed even with --quiet, which silences just the progress and the closing
// message.
ExitStatus RunSync(const Invocation& invocation) {
    SyncProgressLines lines(!invocation.quiet);
    SyncSettings settings;
    settings.remote = invocation.remote;
    settings.acceptHosts = invocation.acceptHosts;
    settings.caFile = qEnvironmentVariable("QN520_SYNC_CA_FILE");
    // The callback holds lines by reference; lines is declared before settings and so outlives it.
    settings.progress = [&lines](const SyncProgress& progress) {
        lines.Report(progress);
    };
    const Result<SyncOutcome> outcome = SyncBook(invocation.book, settings);
    if (!outcome) {
        PrintMessage(OneLine(outcome.message()));
        // Scripts can tell the two apart: a problem with the shared address gives Transfer, any
        // other failure gives File.
        return outcome.code() == kSyncRemoteProblem ? ExitStatus::Transfer : ExitStatus::File;
    }
    if (invocation.json) {
        QJsonArray controllers;
        for (const ControllerSync& sync : outcome->controllers)
            controllers.append(QJsonObject{{QStringLiteral("name"), sync.name},
                                           {QStringLiteral("what"), KindName(sync.kind)},
                                           {QStringLiteral("oursCurrent"), sync.oursCurrent},
                                           {QStringLiteral("text"), sync.text}});
        const QJsonObject result{
            {QStringLiteral("remote"), outcome->remote},
            {QStringLiteral("cameIn"), outcome->cameIn},
            {QStringLiteral("wentOut"), outcome->wentOut},
            {QStringLiteral("refused"), outcome->refused},
            {QStringLiteral("attempts"), outcome->attempts},
            {QStringLiteral("controllers"), controllers},
            {QStringLiteral("otherFiles"), QJsonArray::fromStringList(outcome->otherFiles)}};
        PrintData(JsonText(QJsonDocument(result)));
    } else {
        // Controllers come first, then the other files, one line each; when both sides agree the
        // text stays empty.
        QString text;
        for (const ControllerSync& sync : outcome->controllers)
            text += sync.text + u'\n';
        for (const QString& file : outcome->otherFiles)
            text += file + u'\n';
        PrintData(text);
    }
    if (!invocation.quiet) {
        // Agreement means both lists are empty; a refused controller that is listed therefore gets
        // the "synced with" message, and the exit status tells of the refusal.
        if (outcome->controllers.isEmpty() && outcome->otherFiles.isEmpty())
            PrintMessage(QStringLiteral("%1 and %2 agree: nothing to sync")
                             .arg(invocation.book, outcome->remote));
        else
            PrintMessage(QStringLiteral("%1 synced with %2").arg(invocation.book, outcome->remote));
    }
    // The refusal is tested first: a sync that took changes in and also refused some ends with
    // File, not Differences. Changes that just went out count as Success.
    if (outcome->refused)
        return ExitStatus::File;
    return outcome->cameIn ? ExitStatus::Differences : ExitStatus::Success;
}

} // namespace qn520::cli
