/*
 * Puts the values through BuildSendImage and keeps only its list of refusals, so no limit of the
 * encoders is repeated here.
 */
#include "UnsendableValues.h"

#include "WireFields.h"

#include <QDateTime>

namespace qn520 {

QStringList UnsendableValues(const GeneralSendValues& values, const DeviceTable& table) {
    return BuildSendImage(values, table).refusals;
}

QStringList UnsendableValues(const Configuration& configuration) {
    const Result<GeneralSendValues> values = GeneralSendValuesAt(
        configuration.settings, configuration.zones, QDateTime::currentDateTime());
    // Values taken from the clock always read back; the table is checked all the same.
    return UnsendableValues(values ? *values : GeneralSendValues{}, configuration.devices);
}

// Expects at least one line: with an empty list the text would still say that nothing was sent.
QString RefusedSendText(const QStringList& unsendable) {
    return QStringLiteral("Nothing was sent. These values do not fit their places in what is "
                          "sent, and the controller would take other values for them; change "
                          "them and send again:\n") +
           unsendable.join(u'\n');
}

} // namespace qn520
