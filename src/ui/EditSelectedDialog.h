#pragma once

#include "config/DeviceBulkEdit.h"
#include "model/ZoneLampList.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace qn520 {

// "Edit Selected Devices": the values to give every selected device. A value changes the
// devices only where its check box is ticked; each output and zone lamp of the check lists is
// added (checked), removed (unchecked) or left as it is (half checked, as they start). Device
// IDs and texts can be numbered from a start.
class TEditSelectedFrm : public QDialog {
    Q_OBJECT
public:
    TEditSelectedFrm(int deviceCount, const ZoneLampList& zones, QWidget* parent = nullptr);

    // What the dialog's values ask for.
    DeviceBulkEdit Edit() const;

private:
    QCheckBox* TypeCk;
    QComboBox* TypeCmb;
    QCheckBox* ActiveCk;
    QComboBox* ActiveCmb;
    QCheckBox* EgressCk;
    QComboBox* EgressCmb;
    QCheckBox* PriorityCk;
    QComboBox* PriorityCmb;
    QCheckBox* DomeIdCk;
    QSpinBox* DomeIdSpin;
    QCheckBox* DomeEnCk;
    QComboBox* DomeEnCmb;
    QCheckBox* CapCk;
    QLineEdit* CapTxt;
    QListWidget* OutputLst;
    QListWidget* ZoneLst;
    QCheckBox* NumberIdsCk;
    QSpinBox* FirstIdSpin;
    QCheckBox* NumberTextsCk;
    QLineEdit* TextPatternTxt;
    QSpinBox* FirstNumberSpin;
};

} // namespace qn520
