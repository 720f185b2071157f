#include "QN520Main.h"

#include "Clock.h"
#include "DesktopHandler.h"
#include "TransferRunner.h"
#include "config/ConfigFile.h"
#include "link/LoadFromDevice.h"
#include "link/SendToDevice.h"
#include "ui/Controls.h"
#include "ui/DevicePage.h"
#include "ui/Messages.h"
#include "ui/RadioGroup.h"
#include "ui/UpDown.h"
#include "ui/Zone.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace qn520 {
namespace {

constexpr int kClockIntervalMs = 1000;
constexpr int kNumberWidth = 28;  // a field of two digits
constexpr int kCapcodeWidth = 70; // seven digits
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

TQN520Frm::TQN520Frm(QWidget* parent)
    : QMainWindow(parent),
      helpFilePath_(QDir(QCoreApplication::applicationDirPath()).filePath("Qn520.chm")),
      openUrl_([](const QUrl& url) { return OpenWithDesktop(url.toLocalFile()); }) {
    setObjectName(QStringLiteral("QN520Frm"));
    setWindowTitle(QStringLiteral("Quenvara 520 Programming 1.00"));
    setFont(TahomaFont(font(), 11));

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(central);

    // The column of buttons, top to bottom.
    LoadBtn = NewButton(central, QStringLiteral("LoadBtn"), tr("Load from QN520"));
    SendBtn = NewButton(central, QStringLiteral("SendBtn"), tr("Send to QN520"));
    FileLoadBtn = NewButton(central, QStringLiteral("FileLoadBtn"), tr("Load from File"));
    FileSaveBtn = NewButton(central, QStringLiteral("FileSaveBtn"), tr("Save to File"));
    HelpBtn = NewButton(central, QStringLiteral("HelpBtn"), tr("Help"));
    ExitBtn = NewButton(central, QStringLiteral("ExitBtn"), tr("Exit"));
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    buttons->addSpacing(24);
    for (auto* button : {LoadBtn, SendBtn, FileLoadBtn, FileSaveBtn, HelpBtn, ExitBtn}) {
        button->setFixedSize(106, 30);
        buttons->addWidget(button);
    }
    buttons->addStretch();

    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    GeneralPage = BuildGeneralPage();
    page_ = new DevicePage(table_, zoneLamps_);
    PageControl1->addTab(GeneralPage, tr("General"));
    PageControl1->addTab(page_, tr("Device Data"));
    PageControl1->setCurrentIndex(0);

    auto* client = new QHBoxLayout(central);
    client->setContentsMargins(6, 6, 6, 2);
    client->setSpacing(8);
    client->addLayout(buttons);
    client->addWidget(PageControl1, 1);

    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setAccessibleName(tr("Status"));
    TransferBar = new QProgressBar(StatusBar1);
    TransferBar->setObjectName(QStringLiteral("TransferBar"));
    TransferBar->setAccessibleName(tr("Transfer progress"));
    TransferBar->setMaximumWidth(180);
    TransferBar->hide();
    StatusBar1->addPermanentWidget(TransferBar);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kClockIntervalMs);
    connect(Timer1, &QTimer::timeout, this,
            [this] { RunGuarded(this, [this] { Timer1Timer(); }); });

    ConnectButton(LoadBtn, &TQN520Frm::LoadBtnClick);
    ConnectButton(SendBtn, &TQN520Frm::SendBtnClick);
    ConnectButton(FileLoadBtn, &TQN520Frm::FileLoadBtnClick);
    ConnectButton(FileSaveBtn, &TQN520Frm::FileSaveBtnClick);
    ConnectButton(HelpBtn, &TQN520Frm::HelpBtnClick);
    ConnectButton(ExitBtn, &TQN520Frm::ExitBtnClick);
    ConnectButton(ZoneBtn, &TQN520Frm::ZoneBtnClick);
    // "Exit" is the window's cancel button: Esc anywhere in the window runs it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this,
            [this] { RunGuarded(this, [this] { ExitBtnClick(); }); });

    resize(636, 551);
    runner_ = new TransferRunner(this);
    // The label beside the Com Port field names the device the number stands for.
    connect(ComTxt, &QLineEdit::textChanged, this, [this] { UpdateComDevice(); });
    SetComPortMap(ComPortMap::FromSystem());
    FormCreate();
}

