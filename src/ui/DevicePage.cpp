#include "DevicePage.h"

#include "Controls.h"
#include "RadioGroup.h"
#include "UpDown.h"
#include "model/CodePage.h"
#include "model/Numbers.h"
#include "model/SlotText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace qn520 {
namespace {

// Positions in the radio groups, counted from 0. They must follow the order of DeviceTypeNames and
// DevicePriorityNames.
constexpr int kItemFollower = 1;
constexpr int kItemEmergency = 1;
constexpr int kDomeMin = 1, kDomeMax = 255;
constexpr int kIndexDigits = 3, kDomeDigits = 3;

// A controller holds eight zone lamps: an item past them (a file may bring a longer list) can
// be cleared where the slot lights it, never checked.
void OfferZoneItem(QListWidgetItem* item, int i, bool set) {
    if (i < kZoneLampCount)
        return;
    item->setFlags(set ? item->flags() | Qt::ItemIsUserCheckable
                       : item->flags() & ~Qt::ItemIsUserCheckable);
    item->setToolTip(QObject::tr("A controller holds eight zone lamps: a device cannot light "
                                 "this one"));
}

} // namespace

DevicePage::DevicePage(DeviceTable& table, const ZoneLampList& zoneLamps, QWidget* parent)
    : QWidget(parent), table_(table), zoneLamps_(zoneLamps) {
    setObjectName(QStringLiteral("DevicePage"));
    setAccessibleName(tr("Device Data"));

    // Created in reading order, which is also the Tab order: the left column from top to
    // bottom, then the outputs and the zone lamps.
    DevIdxTxt = NewDigitsEdit(this, QStringLiteral("DevIdxTxt"), tr("Device Index"), kIndexDigits);
    DevIdxTxt->setText(QStringLiteral("1"));
    DevIdxUD = new UpDown(DevIdxTxt, 1, kLastSlot, this);
    DevIdxUD->setObjectName(QStringLiteral("DevIdxUD"));
    DevIdxUD->setAccessibleName(tr("Device Index"));
    DevActiveCk = NewCheck(this, QStringLiteral("DevActiveCk"), tr("Device is Active"));
    JRXLabel = NewLabel(this, tr("This Device is the JRX Pendant"));
    JRXLabel->setObjectName(QStringLiteral("JRXLabel"));
    QFont bold = JRXLabel->font();
    bold.setBold(true);
    JRXLabel->setFont(bold);
    QSizePolicy keepPlace = JRXLabel->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    JRXLabel->setSizePolicy(keepPlace);
    JRXLabel->hide();
    DevTypeRG =
        new RadioGroup(QStringLiteral("DevTypeRG"), tr("Device Type"), DeviceTypeNames(), 1, this);
    DevTypeRG->setItemIndex(kItemFollower);
    DevIDTxt = NewDigitsEdit(this, QStringLiteral("DevIDTxt"), tr("Device ID"), 0);
    EgressCk = NewCheck(this, QStringLiteral("EgressCk"), tr("Device is Egress"));
    CapTxt = NewDigitsEdit(this, QStringLiteral("CapTxt"), tr("Pager Capcode"), kCapcodeMaxChars);
    DevTextTxt = NewEdit(this, QStringLiteral("DevTextTxt"), tr("Text for Device"));
    DevTextTxt->setMaxLength(kTextMaxChars);
    KeepToAnsi(DevTextTxt);
    PriorityRG = new RadioGroup(QStringLiteral("PriorityRG"), tr("Device Priority"),
                                DevicePriorityNames(), 2, this);
    PriorityRG->setItemIndex(0);
    DomeIDTxt = NewDigitsEdit(this, QStringLiteral("DomeIDTxt"), tr("Dome Light ID"), kDomeDigits);
    DomeIDTxt->setText(QStringLiteral("1"));
    DomeUD = new UpDown(DomeIDTxt, kDomeMin, kDomeMax, this);
    DomeUD->setObjectName(QStringLiteral("DomeUD"));
    DomeUD->setAccessibleName(tr("Dome Light ID"));
    DomeEnCk = NewCheck(this, QStringLiteral("DomeEnCk"), tr("Enable Dome Light"));

    auto* outputs = new QGroupBox(tr("Device Output"), this);
    outputs->setObjectName(QStringLiteral("OutputGB"));
    outputs->setAccessibleName(tr("Device Output"));
    SoundCk = NewCheck(outputs, QStringLiteral("SoundCk"), tr("Enable Sound"));
    for (int k = 1; k <= kRelayCount; ++k)
        RelayCk[k - 1] =
            NewCheck(outputs, QStringLiteral("Relay%1Ck").arg(k), tr("Relay %1").arg(k));
    ZoneLst = new QListWidget(this);
    ZoneLst->setObjectName(QStringLiteral("ZoneLst"));
    ZoneLst->setAccessibleName(tr("Enabled Zone Lamps"));
    auto* zoneLbl = NewLabel(this, tr("Enabled Zone Lamps"), ZoneLst);
    zoneLbl->setObjectName(QStringLiteral("ZoneLbl"));

    // Left column.
    auto* left = new QGridLayout;
    left->setVerticalSpacing(3);
    left->addWidget(NewLabel(this, tr("Device Index"), DevIdxTxt), 0, 0);
    left->addLayout(EditWithUpDown(DevIdxTxt, DevIdxUD, kIndexDigits), 1, 0);
    left->addWidget(DevActiveCk, 1, 1);
    left->addWidget(JRXLabel, 2, 0, 1, 2);
    left->addWidget(DevTypeRG, 3, 0, 4, 1);
    left->addWidget(NewLabel(this, tr("Device ID"), DevIDTxt), 3, 1);
    left->addWidget(DevIDTxt, 4, 1);
    left->addWidget(EgressCk, 5, 1);
    left->addWidget(NewLabel(this, tr("Pager Capcode"), CapTxt), 7, 0);
    left->addWidget(CapTxt, 8, 0);
    left->addWidget(NewLabel(this, tr("Text for Device"), DevTextTxt), 9, 0, 1, 2);
    left->addWidget(DevTextTxt, 10, 0, 1, 2);
    left->addWidget(PriorityRG, 11, 0, 1, 2);
    left->addWidget(NewLabel(this, tr("Dome Light ID"), DomeIDTxt), 12, 0);
    left->addLayout(EditWithUpDown(DomeIDTxt, DomeUD, kDomeDigits), 13, 0);
    left->addWidget(DomeEnCk, 13, 1);
    left->setRowStretch(14, 1);

    // Outputs: sound, then the relays in two columns of three.
    auto* outputGrid = new QGridLayout(outputs);
    outputGrid->setVerticalSpacing(3);
    outputGrid->addWidget(SoundCk, 0, 0, 1, 2);
    for (int k = 0; k < kRelayCount; ++k)
        outputGrid->addWidget(RelayCk[k], 1 + k % 3, k / 3);

    auto* right = new QVBoxLayout;
    right->addWidget(outputs);
    right->addWidget(zoneLbl);
    right->addWidget(ZoneLst, 1);

    auto* page = new QHBoxLayout(this);
    page->addLayout(left, 3);
    page->addSpacing(12);
    page->addLayout(right, 2);

    connect(DevIdxTxt, &QLineEdit::textChanged, this, [this] { DevIdxTxtChange(); });
    DevIDTxt->installEventFilter(this);
    CapTxt->installEventFilter(this);
}

