#include "QN520Main.h"

#include "DesktopHandler.h"
#include "StatusHint.h"
#include "StatusTexts.h"
#include "TransferRunner.h"
#include "config/ConfigFile.h"
#include "link/DeviceWatcher.h"
#include "link/PortName.h"
#include "ui/AllDevicesPage.h"
#include "ui/Controls.h"
#include "ui/DevicePage.h"
#include "ui/FindDialog.h"
#include "ui/GeneralPage.h"
#include "ui/Messages.h"
#include "ui/Zone.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qn520 {
namespace {

constexpr int kClockIntervalMs = 1000;

// Every drawing of the icon that the program carries: the SVG, or where no SVG plugin is
// shipped (Windows) the same icon as PNG files at its sizes.
QIcon BuiltInIcon() {
    QIcon icon;
    const QDir icons(QStringLiteral(":/icons"));
    for (const QString& name : icons.entryList(QDir::Files, QDir::Name))
        icon.addFile(icons.filePath(name));
    return icon;
}

} // namespace

TQN520Frm::TQN520Frm(QWidget* parent)
    : QMainWindow(parent), desktop_(new DesktopOpener(this)),
      openUrl_([this](const QUrl& url) { return desktop_->Open(url.toLocalFile()); }) {
    setObjectName(QStringLiteral("QN520Frm"));
    setWindowTitle(QString::fromLatin1(kWindowTitle));
    // The window fills the configuration as it starts (FormCreate).
    doc_ = new SiteDocument(Configuration{}, this);
    // The icon the package installs, as the desktop's theme has it, else the one built in.
    setWindowIcon(QIcon::fromTheme(QStringLiteral("org.qn520.tool"), BuiltInIcon()));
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
    buttons->setSpacing(AtFont(this, 10));
    buttons->addSpacing(AtFont(this, 24));
    for (auto* button : {LoadBtn, SendBtn, FileLoadBtn, FileSaveBtn, HelpBtn, ExitBtn}) {
        // At least the drawn size at the font; the column is as wide as its widest caption.
        button->setMinimumSize(AtFont(this, QSize(106, 30)));
        buttons->addWidget(button);
    }
    // These two captions are longer than the column is wide: each shows on two lines (its
    // accessible name is the caption on one).
    CompareBtn = NewButton(central, QStringLiteral("CompareBtn"), tr("Compare with QN520"));
    CompareBtn->setText(tr("Compare with\nQN520"));
    CompareBtn->setMinimumSize(AtFont(this, QSize(106, 40)));
    VerifyCk = NewCheck(central, QStringLiteral("VerifyCk"), tr("Verify after sending"));
    VerifyCk->setText(tr("Verify after\nsending"));
    buttons->addSpacing(12);
    buttons->addWidget(CompareBtn);
    buttons->addWidget(VerifyCk);
    SiteBookBtn = NewButton(central, QStringLiteral("SiteBookBtn"), tr("Site Book..."));
    buttons->addSpacing(12);
    buttons->addWidget(SiteBookBtn);
    buttons->addStretch();

    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    general_ = new GeneralPage;
    page_ = new DevicePage(doc_->tableStorage(), doc_->zoneLamps());
    PageControl1->addTab(general_, tr("General"));
    PageControl1->addTab(page_, tr("Device Data"));
    allDevices_ = new AllDevicesPage(*doc_, [this] { return ReadSiteSettings(); });
    PageControl1->addTab(allDevices_, tr("All Devices"));
    PageControl1->setCurrentIndex(0);
    ConnectAllDevices();

    auto* client = new QHBoxLayout(central);
    client->setContentsMargins(6, 6, 6, 2);
    client->setSpacing(8);
    client->addLayout(buttons);
    client->addWidget(PageControl1, 1);

    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // No accessible name of its own: screen readers read the status bar's current message.
    StatusHintLbl = new StatusHint(StatusBar1);
    StatusHintLbl->setObjectName(QStringLiteral("StatusHintLbl"));
    StatusBar1->addPermanentWidget(StatusHintLbl);
    TransferLbl = new QLabel(StatusBar1);
    TransferLbl->setObjectName(QStringLiteral("TransferLbl"));
    TransferLbl->hide();
    StatusBar1->addPermanentWidget(TransferLbl);
    TransferBar = new QProgressBar(StatusBar1);
    TransferBar->setObjectName(QStringLiteral("TransferBar"));
    TransferBar->setAccessibleName(tr("Transfer progress"));
    TransferBar->setMaximumWidth(AtFont(this, 180));
    TransferBar->hide();
    // The bar without a share moves a few times a second, as the records' texts are shown.
    PaceStyleAnimation(TransferBar, 200);
    StatusBar1->addPermanentWidget(TransferBar);
    CancelBtn = NewButton(StatusBar1, QStringLiteral("CancelBtn"), tr("Cancel"));
    CancelBtn->hide();
    StatusBar1->addPermanentWidget(CancelBtn);
    ConnectButton(CancelBtn, &TQN520Frm::CancelBtnClick);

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
    connect(desktop_, &DesktopOpener::failed, this, [this](const QString& path, int exitStatus) {
        ShowMessage(this, OpenFailedMessage(path, exitStatus));
    });
    ConnectButton(ExitBtn, &TQN520Frm::ExitBtnClick);
    ConnectButton(CompareBtn, &TQN520Frm::CompareBtnClick);
    ConnectButton(SiteBookBtn, &TQN520Frm::SiteBookBtnClick);
    connect(general_, &GeneralPage::zoneLampsRequested, this,
            [this] { RunGuarded(this, [this] { ZoneBtnClick(); }); });
    // F1 is Help, as in every Windows program.
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this,
            [this] { RunGuarded(this, [this] { HelpBtnClick(); }); });
    // "Exit" is the window's cancel button: Esc anywhere in the window runs it, or "Cancel"
    // while a transfer runs.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this,
            [this] { RunGuarded(this, [this] { busy_ ? CancelBtnClick() : ExitBtnClick(); }); });

    resize(AtFont(this, QSize(636, 551)));
    runner_ = new TransferRunner(this);
    reports_ = std::make_unique<TransferReports>(static_cast<TransferDisplay&>(*this), *doc_, this);
    connect(runner_, &TransferRunner::finished, this,
            [this](const TransferOutcome& outcome) { FinishTransfer(outcome); });
    connect(general_, &GeneralPage::comPortChanged, this, &TQN520Frm::ShowComDevice);
    connect(general_, &GeneralPage::findRequested, this,
            [this] { RunGuarded(this, [this] { FindBtnClick(); }); });
    // A running transfer keeps the ports it started with; only the label follows.
    deviceWatcher_ = new DeviceWatcher(this);
    connect(deviceWatcher_, &DeviceWatcher::changed, this,
            [this] { ShowComDevice(ReadSiteSettings().comPort); });
    SetComPortMap(ComPortMap::FromSystem());
    FormCreate();
    ConnectDocument();
}

