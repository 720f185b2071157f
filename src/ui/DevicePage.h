#pragma once

#include "model/DeviceTable.h"
#include "model/ZoneLampList.h"

#include <QWidget>

#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace qn520 {

class RadioGroup;
class UpDown;

// The "Device Data" page: a window onto one slot of the device table. Its controls hold the
// values of currentSlot (possibly edited); they reach the table only through a commit, and a
// slot reaches them only through a show. The table and the zone lamp list belong to the main
// window and are changed on the GUI thread only.
class DevicePage : public QWidget {
    Q_OBJECT
public:
    DevicePage(DeviceTable& table, const ZoneLampList& zoneLamps, QWidget* parent = nullptr);

    // The refresh, run on every change of the Device Index text and by whoever needs the table
    // and the page to agree: commits the page into currentSlot when pageLoaded, then shows the
    // slot at the Device Index. It never writes the index text, so it never runs itself again.
    void DevIdxTxtChange();
    // The page's controls into slot currentSlot, when the user has changed them since the
    // slot was shown.
    void CommitDevicePage();
    // The slot the page's controls stand for, built on the stored bytes of currentSlot.
    DeviceSlot PageSlot() const;
    // Where a commit goes: index and the slot. A commit goes only when the user changed a
    // control since the slot was shown; otherwise the slot stays as it is. Without a store a
    // commit writes into the table.
    using SlotStore = std::function<void(int index, const DeviceSlot& slot)>;
    void setSlotStore(SlotStore store) { store_ = std::move(store); }
    // Slot index into the page's controls; currentSlot := index, pageLoaded := true.
    void ShowDevicePage(int index);
    // Rebuilds the zone check list from the zone lamp list, all items unchecked.
    void RefillZoneLst();
    // The checked items as a mask: item i is bit i; items from 16 on add nothing.
    SlotNumber ZoneLstToMask() const;
    // Checks exactly the items whose bit is set in mask.
    void MaskToZoneLst(SlotNumber mask);

    // The Device Index: the position of its up-down, 1 to 300.
    int DeviceIndex() const;
    // Writes index (1 to 300) into the Device Index field, which runs the refresh: the page is
    // committed and then shows that slot. The refresh runs also when the field already holds
    // that number.
    void GoToSlot(int index);
    // The slot the page shows and into which the next commit writes; 0 until the first show.
    int currentSlot() const { return currentSlot_; }
    // True while the page holds the values of currentSlot and must be committed before another
    // slot is shown. The loads and the zone lamp dialog clear it so that the next refresh
    // shows the table instead of writing the page's old contents over it.
    bool pageLoaded() const { return pageLoaded_; }
    void setPageLoaded(bool loaded) { pageLoaded_ = loaded; }

signals:
    // A commit has written the page into slot index of the table (an edit of the user's).
    void slotCommitted(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Enter in Device ID moves on to Pager Capcode, Enter there to Text for Device. The key is
    // not consumed.
    void DevIDTxtKeyPress();
    void CapTxtKeyPress();

    DeviceTable& table_;
    const ZoneLampList& zoneLamps_;
    SlotStore store_;
    // What a commit would have written right after the last show.
    DeviceSlot shownAs_;
    int currentSlot_ = 0;
    bool pageLoaded_ = false;

    QLineEdit* DevIdxTxt;
    UpDown* DevIdxUD;
    QCheckBox* DevActiveCk;
    QLabel* JRXLabel;
    RadioGroup* DevTypeRG;
    QLineEdit* DevIDTxt;
    QCheckBox* EgressCk;
    QLineEdit* CapTxt;
    QLineEdit* DevTextTxt;
    RadioGroup* PriorityRG;
    QLineEdit* DomeIDTxt;
    UpDown* DomeUD;
    QCheckBox* DomeEnCk;
    QCheckBox* SoundCk;
    QCheckBox* RelayCk[6];
    QListWidget* ZoneLst;
};

} // namespace qn520
