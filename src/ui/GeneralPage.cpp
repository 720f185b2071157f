#include "GeneralPage.h"

#include "Controls.h"
#include "RadioGroup.h"
#include "UpDown.h"
#include "model/Clock.h"
#include "model/Numbers.h"

#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>
#include <utility>

namespace qn520 {
namespace {

constexpr int kTwoDigits = 2;
constexpr int kDateChars = 8; // the date mask's characters
// What can be typed into a two-digit field: typing 4 shows 04, and a next digit may follow the
// leading zero (045), which the two-digit rule then makes 45, so two digits type naturally.
const QString kTwoDigitTyping = QStringLiteral("0?[0-9]{0,2}");

const QStringList& AmPm() {
    static const QStringList items = {QStringLiteral("AM"), QStringLiteral("PM")};
    return items;
}

// Sets an edit's text only when it differs, so that no change handler runs for nothing.
void SetTextIfDiffers(QLineEdit* edit, const QString& text) {
    if (edit->text() != text)
        edit->setText(text);
}

void SetPositionIfDiffers(UpDown* upDown, int position) {
    const int clamped = std::clamp(position, upDown->minimum(), upDown->maximum());
    if (upDown->position() != clamped)
        upDown->setPosition(clamped);
}

// Sets a position that a load or a file load gives, and writes it into the field also when the
// position is unchanged but the field shows something else (a number typed out of range):
// what the field shows is then what a save or a send uses.
void ShowPosition(UpDown* upDown, int position) {
    const int clamped = std::clamp(position, upDown->minimum(), upDown->maximum());
    if (upDown->position() != clamped || ParseInteger(upDown->associate()->text()) != clamped)
        upDown->setPosition(clamped);
}

void SetItemIfDiffers(RadioGroup* group, int item) {
    if (group->itemIndex() != item)
        group->setItemIndex(item);
}

UpDown* NewUpDown(QWidget* parent, QLineEdit* edit, const QString& objectName, int minimum,
                  int maximum) {
    auto* upDown = new UpDown(edit, minimum, maximum, parent);
    upDown->setObjectName(objectName);
    upDown->setAccessibleName(edit->accessibleName());
    return upDown;
}

QLabel* Colon(QWidget* parent) {
    auto* colon = new QLabel(QStringLiteral(":"), parent);
    colon->setContentsMargins(2, 0, 2, 0);
    return colon;
}

} // namespace

GeneralPage::GeneralPage(const ShortDateLayout& dateLayout, QWidget* parent)
    : QWidget(parent), dateLayout_(dateLayout) {
    setObjectName(QStringLiteral("GeneralPage"));
    setAccessibleName(tr("General"));

    // Created top to bottom, which is also the Tab order.
    auto numberField = [this](const QString& name, const QString& upDownName, const QString& label,
                              int minimum, int maximum, int initial, int digits = 2) {
        QLineEdit* edit = NewDigitsEdit(this, name, label, digits);
        edit->setText(QString::number(initial));
        return std::pair{edit, NewUpDown(this, edit, upDownName, minimum, maximum)};
    };
    // As many digits as the system's last COM number has: COM256 on Windows.
    std::tie(ComTxt, ComUD) =
        numberField("ComTxt", "ComUD", tr("Com Port"), SiteSettings::kComMin,
                    SiteSettings::ComMax(), 1, int(QString::number(SiteSettings::ComMax()).size()));
    // Finds the controller: which COM number and station answer.
    FindBtn = NewButton(this, QStringLiteral("FindBtn"), tr("Find..."));
    // Three digits, as the station is read: "007" is station 7.
    std::tie(StaTxt, StaUD) =
        numberField("StaTxt", "StaUD", tr("Station for Reports"), SiteSettings::kStationMin,
                    SiteSettings::kStationMax, 1, SiteSettings::kStationDigits);
    std::tie(FaultTxt, FaultUD) = numberField("FaultTxt", "FaultUD", tr("Fault Window in Hours"),
                                              SiteSettings::kFaultMin, SiteSettings::kFaultMax, 1);
    std::tie(MomTxt, MomUD) =
        numberField("MomTxt", "MomUD", tr("Momentary Time in Sec."), SiteSettings::kMomentaryMin,
                    SiteSettings::kMomentaryMax, 2);
    // Filled in with the device that the COM number stands for.
    ComDevLbl = new QLabel(this);
    ComDevLbl->setObjectName(QStringLiteral("ComDevLbl"));
    ComDevLbl->setAccessibleDescription(tr("Com Port device"));

    auto* numbers = new QGridLayout;
    numbers->setVerticalSpacing(4);
    const std::pair<QLineEdit*, UpDown*> rows[] = {
        {ComTxt, ComUD}, {StaTxt, StaUD}, {FaultTxt, FaultUD}, {MomTxt, MomUD}};
    for (int row = 0; row < 4; ++row) {
        auto [edit, upDown] = rows[row];
        numbers->addWidget(NewLabel(this, edit->accessibleName(), edit), row, 0);
        // One width for the column, the station's three digits.
        numbers->addLayout(EditWithUpDown(edit, upDown, SiteSettings::kStationDigits), row, 1);
    }
    auto* comDevice = new QHBoxLayout;
    // A gap of two blanks between the button and the device it names.
    comDevice->setSpacing(fontMetrics().horizontalAdvance(QStringLiteral("  ")));
    // The button first, so that a long adapter name does not move it.
    comDevice->addWidget(FindBtn);
    comDevice->addWidget(ComDevLbl, 1);
    numbers->addLayout(comDevice, 0, 2);
    numbers->setColumnStretch(2, 1);

    // An egress time: hour with its up-down on the left, ":", minute with its up-down, AM/PM.
    struct EgressTime {
        QLineEdit* hour;
        UpDown* hourUD;
        QLineEdit* minute;
        UpDown* minuteUD;
        RadioGroup* item;
        QGroupBox* box;
    };
    auto egressTime = [this](const QString& title, const QString& prefix, const QString& itemName,
                             int hour, int item) {
        EgressTime t;
        t.box = new QGroupBox(title, this);
        t.box->setObjectName(prefix + QStringLiteral("GB"));
        t.box->setAccessibleName(title);
        t.hour = NewDigitsEdit(t.box, prefix + QStringLiteral("HTxt"), title, 2);
        t.hour->setText(QString::number(hour));
        t.hourUD = NewUpDown(t.box, t.hour, prefix + QStringLiteral("HUD"),
                             SiteSettings::kEgressHourMin, SiteSettings::kEgressHourMax);
        t.minute =
            NewEdit(t.box, prefix + QStringLiteral("MTxt"), title + tr(" minute"), kTwoDigitTyping);
        t.minute->setText(QStringLiteral("00"));
        t.minuteUD = NewUpDown(t.box, t.minute, prefix + QStringLiteral("MUD"),
                               SiteSettings::kMinuteMin, SiteSettings::kMinuteMax);
        t.item = new RadioGroup(itemName, QString(), AmPm(), 2, t.box);
        t.item->setAccessibleName(title + tr(" AM/PM"));
        t.item->setItemIndex(item);
        auto* row = new QHBoxLayout(t.box);
        row->addLayout(EditWithUpDown(t.hour, t.hourUD, kTwoDigits, true));
        row->addWidget(Colon(t.box));
        row->addLayout(EditWithUpDown(t.minute, t.minuteUD, kTwoDigits));
        row->addWidget(t.item);
        // All the room a wider page gives goes here, none between the fields.
        row->addStretch(1);
        return t;
    };
    const EgressTime arm = egressTime(tr("Egress Arm Time"), QStringLiteral("EgArm"),
                                      QStringLiteral("EgArmAM"), 8, kItemPM);
    EgArmHTxt = arm.hour, EgArmHUD = arm.hourUD, EgArmMTxt = arm.minute;
    EgArmMUD = arm.minuteUD, EgArmAM = arm.item;
    const EgressTime disarm = egressTime(tr("Egress Disarm Time"), QStringLiteral("EgDArm"),
                                         QStringLiteral("EgDArmAM"), 6, kItemAM);
    EgDArmHTxt = disarm.hour, EgDArmHUD = disarm.hourUD, EgDArmMTxt = disarm.minute;
    EgDArmMUD = disarm.minuteUD, EgDArmAM = disarm.item;

    // The current time and date, kept running by the clock.
    auto* current = new QGroupBox(tr("Current Time"), this);
    current->setObjectName(QStringLiteral("CurTimeGB"));
    current->setAccessibleName(tr("Current Time"));
    CurHrTxt = NewDigitsEdit(current, QStringLiteral("CurHrTxt"), tr("Current Time"), 2);
    CurMinTxt =
        NewEdit(current, QStringLiteral("CurMinTxt"), tr("Current Time minute"), kTwoDigitTyping);
    CurSecTxt =
        NewEdit(current, QStringLiteral("CurSecTxt"), tr("Current Time second"), kTwoDigitTyping);
    CurAMRG = new RadioGroup(QStringLiteral("CurAMRG"), QString(), AmPm(), 2, current);
    CurAMRG->setAccessibleName(tr("Current Time AM/PM"));
    CurDateTxt = NewEdit(current, QStringLiteral("CurDateTxt"), tr("Current Date"));
    CurDateTxt->setInputMask(dateLayout_.InputMask());
    SetWidthForDigits(CurDateTxt, kDateChars);
    auto* currentRows = new QGridLayout(current);
    auto* timeRow = new QHBoxLayout;
    timeRow->setSpacing(0);
    for (auto* edit : {CurHrTxt, CurMinTxt, CurSecTxt}) {
        if (edit != CurHrTxt)
            timeRow->addWidget(Colon(current));
        SetWidthForDigits(edit, kTwoDigits);
        timeRow->addWidget(edit);
    }
    timeRow->addSpacing(8);
    timeRow->addWidget(CurAMRG);
    timeRow->addStretch();
    currentRows->addLayout(timeRow, 0, 0);
    currentRows->addWidget(CurDateTxt, 1, 0);

    auto* capcodes = new QGroupBox(tr("Pager Escalation Capcodes"), this);
    capcodes->setObjectName(QStringLiteral("CapcodesGB"));
    capcodes->setAccessibleName(tr("Pager Escalation Capcodes"));
    Lev1CapTxt = NewDigitsEdit(capcodes, QStringLiteral("Lev1CapTxt"), tr("Level 1"),
                               SiteSettings::kCapcodeChars);
    Lev2CapTxt = NewDigitsEdit(capcodes, QStringLiteral("Lev2CapTxt"), tr("Level 2"),
                               SiteSettings::kCapcodeChars);
    auto* capcodeRows = new QGridLayout(capcodes);
    capcodeRows->addWidget(NewLabel(capcodes, tr("Level 1"), Lev1CapTxt), 0, 0);
    capcodeRows->addWidget(Lev1CapTxt, 0, 1);
    capcodeRows->addWidget(NewLabel(capcodes, tr("Level 2"), Lev2CapTxt), 1, 0);
    capcodeRows->addWidget(Lev2CapTxt, 1, 1);
    SetWidthForDigits(Lev1CapTxt, SiteSettings::kCapcodeChars);
    SetWidthForDigits(Lev2CapTxt, SiteSettings::kCapcodeChars);
    capcodeRows->setColumnStretch(2, 1);

    ZoneBtn = NewButton(this, QStringLiteral("ZoneBtn"), tr("Zone Lamps"));
    ZoneBtn->setMinimumSize(AtFont(ZoneBtn, QSize(110, 28)));
    ZoneBtn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // Top to bottom, pairs of groups side by side, left to right.
    auto* egress = new QHBoxLayout;
    egress->addWidget(arm.box);
    egress->addWidget(disarm.box);
    auto* timeAndCapcodes = new QHBoxLayout;
    timeAndCapcodes->addWidget(current);
    timeAndCapcodes->addWidget(capcodes);
    auto* column = new QVBoxLayout(this);
    column->addLayout(numbers);
    column->addSpacing(6);
    column->addLayout(egress);
    column->addLayout(timeAndCapcodes);
    column->addSpacing(6);
    column->addWidget(ZoneBtn);
    column->addStretch();

    for (auto* edit : {CurSecTxt, CurMinTxt, EgArmMTxt, EgDArmMTxt})
        KeepTwoDigits(edit);

    connect(ComTxt, &QLineEdit::textChanged, this,
            [this] { emit comPortChanged(ComUD->position()); });
    connect(ZoneBtn, &QPushButton::clicked, this, &GeneralPage::zoneLampsRequested);
    connect(FindBtn, &QPushButton::clicked, this, &GeneralPage::findRequested);
    for (auto* edit : {ComTxt, StaTxt, FaultTxt, MomTxt, EgArmHTxt, EgArmMTxt, EgDArmHTxt,
                       EgDArmMTxt, Lev1CapTxt, Lev2CapTxt})
        connect(edit, &QLineEdit::textChanged, this, &GeneralPage::settingsEdited);
    for (auto* group : {EgArmAM, EgDArmAM})
        connect(group, &RadioGroup::itemIndexChanged, this, &GeneralPage::settingsEdited);
}

void GeneralPage::KeepTwoDigits(QLineEdit* edit) {
    // The rewrite raises one more change, which finds the text in form and ends there.
    connect(edit, &QLineEdit::textChanged, this,
            [edit] { SetTextIfDiffers(edit, TwoDigits(edit->text())); });
}

void GeneralPage::SetComDevice(const QString& text) {
    ComDevLbl->setText(text);
    // Assistive technology announces what the label shows, as it does for a plain label.
    ComDevLbl->setAccessibleName(text);
}

void GeneralPage::StartClock(const QDateTime& now) {
    CurDateTxt->setText(dateLayout_.Format(now.date()));
    const ClockFields fields = ClockStart(now);
    CurAMRG->setItemIndex(fields.item);
    CurHrTxt->setText(fields.hour);
    CurMinTxt->setText(fields.minute);
    CurSecTxt->setText(fields.second);
}

void GeneralPage::TickClock() {
    const ClockFields now{CurHrTxt->text(), CurMinTxt->text(), CurSecTxt->text(),
                          CurAMRG->itemIndex()};
    const ClockFields next = ClockTick(now);
    SetTextIfDiffers(CurSecTxt, next.second);
    SetTextIfDiffers(CurMinTxt, next.minute);
    SetItemIfDiffers(CurAMRG, next.item);
    SetTextIfDiffers(CurHrTxt, next.hour);
}

SiteSettings GeneralPage::ReadSiteSettings() const {
    SiteSettings s;
    s.comPort = ComUD->position();
    s.station = StaUD->position();
    s.stationText = StaTxt->text();
    s.faultHours = FaultUD->position();
    s.momentarySeconds = MomUD->position();
    s.armHour = EgArmHUD->position();
    s.armMinute = EgArmMUD->position();
    s.armItem = EgArmAM->itemIndex();
    s.disarmHour = EgDArmHUD->position();
    s.disarmMinute = EgDArmMUD->position();
    s.disarmItem = EgDArmAM->itemIndex();
    s.level1Capcode = Lev1CapTxt->text();
    s.level2Capcode = Lev2CapTxt->text();
    s.currentHour = CurHrTxt->text();
    s.currentMinute = CurMinTxt->text();
    s.currentSecond = CurSecTxt->text();
    s.currentItem = CurAMRG->itemIndex();
    s.currentDate = CurDateTxt->text();
    return s;
}

void GeneralPage::ApplySiteSettings(const SiteSettings& s) {
    SetPositionIfDiffers(ComUD, s.comPort);
    // The text first: a position that differs from it then still wins.
    SetTextIfDiffers(StaTxt, s.stationText);
    SetPositionIfDiffers(StaUD, s.station);
    ShowPosition(FaultUD, s.faultHours);
    ShowPosition(MomUD, s.momentarySeconds);
    ShowPosition(EgArmHUD, s.armHour);
    ShowPosition(EgArmMUD, s.armMinute);
    SetItemIfDiffers(EgArmAM, s.armItem);
    ShowPosition(EgDArmHUD, s.disarmHour);
    ShowPosition(EgDArmMUD, s.disarmMinute);
    SetItemIfDiffers(EgDArmAM, s.disarmItem);
    SetTextIfDiffers(Lev1CapTxt, s.level1Capcode);
    SetTextIfDiffers(Lev2CapTxt, s.level2Capcode);
    SetTextIfDiffers(CurHrTxt, s.currentHour);
    SetTextIfDiffers(CurMinTxt, s.currentMinute);
    SetTextIfDiffers(CurSecTxt, s.currentSecond);
    SetItemIfDiffers(CurAMRG, s.currentItem);
    SetTextIfDiffers(CurDateTxt, s.currentDate);
}

} // namespace qn520
