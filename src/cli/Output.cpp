#include "Output.h"

#include "Console.h"

#include <QJsonObject>

#include "link/PortAccess.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace qn520::cli {

namespace {

std::atomic<int> standardOutputError{0};

Failure StandardOutputFailed() {
    const int error = errno != 0 ? errno : EIO;
    int none = 0;
    standardOutputError.compare_exchange_strong(none, error);
    return Failure{SystemErrorText(error), error};
}

} // namespace

Result<> PrintBytes(QByteArrayView bytes) {
    errno = 0;
    const auto size = std::size_t(bytes.size());
    // An empty view may have no data at all, which fwrite must not be given.
    if ((size > 0 && std::fwrite(bytes.data(), 1, size, stdout) != size) ||
        std::fflush(stdout) != 0)
        return StandardOutputFailed();
    return {};
}

void PrintData(const QString& text) {
    // A failure is kept for StandardOutputError, which the program's exit status reports.
    errno = 0;
    if (!WriteTerminalText(stdout, text) || std::fflush(stdout) != 0)
        StandardOutputFailed();
}

int StandardOutputError() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        StandardOutputFailed();
    return standardOutputError;
}

void PrintMessage(const QString& line) {
    WriteTerminalText(stderr, line + u'\n');
    std::fflush(stderr);
}

QString DeviceCount(int count) {
    return count == 1 ? QStringLiteral("1 device") : QStringLiteral("%1 devices").arg(count);
}

QString OneLine(QString message) {
    message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = message.split(u'\n', Qt::SkipEmptyParts);
    // Each line but the last ends as a sentence, so the joined text reads as one.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        QString& line = lines[i];
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (!line.isEmpty() && !QStringLiteral(".:!?").contains(line.back()))
            line += u'.';
    }
    return lines.join(u' ');
}

QJsonArray DifferencesJson(const QList<Difference>& differences) {
    QJsonArray array;
    for (const Difference& d : differences)
        array.append(QJsonObject{{QStringLiteral("item"), d.item},
                                 {QStringLiteral("first"), d.first},
                                 {QStringLiteral("second"), d.second}});
    return array;
}

QString JsonText(const QJsonDocument& document) {
    return QString::fromUtf8(document.toJson(QJsonDocument::Indented));
}

} // namespace qn520::cli