TQN520Frm::~TQN520Frm() = default;

void TQN520Frm::ConnectButton(QPushButton* button, void (TQN520Frm::*handler)()) {
    connect(button, &QPushButton::clicked, this,
            [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); });
}

void TQN520Frm::ConnectAllDevices() {
    // The tab shows the table as it is: the page's edits go in when the tab is opened, and
    // every commit, load, import and zone lamp change lists the rows again.
    // While a load runs the page is not committed: it would write its old values over a slot
    // the load has just filled.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (PageControl1->currentWidget() == allDevices_ && !busy_) {
            page_->DevIdxTxtChange();
            allDevices_->Refresh();
        }
    });
    connect(page_, &DevicePage::slotCommitted, allDevices_, &AllDevicesPage::Refresh);
    connect(allDevices_, &AllDevicesPage::statusMessage, this, &TQN520Frm::SetStatus);
    connect(allDevices_, &AllDevicesPage::deviceActivated, this, [this](int slot) {
        page_->GoToSlot(slot);
        PageControl1->setCurrentWidget(page_);
    });
}

void TQN520Frm::FormCreate() {
    // The zone lamp list starts empty (a member), the clock starts, the table gets its
    // initial values, the eight default zone lamps fill the zone check list.
    general_->StartClock(QDateTime::currentDateTime());
    Timer1->start();
    doc_->tableStorage().Initialise();
    page_->setPageLoaded(false);
    doc_->zoneLampStorage().AppendDefaults();
    page_->RefillZoneLst();
    // Slot 1 is shown from the start, so that an edit made before the first change of the
    // Device Index is committed like any other instead of being dropped.
    page_->DevIdxTxtChange();
    // The start is the clean state: nothing to undo, nothing unsaved.
    doc_->Reset({ReadSiteSettings(), doc_->zoneLamps(), doc_->table()});
}

void TQN520Frm::Timer1Timer() {
    general_->TickClock();
}

SiteSettings TQN520Frm::ReadSiteSettings() const {
    return general_->ReadSiteSettings();
}

void TQN520Frm::ApplySiteSettings(const SiteSettings& settings) {
    general_->ApplySiteSettings(settings);
}

