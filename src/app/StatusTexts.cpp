/*
 * Builds the translated texts the window shows around transfers and file operations. The functions
 * keep no state: the wording follows from the arguments and the installed translation. Paths are
 * shown with the platform's own separators, and the two questions about a broken load share one
 * template.
 */
#include "StatusTexts.h"

#include <QCoreApplication>
#include <QDir>

namespace qn520 {
namespace {

// The context is part of the lookup key: a translation filed under another one is not found, and
// the English text appears.
QString Tr(const char* text) {
    return QCoreApplication::translate("StatusTexts", text);
}

} // namespace

// Both values go in with one arg call, so a "%2" within the device's text is not mistaken for the
// station's place.
QString NoAnswerHint(const QString& comDevice, const QString& stationText) {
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

// With no devices the slot means nothing and is left out; 3 devices and slot 12 give "3 devices
// received, slot 12".
QString LoadProgressText(int devicesReceived, int lastSlot) {
    if (devicesReceived == 0)
        return Tr("No devices received yet");
    return (devicesReceived == 1 ? Tr("1 device received")
                                 : Tr("%1 devices received").arg(devicesReceived)) +
           Tr(", slot %1").arg(lastSlot);
}

// The plural text has %1 twice, and one arg call fills both: 4 devices with last slot 9 give
// "after 4 devices (the last in slot 9)" and "those 4 devices". The calls must keep the order of
// the place numbers, as each fills the lowest one left.
QString BrokenLoadText(const BrokenLoad& load) {
    QString text = load.cancelled ? Tr("The load was cancelled") : Tr("The load broke off");
    const QString zones = load.namesReceived ? Tr("the zone lamps") : Tr("the zone lamp IDs");
    if (load.devicesReceived == 0)
        text += Tr(" before the first device. The General page and %1 are now the controller's; "
                   "every device slot holds what it held before the load.")
                    .arg(zones);
    else if (load.devicesReceived == 1)
        text += Tr(" after 1 device (slot %1). The General page, %2 and that device are now the "
                   "controller's; every other slot holds what it held before the load.")
                    .arg(load.lastSlot)
                    .arg(zones);
    else
        text += Tr(" after %1 devices (the last in slot %2). The General page, %3 and those %1 "
                   "devices are now the controller's; every other slot holds what it held before "
                   "the load.")
                    .arg(load.devicesReceived)
                    .arg(load.lastSlot)
                    .arg(zones);
    // Goes with the choice of "the zone lamp IDs" above: without the names, only the IDs came from
    // the controller.
    if (!load.namesReceived)
        text += Tr(" The zone lamp names are those held before.");
    text += load.undoable ? Tr("\n\nUndo takes the whole load back.")
                          : Tr("\n\nNone of what arrived differs from what the tool held.");
    return text;
}

namespace {

// The closing question arrives already translated, as Tr looks up only the sentence around it.
QString BrokenLoadQuestion(const QString& what) {
    return Tr("The last load broke off: the configuration is part the controller's, part what "
              "the tool held before. %1")
        .arg(what);
}

} // namespace

QString SaveBrokenLoadQuestion() {
    return BrokenLoadQuestion(Tr("Save it anyway?"));
}

QString SendBrokenLoadQuestion() {
    return BrokenLoadQuestion(Tr("Send it to the controller anyway?"));
}

} // namespace qn520