int DevicePage::DeviceIndex() const {
    return DevIdxUD->position();
}

// Setting a text that the field already holds emits no textChanged, so in that case the refresh is
// called directly.
void DevicePage::GoToSlot(int index) {
    const QString text = QString::number(index);
    if (DevIdxTxt->text() == text)
        DevIdxTxtChange();
    else
        DevIdxTxt->setText(text);
}

// Runs on each change of the text: typing 12 over a selected 5 makes two passes, one at "1" and
// one at "12", each with its own commit and show. The commit has to come first, because the show
// overwrites both the controls and currentSlot_.
void DevicePage::DevIdxTxtChange() {
    const int index = DeviceIndex();
    JRXLabel->setVisible(index == kJrxSlot);
    // The commit goes into the slot the page has been showing, not into the new index.
    if (pageLoaded_)
        CommitDevicePage();
    ShowDevicePage(index);
}

void DevicePage::CommitDevicePage() {
    const DeviceSlot slot = PageSlot();
    // A slot the user changed nothing of stays exactly as it is, also where the page shows
    // it in a form of its own (a Dome Light ID of 0 as 1, several type bits as the last one).
    if (slot == shownAs_)
        return;
    if (store_)
        store_(currentSlot_, slot);
    else
        table_[currentSlot_] = slot;
    emit slotCommitted(currentSlot_);
}

