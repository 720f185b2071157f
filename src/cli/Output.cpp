#include "Output.h"

#include <QJsonObject>

#include <cstdio>

namespace qn520::cli {

void PrintData(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

void PrintMessage(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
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
