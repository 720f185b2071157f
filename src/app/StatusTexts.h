#pragma once

#include <QString>

namespace qn520 {

// The texts the window shows beside and after the transfers' own status texts.

// Beside "Error connecting to Station N": the device the COM number stands for (comDevice,
// as the label beside the Com Port field says it) and what to check.
QString NoAnswerHint(const QString& comDevice, const QString& stationText);

// The status after "Save to File" and "Load from File", naming the file.
QString SavedStatus(const QString& path);
QString NotSavedStatus(const QString& path);
QString LoadedStatus(const QString& path);
QString NotLoadedStatus(const QString& path);

// A load's progress: the controller does not say how many devices follow, so the count of
// devices received and the slot the last one filled are shown instead of a share.
QString LoadProgressText(int devicesReceived, int lastSlot);

// After a load that broke off (a record cut short, a pause inside one, a silent controller)
// or was cancelled, with what it received applied: how far it came, which parts of the
// configuration are now the controller's and which hold what they held before, and, when the
// load changed anything (undoable), that Undo takes all of it back.
struct BrokenLoad {
    bool cancelled = false;
    bool namesReceived = true;
    int devicesReceived = 0;
    int lastSlot = 0;
    bool undoable = true;
};
QString BrokenLoadText(const BrokenLoad& load);
// The questions before the configuration such a load left is saved or sent; No is the
// default.
QString SaveBrokenLoadQuestion();
QString SendBrokenLoadQuestion();

} // namespace qn520
