/*
 * Puts the outcome of a configuration compare into words and shows the differences in a read-only
 * grid. The text functions share one helper for singular and plural and need no dialog. The dialog
 * keeps its own copy of the list: the constructor fills the grid from it once, and copying reads
 * the list again, not the grid. It changes no configuration itself; the caller learns the user's
 * choice from the dialog's result.
 */
#include "CompareDialog.h"

#include "Controls.h"
#include "Messages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qn520 {
namespace {

// Zero would read "0 differences", so the callers below test for zero first and use a sentence of
// their own.
QString Count(qsizetype differences) {
    return differences == 1 ? QStringLiteral("1 difference")
                            : QStringLiteral("%1 differences").arg(differences);
}

} // namespace

// For example, 3 differences at station "5" with version "2.1" give "3 differences between the
// tool and the controller. Station 5, controller version 2.1."
QString CompareSummaryText(qsizetype differences, const QString& station, const QString& version) {
    const QString finding =
        differences == 0
            ? QStringLiteral("The controller holds the same configuration as the tool.")
            : Count(differences) + QStringLiteral(" between the tool and the controller.");
    // Both values go in with a single arg() call, so a "%2" inside the station text is not taken
    // for a placeholder.
    return finding + QStringLiteral(" Station %1, controller version %2.").arg(station, version);
}

QString CompareStatusText(qsizetype differences) {
    return differences == 0
               ? QStringLiteral("Compared: the controller holds the same configuration as the "
                                "tool")
               : QStringLiteral("Compare found ") + Count(differences);
}

// Words the count as CompareStatusText does: 1 gives "Verify found 1 difference".
QString VerifyStatusText(qsizetype differences) {
    return differences == 0 ? QStringLiteral("Verified: the controller holds what was sent")
                            : QStringLiteral("Verify found ") + Count(differences);
}

TCompareFrm::TCompareFrm(const QList<Difference>& differences, const QString& summary,
                         QWidget* parent)
    : QDialog(parent), differences_(differences) {
    setObjectName(QStringLiteral("CompareFrm"));
    setWindowTitle(tr("Compare with QN520"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The child widgets inherit this font, so it is set before column 0 is measured with it.
    setFont(TahomaFont(font(), 11));

    SummaryLbl = NewLabel(this, summary);
    SummaryLbl->setObjectName(QStringLiteral("SummaryLbl"));
    SummaryLbl->setWordWrap(true);

    // The row count is given up front because setItem() needs the cell's row and column to exist
    // already.
    DiffGrid = new QTableWidget(int(differences_.size()), 3, this);
    DiffGrid->setObjectName(QStringLiteral("DiffGrid"));
    DiffGrid->setAccessibleName(tr("Differences"));
    DiffGrid->setHorizontalHeaderLabels({tr("Item"), tr("Tool"), tr("Controller")});
    DiffGrid->verticalHeader()->hide();
    DiffGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DiffGrid->setTabKeyNavigation(false); // Tab goes on to the buttons
    DiffGrid->setWordWrap(false);
    for (int row = 0; row < differences_.size(); ++row) {
        const Difference& d = differences_[row];
        int column = 0;
        // The order of the three texts must match the header labels, since column simply counts
        // from 0 to 2. The grid takes ownership of each cell.
        for (const QString& text : {d.item, d.first, d.second}) {
            auto* cell = new QTableWidgetItem(text);
            cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled); // read only
            DiffGrid->setItem(row, column++, cell);
        }
    }
    // The item column as wide as its longest text; the two values share the rest.
    DiffGrid->resizeColumnToContents(0);
    DiffGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    DiffGrid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    SummaryLbl->setBuddy(DiffGrid);

    TakeBtn = NewButton(this, QStringLiteral("TakeBtn"), tr("Take Controller's Values"));
    TakeBtn->setToolTip(tr("Applies what the controller holds as \"Load from QN520\" does; a "
                           "device the controller does not hold keeps its values in the tool."));
    CopyBtn = NewButton(this, QStringLiteral("CopyBtn"), tr("Copy"));
    CopyBtn->setToolTip(tr("Copies the differences as tab-separated text."));
    CloseBtn = NewButton(this, QStringLiteral("CloseBtn"), tr("Close"));
    // NewButton turns autoDefault off, so another button that gets the focus does not take the
    // default role from Close.
    CloseBtn->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(TakeBtn);
    buttons->addWidget(CopyBtn);
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SummaryLbl);
    layout->addWidget(DiffGrid, 1);
    layout->addLayout(buttons);
    resize(620, 420);

    // Nothing differs: the line above says so, and there is nothing to take or copy.
    const bool any = !differences_.isEmpty();
    // The grid is hidden before sizeHint() is asked below: a layout leaves hidden widgets out of
    // its hint, so the window shrinks to the summary and the buttons.
    DiffGrid->setVisible(any);
    TakeBtn->setEnabled(any);
    CopyBtn->setEnabled(any);
    if (!any)
        resize(620, sizeHint().height());

    // Clicks reach the handlers through RunGuarded; code that calls a public handler directly does
    // not pass through it.
    connect(TakeBtn, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { TakeBtnClick(); }); });
    connect(CopyBtn, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { CopyBtnClick(); }); });
    connect(CloseBtn, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { CloseBtnClick(); }); });
}

void TCompareFrm::TakeBtnClick() {
    accept();
}

// Copies the whole list whatever rows are selected, and leaves the dialog open.
void TCompareFrm::CopyBtnClick() {
    QGuiApplication::clipboard()->setText(DifferencesAsText(differences_));
}

void TCompareFrm::CloseBtnClick() {
    reject();
}

} // namespace qn520