void TQN520Frm::SetStatus(const QString& text) {
    StatusBar1->showMessage(text);
    SetStatusHint(QString());
    // The status bar's accessible name is its message: tell screen readers it changed.
    QAccessibleEvent changed(StatusBar1, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void TQN520Frm::SetStatusHint(const QString& hint) {
    StatusHintLbl->setHint(hint);
}

void TQN520Frm::SetBusy(bool busy) {
    busy_ = busy;
    for (auto* button : {LoadBtn, SendBtn, FileLoadBtn, FileSaveBtn, HelpBtn, ExitBtn})
        button->setEnabled(!busy);
    CompareBtn->setEnabled(!busy);
    VerifyCk->setEnabled(!busy);
    SiteBookBtn->setEnabled(!busy);
    general_->setEnabled(!busy);
    page_->setEnabled(!busy);
    allDevices_->setEnabled(!busy);
    if (busy) {
        // Moving until the first progress arrives.
        TransferBar->setRange(0, 0);
        TransferBar->setValue(0);
    }
    TransferBar->setVisible(busy);
    TransferLbl->clear();
    TransferLbl->setVisible(busy && running_ != TransferKind::Send);
    CancelBtn->setVisible(busy);
    CancelBtn->setEnabled(busy);
    if (busy)
        CancelBtn->setFocus(Qt::OtherFocusReason);
}

void TQN520Frm::SetProgress(int done, int total) {
    if (total <= 0) {
        TransferBar->setRange(0, 0);
        return;
    }
    TransferBar->setRange(0, total);
    TransferBar->setValue(std::clamp(done, 0, total));
}

void TQN520Frm::ShowLoadProgress(int devicesReceived, int lastSlot) {
    TransferLbl->setText(LoadProgressText(devicesReceived, lastSlot));
}

void TQN520Frm::SetComPortMap(ComPortMap ports) {
    ports_ = std::move(ports);
    deviceWatcher_->Watch(ports_.devRoot());
    ShowComDevice(ReadSiteSettings().comPort);
}

void TQN520Frm::ShowComDevice(int comNumber) {
    ports_.Rescan();
    general_->SetComDevice(ports_.describe(comNumber));
}

void TQN520Frm::SetLinkTiming(ReadTimeouts timeouts, int afterGeneralPauseMs) {
    timeouts_ = timeouts;
    afterGeneralPauseMs_ = afterGeneralPauseMs;
}

void TQN520Frm::HelpBtnClick() {
    const QString message = OpenHelp(help_, openUrl_);
    if (!message.isEmpty())
        ShowMessage(this, message);
}

void TQN520Frm::ExitBtnClick() {
    // Unsaved changes are asked about as the window closes.
    close();
}

void TQN520Frm::closeEvent(QCloseEvent* event) {
    if (busy_) {
        // The transfer still needs the window: it is cancelled first, and the window closes
        // when it has ended.
        event->ignore();
        const QString question =
            running_ == TransferKind::Send
                ? tr("A send is running. The controller will keep only part of the "
                     "configuration. Stop sending and close the tool?")
            : running_ == TransferKind::Load
                ? tr("A load is running. Cancel it and close the tool?")
                : tr("A compare with the controller is running. Cancel it and close the tool?");
        if (!AskYesNo(this, question))
            return;
        if (busy_) {
            closeAfterTransfer_ = true;
            runner_->RequestStop();
        } else { // it ended while the question was open
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
        return;
    }
    if (!MayDiscardChanges()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TQN520Frm::FindBtnClick() {
    TFindFrm find(ports_, this);
    if (find.exec() != QDialog::Accepted || !find.choice())
        return;
    // A device server's port added in the dialog keeps its COM number.
    if (IsNetworkPortName(find.choice()->device))
        ports_.setOverride(find.choice()->comNumber, find.choice()->device);
    SiteSettings settings = ReadSiteSettings();
    settings.comPort = find.choice()->comNumber;
    settings.station = find.choice()->station;
    settings.stationText = QString::number(settings.station);
    ApplySiteSettings(settings);
}

void TQN520Frm::SiteBookBtnClick() {
    book_.OpenDialog(
        this,
        [this] {
            page_->DevIdxTxtChange();
            return Configuration{ReadSiteSettings(), doc_->zoneLamps(), doc_->table()};
        },
        [this](const QByteArray& bytes, const QString& source) { OpenBookVersion(bytes, source); });
}

void TQN520Frm::OpenBookVersion(const QByteArray& bytes, const QString& source) {
    if (!MayDiscardChanges())
        return;
    // A version is a whole configuration of its own: nothing of the current table stays. The
    // Com Port and the clock, which no file holds, stay as the page shows them.
    Configuration config = Configuration::Blank();
    config.settings = ReadSiteSettings();
    const IniFile file = IniFile::FromBytes(bytes);
    ReadConfiguration(file, config.settings, config.zones, config.devices, notation_);
    doc_->Replace(config, tr("Open This Version"));
    // It has no file: a save asks where to write it.
    doc_->MarkVersion(QFileInfo(source).fileName());
    ShowSettings();
    allDevices_->setSource(QDir::toNativeSeparators(source));
    ShowLoadedConfiguration();
    SetStatus(LoadedStatus(source));
    ShowReadIssues(QDir::toNativeSeparators(source), ConfigReadIssues(file, notation_));
}

} // namespace qn520
