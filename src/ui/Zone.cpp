#include "Zone.h"

#include "Controls.h"
#include "Messages.h"
#include "ZoneAdd.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>

namespace qn520 {

TZonesFrm::TZonesFrm(ZoneLampList& zoneLamps, QWidget* parent)
    : QDialog(parent), zoneLamps_(zoneLamps) {
    SetUpDialog(this, QStringLiteral("ZonesFrm"), tr("Zone Lamps"), QSize(337, 286));

    ZoneList = new QListWidget(this);
    ZoneList->setObjectName(QStringLiteral("ZoneList"));
    ZoneList->setAccessibleName(tr("Zone Lamps"));
    ZoneList->setFont(TahomaFont(font(), 13));
    ZoneList->setGeometry(AtFont(this, QRect(25, 40, 193, 161)));
    ZEditBtn = NewButton(this, QStringLiteral("ZEditBtn"), tr("Edit"));
    ZEditBtn->setGeometry(AtFont(this, QRect(240, 96, 75, 25)));
    ZAddBtn = NewButton(this, QStringLiteral("ZAddBtn"), tr("Add"));
    ZAddBtn->setGeometry(AtFont(this, QRect(240, 176, 75, 25)));
    ZAddBtn->hide();
    OKBtn = NewButton(this, QStringLiteral("OKBtn"), tr("OK"));
    OKBtn->setGeometry(AtFont(this, QRect(240, 240, 75, 25)));

    // Focus alone makes the first line current, which looks selected although Edit would say
    // "No Item is Selected": only a line the user picks is shown as the line Edit takes.
    connect(ZoneList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && !ZoneList->selectionModel()->isSelected(current))
                    ZoneList->selectionModel()->clearCurrentIndex();
            });

    connect(ZEditBtn, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { ZEditBtnClick(); }); });
    connect(ZAddBtn, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { ZAddBtnClick(); }); });
    connect(OKBtn, &QPushButton::clicked, this,
            [this] { RunGuarded(this, [this] { OKBtnClick(); }); });
}

void TZonesFrm::showEvent(QShowEvent* event) {
    // A window restored by the desktop is not a new opening.
    if (!event->spontaneous()) {
        ZoneList->clear();
        ZoneList->addItems(zoneLamps_.entries());
        ZoneList->setCurrentRow(-1);
        ZoneList->clearSelection();
    }
    QDialog::showEvent(event);
}

void TZonesFrm::keyPressEvent(QKeyEvent* event) {
    // The dialog has no Cancel: Esc would drop every edit without a word, so it does nothing.
    // OK keeps the edits.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TZonesFrm::ZEditBtnClick() {
    const QList<QListWidgetItem*> selected = ZoneList->selectedItems();
    if (selected.isEmpty()) {
        ShowMessage(this, tr("No Item is Selected"));
        return;
    }
    const QString line = selected.first()->text();
    TAddZoneFrm dialog(*ZoneList, this);
    dialog.SetEditing(ZoneList->row(selected.first()), ZoneLampList::NamePart(line),
                      ZoneLampList::ValuePart(line));
    dialog.exec();
}

void TZonesFrm::ZAddBtnClick() {
    if (ZoneList->count() >= kMaxZoneLamps) {
        ShowMessage(this, tr("A maximum of %1 zone lamps allowed").arg(kMaxZoneLamps));
        return;
    }
    TAddZoneFrm dialog(*ZoneList, this);
    dialog.exec();
}

void TZonesFrm::OKBtnClick() {
    QStringList lines;
    for (int i = 0; i < ZoneList->count(); ++i)
        lines << ZoneList->item(i)->text();
    zoneLamps_ = ZoneLampList(lines);
    accept();
}

} // namespace qn520
