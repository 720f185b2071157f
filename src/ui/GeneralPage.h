#pragma once

#include "model/ShortDate.h"
#include "model/SiteSettings.h"

#include <QWidget>

class QDateTime;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qn520 {

class RadioGroup;
class UpDown;

// The "General" page: the COM number, the station, the fault window, the momentary time, the
// egress arm and disarm times, the running current time and date, the pager escalation
// capcodes and the button that opens the zone lamps. The site settings live in its controls;
// ReadSiteSettings and ApplySiteSettings are the one place each where they are read and set.
class GeneralPage : public QWidget {
    Q_OBJECT
public:
    // dateLayout is the order and separator of the current date field: the same layout fills
    // it and reads it back.
    explicit GeneralPage(const ShortDateLayout& dateLayout = ShortDateLayout::FromLocale(),
                         QWidget* parent = nullptr);

    SiteSettings ReadSiteSettings() const;
    // Sets each control whose value differs from the snapshot and no other; up-down values
    // are clamped into their ranges. The station text is applied before the station position.
    // The fields whose positions a load or a file load sets (fault window, momentary time,
    // egress hours and minutes) always show their position afterwards, also where it did not
    // change but the field held a number out of range.
    void ApplySiteSettings(const SiteSettings& settings);

    // The text beside the Com Port field, which names the device the COM number stands for.
    void SetComDevice(const QString& text);

    // Sets the current time and date fields from now: the hour in 12-hour form with its
    // AM/PM item, minute and second in two digits, the date in the date layout.
    void StartClock(const QDateTime& now);
    // One second on for the current time fields; a field that does not change is not written.
    void TickClock();
    const ShortDateLayout& dateLayout() const { return dateLayout_; }

signals:
    // The Com Port number changed, typed or stepped; number is its up-down's position.
    void comPortChanged(int number);
    // The "Zone Lamps" button was pressed.
    void zoneLampsRequested();
    // The "Find..." button beside the Com Port field was pressed.
    void findRequested();
    // A value of the site settings has changed (not the running clock's fields).
    void settingsEdited();

private:
    // The minute and second fields keep the "%02u" form of their number.
    void KeepTwoDigits(QLineEdit* edit);

    ShortDateLayout dateLayout_;

    QLineEdit* ComTxt;
    UpDown* ComUD;
    QLabel* ComDevLbl;
    QPushButton* FindBtn;
    QLineEdit* StaTxt;
    UpDown* StaUD;
    QLineEdit* FaultTxt;
    UpDown* FaultUD;
    QLineEdit* MomTxt;
    UpDown* MomUD;
    QLineEdit* EgArmHTxt;
    UpDown* EgArmHUD;
    QLineEdit* EgArmMTxt;
    UpDown* EgArmMUD;
    RadioGroup* EgArmAM;
    QLineEdit* EgDArmHTxt;
    UpDown* EgDArmHUD;
    QLineEdit* EgDArmMTxt;
    UpDown* EgDArmMUD;
    RadioGroup* EgDArmAM;
    QLineEdit* CurHrTxt;
    QLineEdit* CurMinTxt;
    QLineEdit* CurSecTxt;
    RadioGroup* CurAMRG;
    QLineEdit* CurDateTxt;
    QLineEdit* Lev1CapTxt;
    QLineEdit* Lev2CapTxt;
    QPushButton* ZoneBtn;
};

} // namespace qn520
