#pragma once

#include "model/ConfigCompare.h"
#include "model/Result.h"

#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

namespace qn520::cli {

// Standard output carries the data asked for (lists, differences, JSON); standard error the
// messages (results, failures, progress).
void PrintData(const QString& text);
void PrintMessage(const QString& line);
// Bytes as they are onto standard output, flushed; the system's reason when they could not be
// written.
Result<> PrintBytes(QByteArrayView bytes);

// The error of the first write onto standard output that failed (such as ENOSPC), after a last
// flush; 0 when every write went through.
int StandardOutputError();

// "1 device", "43 devices".
QString DeviceCount(int count);

// A message of several lines as the one line a terminal user reads.
QString OneLine(QString message);

// The differences as JSON: [{"item": ..., "first": ..., "second": ...}, ...].
QJsonArray DifferencesJson(const QList<Difference>& differences);

// A JSON document as indented text with a final line break.
QString JsonText(const QJsonDocument& document);

} // namespace qn520::cli