DeviceSlot DevicePage::PageSlot() const {
    DeviceSlot slot = table_[currentSlot_];
    SlotNumber flags = 0;
    if (DevActiveCk->isChecked())
        flags = kFlagActive;
    const int type = DevTypeRG->itemIndex();
    if (type >= 0 && type < DeviceTypeNames().size())
        flags += DeviceTypeFlag(type);
    if (EgressCk->isChecked())
        flags += kFlagEgress;
    if (PriorityRG->itemIndex() == kItemEmergency)
        flags += kFlagEmergency;
    if (DomeEnCk->isChecked())
        flags += kFlagDomeEnabled;
    // Bits without a control stay as the controller or the file gave them.
    slot.deviceFlags = SlotNumber(flags | (slot.deviceFlags & ~kDeviceFlagsWithControl));

    SlotNumber outputs = SoundCk->isChecked() ? kOutputSound : 0;
    for (int k = 0; k < kRelayCount; ++k)
        if (RelayCk[k]->isChecked())
            outputs += SlotNumber(kOutputRelay1 << k);
    slot.outputFlags = SlotNumber(outputs | (slot.outputFlags & ~kOutputsWithControl));

    // Empty, not a whole number or outside the signed 32-bit range: 0, which frees the slot.
    slot.deviceId = IntegerOr(DevIDTxt->text());
    StoreField(slot.text, ToAnsi(DevTextTxt->text()));
    StoreField(slot.capcode, ToAnsi(CapTxt->text()));
    slot.domeId = SlotNumber(DomeUD->position());
    // The zone bits of zone lamps that the list does not hold are kept too.
    const int listed = std::min(ZoneLst->count(), int(ZoneLampList::kMaskBits));
    const auto listedBits = SlotNumber((1u << listed) - 1);
    slot.zoneMask = SlotNumber(ZoneLstToMask() | (slot.zoneMask & ~listedBits));
    return slot;
}

void DevicePage::ShowDevicePage(int index) {
    const DeviceSlot& slot = table_[index];
    const SlotNumber flags = slot.deviceFlags;
    DevActiveCk->setChecked(flags & kFlagActive);
    // The last set type bit wins; with none set the group keeps the type shown before, and the
    // next commit gives the slot that type.
    if (const auto type = DeviceTypeItem(flags))
        DevTypeRG->setItemIndex(*type);
    EgressCk->setChecked(flags & kFlagEgress);
    PriorityRG->setItemIndex((flags & kFlagEmergency) ? kItemEmergency : 0);
    DomeEnCk->setChecked(flags & kFlagDomeEnabled);

    SoundCk->setChecked(slot.outputFlags & kOutputSound);
    for (int k = 0; k < kRelayCount; ++k)
        RelayCk[k]->setChecked(slot.outputFlags & (kOutputRelay1 << k));

    DevIDTxt->setText(DeviceIdText(slot.deviceId));
    DevTextTxt->setText(SlotText(slot));
    CapTxt->setText(SlotCapcode(slot));
    // 0 or above 255 shows as the nearest bound, which the next commit then stores.
    DomeUD->setPosition(int(std::min<SlotNumber>(slot.domeId, INT_MAX)));
    MaskToZoneLst(slot.zoneMask);

    currentSlot_ = index;
    pageLoaded_ = true;
    shownAs_ = PageSlot();
}

void DevicePage::RefillZoneLst() {
    ZoneLst->clear();
    for (const QString& entry : zoneLamps_.entries()) {
        auto* item = new QListWidgetItem(entry, ZoneLst);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        OfferZoneItem(item, ZoneLst->count() - 1, false);
    }
}

SlotNumber DevicePage::ZoneLstToMask() const {
    SlotNumber mask = 0;
    const int count = std::min(ZoneLst->count(), int(ZoneLampList::kMaskBits));
    for (int i = 0; i < count; ++i)
        if (ZoneLst->item(i)->checkState() == Qt::Checked)
            mask |= SlotNumber(1u << i);
    return mask;
}

void DevicePage::MaskToZoneLst(SlotNumber mask) {
    for (int i = 0; i < ZoneLst->count(); ++i) {
        const bool set = i < ZoneLampList::kMaskBits && (mask & (1u << i));
        ZoneLst->item(i)->setCheckState(set ? Qt::Checked : Qt::Unchecked);
        OfferZoneItem(ZoneLst->item(i), i, set);
    }
}

void DevicePage::DevIDTxtKeyPress() {
    CapTxt->setFocus(Qt::OtherFocusReason);
}

void DevicePage::CapTxtKeyPress() {
    DevTextTxt->setFocus(Qt::OtherFocusReason);
}

bool DevicePage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return is the key of the main block, Enter that of the number pad; both move on.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == DevIDTxt)
                DevIDTxtKeyPress();
            else if (watched == CapTxt)
                CapTxtKeyPress();
        }
    }
    // Not consumed: the edit still receives its Enter.
    return QWidget::eventFilter(watched, event);
}

} // namespace qn520
