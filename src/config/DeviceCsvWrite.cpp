#include "CsvDialect.h"
#include "DeviceCsv.h"
#include "DeviceCsvCheck.h"

#include "model/DeviceColumns.h"
#include "model/SlotText.h"

namespace qn520 {
namespace {

using namespace csv;

QString CsvField(const QString& cell) {
    const QString value = Neutralised(cell);
    const bool quote = value.contains(u',') || value.contains(u'"') || value.contains(u'\r') ||
                       value.contains(u'\n') || value.contains(u'\t') ||
                       (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!quote)
        return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

void AppendRow(QByteArray& out, const QStringList& fields) {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += CsvField(fields[i]).toUtf8();
    }
    out += "\r\n";
}

// The bits no named column carries: "Type 0x80, Output 0x0100"; empty when there are none.
QString OtherBitsText(const DeviceSlot& slot) {
    QStringList parts;
    if (const auto bits = OtherDeviceBits(slot.deviceFlags))
        parts << QStringLiteral("Type 0x") + QString::number(bits, 16).toUpper();
    if (const auto bits = OtherOutputBits(slot.outputFlags))
        parts << QStringLiteral("Output 0x") + QString::number(bits, 16).toUpper();
    return parts.join(QStringLiteral(", "));
}

} // namespace

QByteArray ExportDeviceCsv(const DeviceTable& table, const ZoneLampList& zones) {
    QByteArray out = kUtf8Bom.toByteArray();
    AppendRow(out, DeviceColumnNames() + QStringList{kOtherBitsColumn});
    const ZoneNames names(zones);
    QStringList fields;
    for (int index : ListedSlots(table, false)) {
        fields.clear();
        for (int c = 0; c < kDeviceColumnCount; ++c)
            fields << (DeviceColumn(c) == DeviceColumn::ZoneLamps
                           ? names.Text(table[index].zoneMask)
                           : DeviceColumnText(DeviceColumn(c), index, table[index], zones));
        fields << OtherBitsText(table[index]);
        AppendRow(out, fields);
    }
    return out;
}

} // namespace qn520