TQN520Frm::~TQN520Frm() = default;

QWidget* TQN520Frm::BuildGeneralPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("GeneralPage"));
    page->setAccessibleName(tr("General"));

    // Created top to bottom, which is also the Tab order.
    auto numberField = [page](const QString& name, const QString& upDownName, const QString& label,
                              int minimum, int maximum, int initial) {
        QLineEdit* edit = NewDigitsEdit(page, name, label, 2);
        edit->setText(QString::number(initial));
        return std::pair{edit, NewUpDown(page, edit, upDownName, minimum, maximum)};
    };
    std::tie(ComTxt, ComUD) = numberField("ComTxt", "ComUD", tr("Com Port"), SiteSettings::kComMin,
                                          SiteSettings::kComMax, 1);
    std::tie(StaTxt, StaUD) = numberField("StaTxt", "StaUD", tr("Station for Reports"),
                                          SiteSettings::kStationMin, SiteSettings::kStationMax, 1);
    std::tie(FaultTxt, FaultUD) = numberField("FaultTxt", "FaultUD", tr("Fault Window in Hours"),
                                              SiteSettings::kFaultMin, SiteSettings::kFaultMax, 1);
    std::tie(MomTxt, MomUD) =
        numberField("MomTxt", "MomUD", tr("Momentary Time in Sec."), SiteSettings::kMomentaryMin,
                    SiteSettings::kMomentaryMax, 2);
    // Filled in with the device that the COM number stands for.
    ComDevLbl = new QLabel(page);
    ComDevLbl->setObjectName(QStringLiteral("ComDevLbl"));
    ComDevLbl->setAccessibleName(tr("Com Port device"));

    auto* numbers = new QGridLayout;
    numbers->setVerticalSpacing(4);
    const std::pair<QLineEdit*, UpDown*> rows[] = {
        {ComTxt, ComUD}, {StaTxt, StaUD}, {FaultTxt, FaultUD}, {MomTxt, MomUD}};
    for (int row = 0; row < 4; ++row) {
        auto [edit, upDown] = rows[row];
        numbers->addWidget(NewLabel(page, edit->accessibleName(), edit), row, 0);
        numbers->addLayout(EditWithUpDown(edit, upDown, kNumberWidth), row, 1);
    }
    numbers->addWidget(ComDevLbl, 0, 2);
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
    auto egressTime = [page](const QString& title, const QString& prefix, const QString& itemName,
                             int hour, int item) {
        EgressTime t;
        t.box = new QGroupBox(title, page);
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
        row->addLayout(EditWithUpDown(t.hour, t.hourUD, kNumberWidth, true));
        row->addWidget(Colon(t.box));
        row->addLayout(EditWithUpDown(t.minute, t.minuteUD, kNumberWidth));
        row->addWidget(t.item);
        row->addStretch();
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
    auto* current = new QGroupBox(tr("Current Time"), page);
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
    CurDateTxt->setFixedWidth(80);
    auto* currentRows = new QGridLayout(current);
    auto* timeRow = new QHBoxLayout;
    timeRow->setSpacing(0);
    for (auto* edit : {CurHrTxt, CurMinTxt, CurSecTxt}) {
        if (edit != CurHrTxt)
            timeRow->addWidget(Colon(current));
        edit->setFixedWidth(kNumberWidth);
        timeRow->addWidget(edit);
    }
    timeRow->addSpacing(8);
    timeRow->addWidget(CurAMRG);
    timeRow->addStretch();
    currentRows->addLayout(timeRow, 0, 0);
    currentRows->addWidget(CurDateTxt, 1, 0);

    auto* capcodes = new QGroupBox(tr("Pager Escalation Capcodes"), page);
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
    Lev1CapTxt->setFixedWidth(kCapcodeWidth);
    Lev2CapTxt->setFixedWidth(kCapcodeWidth);
    capcodeRows->setColumnStretch(2, 1);

    ZoneBtn = NewButton(page, QStringLiteral("ZoneBtn"), tr("Zone Lamps"));
    ZoneBtn->setFixedSize(110, 28);

    // Top to bottom, pairs of groups side by side, left to right.
    auto* egress = new QHBoxLayout;
    egress->addWidget(arm.box);
    egress->addWidget(disarm.box);
    auto* timeAndCapcodes = new QHBoxLayout;
    timeAndCapcodes->addWidget(current);
    timeAndCapcodes->addWidget(capcodes);
    auto* column = new QVBoxLayout(page);
    column->addLayout(numbers);
    column->addSpacing(6);
    column->addLayout(egress);
    column->addLayout(timeAndCapcodes);
    column->addSpacing(6);
    column->addWidget(ZoneBtn);
    column->addStretch();

    for (auto* edit : {CurSecTxt, CurMinTxt, EgArmMTxt, EgDArmMTxt})
        KeepTwoDigits(edit);
    return page;
}

