/*
 * Builds the window's translated status texts from values passed in, keeping no state.
 */
#include "StatusTexts.h"

#include <QCoreApplication>
#include <QDir>

namespace qn520 {
namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("StatusTexts", text);
}

} // namespace

QString NoAnswerHint(const QString& comDevice, const QString& stationText) {
    // Both values go in with one arg call, so a "%2" inside the device text stays as it is.
    return Tr("%1. Check the cable, station number %2 and the controller's power.")
        .arg(comDevice, stationText.trimmed());
}

QString SavedStatus(const QString& path) {
    return Tr("Saved to %1").arg(QDir::toNativeSeparators(path));
}

QString NotSavedStatus(const QString& path) {
    return Tr("Not saved: %1").arg(QDir::toNativeSeparators(path));
}

QString LoadedStatus(const QString& path) {
    return Tr("Loaded from %1").arg(QDir::toNativeSeparators(path));
}

QString NotLoadedStatus(const QString& path) {
    return Tr("Not loaded: %1").arg(QDir::toNativeSeparators(path));
}

QString LoadProgressText(int devicesReceived, int lastSlot) {
    // Before the first device there is no slot to name, so lastSlot is ignored. With 1 and 7 the
    // text is "1 device received, slot 7".
    if (devicesReceived == 0)
        return Tr("No devices received yet");
    return (devicesReceived == 1 ? Tr("1 device received")
                                 : Tr("%1 devices received").arg(devicesReceived)) +
           Tr(", slot %1").arg(lastSlot);
}

} // namespace qn520
