/*
 * Builds a dialog that collects changes for several devices at once and returns them as one
 * DeviceBulkEdit; it alters no device itself. The constructor makes the widgets, ties each value's
 * enabled state to its check box and lays them out. OK and Cancel only close the dialog, so the
 * caller reads Edit() afterwards. Edit() depends on what the constructor sets up: the order of the
 * choices in the combo boxes, and list rows that stand in the order of the mask bits.
 */
#include "EditSelectedDialog.h"

#include "Controls.h"
#include "config/DeviceCsv.h"
#include "model/SlotText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qn520 {
namespace {

// The largest first ID that can be entered: 16777215, which is 24 bits all set.
constexpr int kMaxDeviceId = 0xFFFFFF;

// Edit() reads these boxes by index and not by text, so the order of the items carries the
// meaning.
QComboBox* NewChoice(QWidget* parent, const QString& objectName, const QString& name,
                     const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(objectName);
    box->setAccessibleName(name);
    box->addItems(items);
    return box;
}

QSpinBox* NewSpin(QWidget* parent, const QString& objectName, const QString& name, int min,
                  int max) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(objectName);
    spin->setAccessibleName(name);
    spin->setRange(min, max);
    return spin;
}

// A check list whose items start half checked: left as they are.
QListWidget* NewTriStateList(QWidget* parent, const QString& objectName, const QString& name,
                             const QStringList& items) {
    auto* list = new QListWidget(parent);
    list->setObjectName(objectName);
    list->setAccessibleName(name);
    for (const QString& text : items) {
        // Giving the list as parent appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(text, list);
        // The tristate flag lets clicks go from half checked to checked, then unchecked, then back
        // to half checked. Without it a changed item could not be returned to "left as it is". The
        // items are not selectable, as only their check state counts.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
        item->setCheckState(Qt::PartiallyChecked);
    }
    return list;
}

// The bits the list adds (checked) and removes (unchecked).
std::pair<SlotNumber, SlotNumber> Bits(const QListWidget* list, int firstBit) {
    // Item i stands for bit firstBit + i. With firstBit 0, item 0 checked, item 2 unchecked and
    // the others half checked, the result is {1, 4}. Half checked items appear in neither mask,
    // and no bit can be in both.
    SlotNumber on = 0, off = 0;
    for (int i = 0; i < list->count(); ++i) {
        const auto bit = SlotNumber(1u << (firstBit + i));
        if (list->item(i)->checkState() == Qt::Checked)
            on |= bit;
        else if (list->item(i)->checkState() == Qt::Unchecked)
            off |= bit;
    }
    return {on, off};
}

} // namespace