void TQN520Frm::ConnectButton(QPushButton* button, void (TQN520Frm::*handler)()) {
    connect(button, &QPushButton::clicked, this,
            [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); });
}

void TQN520Frm::KeepTwoDigits(QLineEdit* edit) {
    // The rewrite raises one more change, which finds the text in form and ends there.
    connect(edit, &QLineEdit::textChanged, this,
            [edit] { SetTextIfDiffers(edit, TwoDigits(edit->text())); });
}

void TQN520Frm::FormCreate() {
    // The zone lamp list starts empty (a member), the clock starts, the table gets its
    // initial values, the eight default zone lamps fill the zone check list.
    StartClock();
    Timer1->start();
    table_.Initialise();
    page_->setPageLoaded(false);
    zoneLamps_.AppendDefaults();
    page_->RefillZoneLst();
    // Slot 1 is shown from the start, so that an edit made before the first change of the
    // Device Index is committed like any other instead of being dropped.
    page_->DevIdxTxtChange();
}

void TQN520Frm::StartClock() {
    const QDateTime now = QDateTime::currentDateTime();
    CurDateTxt->setText(dateLayout_.Format(now.date()));
    const ClockFields fields = ClockStart(now);
    CurAMRG->setItemIndex(fields.item);
    CurHrTxt->setText(fields.hour);
    CurMinTxt->setText(fields.minute);
    CurSecTxt->setText(fields.second);
}

void TQN520Frm::Timer1Timer() {
    const ClockFields now{CurHrTxt->text(), CurMinTxt->text(), CurSecTxt->text(),
                          CurAMRG->itemIndex()};
    const ClockFields next = ClockTick(now);
    SetTextIfDiffers(CurSecTxt, next.second);
    SetTextIfDiffers(CurMinTxt, next.minute);
    SetItemIfDiffers(CurAMRG, next.item);
    SetTextIfDiffers(CurHrTxt, next.hour);
}

