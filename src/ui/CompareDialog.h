#pragma once

#include "model/ConfigCompare.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace qn520 {

// The "Compare with QN520" dialog: every difference between the tool's configuration and the
// controller's as a row of "Item", "Tool" and "Controller", with a line above the table that
// sums them up. "Take Controller's Values" closes it accepted (the window then applies the
// controller's values as a load does), "Close" and Esc close it rejected, and "Copy" puts the
// differences on the clipboard as tab-separated text.
class TCompareFrm : public QDialog {
    Q_OBJECT
public:
    TCompareFrm(const QList<Difference>& differences, const QString& summary,
                QWidget* parent = nullptr);

    void TakeBtnClick();
    void CopyBtnClick();
    void CloseBtnClick();

private:
    QList<Difference> differences_;
    QLabel* SummaryLbl;
    QTableWidget* DiffGrid;
    QPushButton* TakeBtn;
    QPushButton* CopyBtn;
    QPushButton* CloseBtn;
};

// The dialog's summary line: "The controller holds the same configuration as the tool." or
// "N differences between the tool and the controller.", then the station compared with and
// the controller's version.
QString CompareSummaryText(qsizetype differences, const QString& station, const QString& version);
// The status line after a compare the user asked for, and after the compare that verifies a
// send.
QString CompareStatusText(qsizetype differences);
QString VerifyStatusText(qsizetype differences);

} // namespace qn520
