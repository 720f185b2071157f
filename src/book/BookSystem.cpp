#include "BookSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace qn520 {
namespace {

const char kTemporaryMark[] = ".qn520-book-";

} // namespace

QString BookTemporaryName(const QString& path) {
    const QFileInfo target(path);
    const QString digits =
        QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() +
           QString::fromLatin1(kTemporaryMark) + digits + QStringLiteral(".tmp");
}

void RemoveLeftTemporaries(const QString& folder) {
    // Only in a folder of the book's own, never in one a link leads to.
    if (const PathKind kind = KindOf(folder); !kind.folder || kind.symbolicLink)
        return;
    static const QRegularExpression left(QStringLiteral("^\\..+\\.qn520-book-[0-9a-f]{8}\\.tmp$"));
    const QDir::Filters every = QDir::Files | QDir::Hidden | QDir::System;
    for (const QString& name : QDir(folder).entryList({QStringLiteral(".*.tmp")}, every))
        if (left.match(name).hasMatch())
            QFile::remove(folder + u'/' + name); // a link is removed, not what it points to
}

} // namespace qn520