SiteSettings TQN520Frm::ReadSiteSettings() const {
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

void TQN520Frm::ApplySiteSettings(const SiteSettings& s) {
    SetPositionIfDiffers(ComUD, s.comPort);
    // The text first: a position that differs from it then still wins.
    SetTextIfDiffers(StaTxt, s.stationText);
    SetPositionIfDiffers(StaUD, s.station);
    SetPositionIfDiffers(FaultUD, s.faultHours);
    SetPositionIfDiffers(MomUD, s.momentarySeconds);
    SetPositionIfDiffers(EgArmHUD, s.armHour);
    SetPositionIfDiffers(EgArmMUD, s.armMinute);
    SetItemIfDiffers(EgArmAM, s.armItem);
    SetPositionIfDiffers(EgDArmHUD, s.disarmHour);
    SetPositionIfDiffers(EgDArmMUD, s.disarmMinute);
    SetItemIfDiffers(EgDArmAM, s.disarmItem);
    SetTextIfDiffers(Lev1CapTxt, s.level1Capcode);
    SetTextIfDiffers(Lev2CapTxt, s.level2Capcode);
    SetTextIfDiffers(CurHrTxt, s.currentHour);
    SetTextIfDiffers(CurMinTxt, s.currentMinute);
    SetTextIfDiffers(CurSecTxt, s.currentSecond);
    SetItemIfDiffers(CurAMRG, s.currentItem);
    SetTextIfDiffers(CurDateTxt, s.currentDate);
}

void TQN520Frm::SetStatus(const QString& text) {
    StatusBar1->showMessage(text);
}

void TQN520Frm::SetBusy(bool busy) {
    busy_ = busy;
    for (auto* button : {LoadBtn, SendBtn, FileLoadBtn, FileSaveBtn, HelpBtn, ExitBtn})
        button->setEnabled(!busy);
    GeneralPage->setEnabled(!busy);
    page_->setEnabled(!busy);
    if (busy) {
        // Moving until the first progress arrives.
        TransferBar->setRange(0, 0);
        TransferBar->setValue(0);
    }
    TransferBar->setVisible(busy);
}

void TQN520Frm::SetProgress(int done, int total) {
    if (total <= 0) {
        TransferBar->setRange(0, 0);
        return;
    }
    TransferBar->setRange(0, total);
    TransferBar->setValue(std::clamp(done, 0, total));
}

void TQN520Frm::SetComPortMap(ComPortMap ports) {
    ports_ = std::move(ports);
    UpdateComDevice();
}

void TQN520Frm::UpdateComDevice() {
    ComDevLbl->setText(ports_.describe(ComUD->position()));
}

void TQN520Frm::SetLinkTiming(ReadTimeouts timeouts, int afterGeneralPauseMs) {
    timeouts_ = timeouts;
    afterGeneralPauseMs_ = afterGeneralPauseMs;
}

LinkSetup TQN520Frm::MakeLinkSetup() const {
    LinkSetup setup;
    setup.comNumber = ComUD->position();
    setup.ports = ports_;
    setup.stationText = StaTxt->text();
    setup.timeouts = timeouts_;
    setup.afterGeneralPauseMs = afterGeneralPauseMs_;
    return setup;
}

void TQN520Frm::WaitForTransfer() {
    runner_->WaitForFinished();
}

void TQN520Frm::ApplyLoadedGeneral(const ReceivedGeneral& general) {
    SiteSettings settings = ReadSiteSettings();
    ApplyReceivedGeneral(general, settings);
    ApplySiteSettings(settings);
    ApplyZoneIds(general.zoneIds, zoneLamps_);
}

void TQN520Frm::ShowLoadedConfiguration() {
    page_->setPageLoaded(false);
    page_->RefillZoneLst();
    page_->DevIdxTxtChange();
}

void TQN520Frm::FinishTransfer(const TransferOutcome& outcome, bool isLoad) {
    SetBusy(false);
    // A load that ended early has applied what it received so far; the page then shows the
    // table as it is now, so the next refresh cannot write the page's old values over a
    // freshly loaded slot.
    if (isLoad && (outcome.completed || outcome.appliedData))
        ShowLoadedConfiguration();
    if (outcome.messageKind == OutcomeMessage::Notice)
        ShowMessage(this, outcome.message);
    else if (outcome.messageKind == OutcomeMessage::Error)
        ShowError(this, outcome.message);
}

void TQN520Frm::LoadBtnClick() {
    const LinkSetup setup = MakeLinkSetup();
    TransferRunner::Handlers handlers;
    handlers.status = [this](const QString& text) {
        SetStatus(text);
    };
    handlers.generalReceived = [this](const ReceivedGeneral& general) {
        ApplyLoadedGeneral(general);
    };
    handlers.zoneNamesReceived = [this](const std::array<QString, kZoneLampCount>& names) {
        ApplyZoneNames(names, zoneLamps_);
    };
    handlers.deviceReceived = [this](const DeviceRecord& record) {
        table_[record.index] = record.slot;
    };
    handlers.progress = [this](int done, int total) {
        SetProgress(done, total);
    };
    handlers.finished = [this](const TransferOutcome& outcome) {
        FinishTransfer(outcome, true);
    };
    SetBusy(true);
    runner_->Start([setup](TransferObserver& observer) { return LoadFromDevice(setup, observer); },
                   std::move(handlers));
}

void TQN520Frm::SendBtnClick() {
    // The last edits of the Device Data page go into the table first.
    page_->DevIdxTxtChange();
    // The current time and date are read before the port is opened: a field that cannot be
    // read stops the send with its error before anything reaches the controller.
    const GeneralSendValues values =
        BuildGeneralSendValues(ReadSiteSettings(), zoneLamps_, dateLayout_);
    const LinkSetup setup = MakeLinkSetup();
    TransferRunner::Handlers handlers;
    handlers.status = [this](const QString& text) {
        SetStatus(text);
    };
    handlers.progress = [this](int done, int total) {
        SetProgress(done, total);
    };
    handlers.finished = [this](const TransferOutcome& outcome) {
        FinishTransfer(outcome, false);
    };
    SetBusy(true);
    runner_->Start(
        [setup, values, table = table_](TransferObserver& observer) {
            return SendToDevice(setup, values, table, observer);
        },
        std::move(handlers));
}

void TQN520Frm::FileSaveBtnClick() {
    const QString path = saveDialog_.Ask(this);
    if (path.isEmpty())
        return;
    page_->DevIdxTxtChange();
    const Result<> result =
        SaveConfiguration(path, ReadSiteSettings(), zoneLamps_, table_, notation_);
    if (!result)
        ShowError(this, result.message());
}

void TQN520Frm::FileLoadBtnClick() {
    const QString path = openDialog_.Ask(this);
    if (path.isEmpty())
        return;
    SiteSettings settings = ReadSiteSettings();
    const Result<> result = LoadConfiguration(path, settings, zoneLamps_, table_, notation_);
    if (!result) {
        // Nothing was changed: the technician's current configuration stays as it is.
        ShowError(this, result.message());
        return;
    }
    ApplySiteSettings(settings);
    ShowLoadedConfiguration();
}

void TQN520Frm::HelpBtnClick() {
    const QFileInfo file(helpFilePath_);
    const QString where = QDir::toNativeSeparators(file.absoluteFilePath());
    if (!file.isFile()) {
        ShowMessage(this, tr("The help file was not found. It was looked for at:\n%1\n\n"
                             "The tool needs its help file \"Qn520.chm\" in the folder of the "
                             "program. Put it there and press Help again.")
                              .arg(where));
        return;
    }
    if (!file.isReadable()) {
        ShowMessage(this, tr("The help file %1 cannot be read. Check its permissions and press "
                             "Help again.")
                              .arg(where));
        return;
    }
    if (!openUrl_(QUrl::fromLocalFile(file.absoluteFilePath()))) {
        ShowMessage(this, tr("No program could open the help file %1.\n\n"
                             "Install a viewer for compiled HTML help (.chm) files and make it "
                             "the desktop's program for them, then press Help again.")
                              .arg(where));
    }
}

void TQN520Frm::ExitBtnClick() {
    // Nothing is saved and nothing is asked.
    close();
}

void TQN520Frm::closeEvent(QCloseEvent* event) {
    if (busy_) {
        event->ignore();
        ShowMessage(this, tr("A transfer is running. Wait until it has ended, then close the "
                             "tool."));
        return;
    }
    QMainWindow::closeEvent(event);
}

void TQN520Frm::ZoneBtnClick() {
    if (!zonesFrm_)
        throw std::logic_error("The Zone Lamps dialog has not been created");
    zonesFrm_->exec();
    // Commit while the check marks still belong to the zone lamps the slot was shown with.
    if (page_->pageLoaded())
        page_->CommitDevicePage();
    page_->setPageLoaded(false);
    page_->RefillZoneLst();
    page_->DevIdxTxtChange();
}

} // namespace qn520
