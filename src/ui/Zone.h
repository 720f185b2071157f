#pragma once

#include "model/ZoneLampList.h"

#include <QDialog>

class QListWidget;
class QPushButton;

namespace qn520 {

// The "Zone Lamps" dialog. One lives for the whole run, hidden between openings. Each opening
// fills its list from the window's zone lamp list; the edits stay in the list box and replace
// the zone lamp list only when the dialog is closed with OK.
class TZonesFrm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxZoneLamps = kZoneLampCount;

    // zoneLamps is the main window's list; parent the main window, over which it opens.
    explicit TZonesFrm(ZoneLampList& zoneLamps, QWidget* parent = nullptr);

    // Opens the zone lamp dialog on the selected line; "No Item is Selected" without one.
    void ZEditBtnClick();
    // Opens the zone lamp dialog to add a line; refused at eight lines. Its button is hidden.
    void ZAddBtnClick();
    // The list box's lines become the zone lamp list, and the dialog closes.
    void OKBtnClick();

protected:
    // FormShow: the list box is filled anew from the zone lamp list, no line selected.
    void showEvent(QShowEvent* event) override;
    // Esc does nothing: the edits leave only through OK.
    void keyPressEvent(QKeyEvent* event) override;

private:
    ZoneLampList& zoneLamps_;
    QListWidget* ZoneList;
    QPushButton* ZEditBtn;
    QPushButton* ZAddBtn;
    QPushButton* OKBtn;
};

} // namespace qn520