// Qt's Tab order follows the order in which the widgets are created here, not their place in the
// layouts, so moving a creation line also moves the field in the Tab order.
TEditSelectedFrm::TEditSelectedFrm(int deviceCount, const ZoneLampList& zones, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("EditSelectedFrm"));
    setWindowTitle(tr("Edit Selected Devices"));
    setAccessibleName(windowTitle());
    // The text for true comes first: Edit() takes index 0 as true in the three boxes filled from
    // this list.
    const QStringList yesNo = {YesNo(true), YesNo(false)};

    auto* intro = NewLabel(
        this, deviceCount == 1
                  ? tr("The values ticked go into the 1 selected device.")
                  : tr("The values ticked go into the %1 selected devices.").arg(deviceCount));
    TypeCk = NewCheck(this, QStringLiteral("TypeCk"), tr("Device Type"));
    TypeCmb = NewChoice(this, QStringLiteral("TypeCmb"), tr("Device Type"), DeviceTypeNames());
    // The second type is preselected, but it counts only once TypeCk is ticked.
    TypeCmb->setCurrentIndex(1);
    ActiveCk = NewCheck(this, QStringLiteral("ActiveCk"), tr("Device is Active"));
    ActiveCmb = NewChoice(this, QStringLiteral("ActiveCmb"), tr("Device is Active"), yesNo);
    EgressCk = NewCheck(this, QStringLiteral("EgressCk"), tr("Device is Egress"));
    EgressCmb = NewChoice(this, QStringLiteral("EgressCmb"), tr("Device is Egress"), yesNo);
    PriorityCk = NewCheck(this, QStringLiteral("PriorityCk"), tr("Device Priority"));
    // Edit() takes index 1 of these names as the emergency priority, so their order matters.
    PriorityCmb = NewChoice(this, QStringLiteral("PriorityCmb"), tr("Device Priority"),
                            DevicePriorityNames());
    DomeIdCk = NewCheck(this, QStringLiteral("DomeIdCk"), tr("Dome Light ID"));
    DomeIdSpin = NewSpin(this, QStringLiteral("DomeIdSpin"), tr("Dome Light ID"), 1, 255);
    DomeEnCk = NewCheck(this, QStringLiteral("DomeEnCk"), tr("Enable Dome Light"));
    DomeEnCmb = NewChoice(this, QStringLiteral("DomeEnCmb"), tr("Enable Dome Light"), yesNo);
    CapCk = NewCheck(this, QStringLiteral("CapCk"), tr("Pager Capcode"));
    CapTxt = NewDigitsEdit(this, QStringLiteral("CapTxt"), tr("Pager Capcode"), kCapcodeMaxChars);
    NumberIdsCk = NewCheck(this, QStringLiteral("NumberIdsCk"), tr("Number Device IDs from"));
    FirstIdSpin =
        NewSpin(this, QStringLiteral("FirstIdSpin"), tr("Number Device IDs from"), 1, kMaxDeviceId);
    NumberTextsCk = NewCheck(this, QStringLiteral("NumberTextsCk"), tr("Number texts from"));
    TextPatternTxt = NewEdit(this, QStringLiteral("TextPatternTxt"), tr("Number texts from"));
    TextPatternTxt->setText(tr("Room {n}"));
    TextPatternTxt->setToolTip(tr("{n} stands for the number: \"Room {n} Bed A\""));
    FirstNumberSpin = NewSpin(this, QStringLiteral("FirstNumberSpin"), tr("starting at"), 0, 99999);
    // Without this the spin box would start at its minimum, 0.
    FirstNumberSpin->setValue(1);

    QStringList outputs;
    // The bound is inclusive, so the list has kRelayCount + 1 rows, for bits 0 to kRelayCount.
    // Each label is the text of a mask with just that bit set, which keeps the row number equal to
    // the bit number, as Bits(OutputLst, 0) needs.
    for (int bit = 0; bit <= kRelayCount; ++bit)
        outputs << OutputsText(SlotNumber(1u << bit));
    OutputLst = NewTriStateList(this, QStringLiteral("OutputLst"), tr("Device Output"), outputs);
    QStringList lamps;
    // Rows stop at the width of the zone mask even if the site has more lamps, so that each row
    // has a bit of its own in Bits(). Row number and bit number are the same here too.
    for (int bit = 0; bit < std::min(zones.count(), int(ZoneLampList::kMaskBits)); ++bit)
        lamps << ZoneLampLabel(bit, zones);
    ZoneLst = NewTriStateList(this, QStringLiteral("ZoneLst"), tr("Enabled Zone Lamps"), lamps);
    // A controller holds eight zone lamps: one past them can be removed or left, never added.
    for (int i = kZoneLampCount; i < ZoneLst->count(); ++i)
        ZoneLst->item(i)->setToolTip(tr("A controller holds eight zone lamps: this one can be "
                                        "removed from the devices, not given to them"));
    // A click takes a half checked item to checked first; for rows from kZoneLampCount on, this
    // turns it straight into unchecked, so such a lamp switches between left and removed. Setting
    // the state emits itemChanged again, but the second call finds the item unchecked and ends
    // there.
    connect(ZoneLst, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (ZoneLst->row(item) >= kZoneLampCount && item->checkState() == Qt::Checked)
            item->setCheckState(Qt::Unchecked);
    });

    auto* grid = new QGridLayout;
    int row = 0;
    // Each check box is paired with the one widget it governs; the grid shows them in this order.
    const std::pair<QCheckBox*, QWidget*> rows[] = {
        {TypeCk, TypeCmb},         {ActiveCk, ActiveCmb},     {EgressCk, EgressCmb},
        {PriorityCk, PriorityCmb}, {DomeIdCk, DomeIdSpin},    {DomeEnCk, DomeEnCmb},
        {CapCk, CapTxt},           {NumberIdsCk, FirstIdSpin}};
    for (const auto& [check, value] : rows) {
        grid->addWidget(check, row, 0);
        grid->addWidget(value, row++, 1);
        // The check boxes start unticked and toggled fires only on a change, so the first disabled
        // state has to be set by hand.
        value->setEnabled(false);
        connect(check, &QCheckBox::toggled, value, &QWidget::setEnabled);
    }
    auto* texts = new QHBoxLayout;
    texts->addWidget(TextPatternTxt, 1);
    texts->addWidget(NewLabel(this, tr("starting at"), FirstNumberSpin));
    texts->addWidget(FirstNumberSpin);
    grid->addWidget(NumberTextsCk, row, 0);
    grid->addLayout(texts, row++, 1);
    // The pattern and its first number share one check box, so they are handled apart from the
    // pairs above.
    for (QWidget* value :
         {static_cast<QWidget*>(TextPatternTxt), static_cast<QWidget*>(FirstNumberSpin)}) {
        value->setEnabled(false);
        connect(NumberTextsCk, &QCheckBox::toggled, value, &QWidget::setEnabled);
    }

    auto* lists = new QVBoxLayout;
    auto* listHint = NewLabel(this, tr("Checked: added. Unchecked: removed. Half checked: as "
                                       "each device has it."));
    listHint->setWordWrap(true);
    lists->addWidget(listHint);
    lists->addWidget(NewLabel(this, tr("Device Output"), OutputLst));
    lists->addWidget(OutputLst);
    lists->addWidget(NewLabel(this, tr("Enabled Zone Lamps"), ZoneLst));
    lists->addWidget(ZoneLst);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("EditSelectedButtons"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    buttons->button(QDialogButtonBox::Ok)->setAccessibleName(tr("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setAccessibleName(tr("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* columns = new QHBoxLayout;
    columns->addLayout(grid, 3);
    columns->addSpacing(12);
    columns->addLayout(lists, 2);
    auto* page = new QVBoxLayout(this);
    page->addWidget(intro);
    page->addLayout(columns);
    page->addWidget(buttons);
}

// Fields whose check box is not ticked keep the value a new DeviceBulkEdit has. A disabled widget
// still holds a value, which is why each check box is tested before its widget is read.
DeviceBulkEdit TEditSelectedFrm::Edit() const {
    DeviceBulkEdit edit;
    auto yes = [](const QComboBox* box) {
        return box->currentIndex() == 0;
    };
    if (TypeCk->isChecked())
        edit.typeItem = TypeCmb->currentIndex();
    if (ActiveCk->isChecked())
        edit.active = yes(ActiveCmb);
    if (EgressCk->isChecked())
        edit.egress = yes(EgressCmb);
    if (PriorityCk->isChecked())
        edit.emergency = PriorityCmb->currentIndex() == 1;
    if (DomeIdCk->isChecked())
        edit.domeId = DomeIdSpin->value();
    if (DomeEnCk->isChecked())
        edit.domeEnabled = yes(DomeEnCmb);
    if (CapCk->isChecked())
        edit.capcode = CapTxt->text();
    // The lists have no check box of their own: half checked items already mean no change, so an
    // untouched list gives 0 for both masks.
    std::tie(edit.outputsOn, edit.outputsOff) = Bits(OutputLst, 0);
    std::tie(edit.zonesOn, edit.zonesOff) = Bits(ZoneLst, 0);
    if (NumberIdsCk->isChecked())
        edit.firstDeviceId = FirstIdSpin->value();
    // The pattern is handed on as typed, with {n} still in it, together with the number to start
    // from.
    if (NumberTextsCk->isChecked()) {
        edit.textPattern = TextPatternTxt->text();
        edit.firstNumber = FirstNumberSpin->value();
    }
    return edit;
}

} // namespace qn520
