#pragma once

#include "BookActions.h"
#include "Help.h"
#include "TransferReports.h"
#include "TransferRunner.h"
#include "config/ConfigReadIssues.h"
#include "config/TimeNotation.h"
#include "doc/SiteDocument.h"
#include "link/ComPortMap.h"
#include "link/Transfer.h"
#include "model/DeviceTable.h"
#include "model/SiteSettings.h"
#include "model/ZoneLampList.h"
#include "ui/FileDialogs.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QUrl;
class QAction;

namespace qn520 {

class AllDevicesPage;
class DesktopOpener;
class DevicePage;
class DeviceWatcher;
class GeneralPage;
class LoadSnapshot;
class StatusHint;
class TZonesFrm;

// The window's caption; the file's name and the unsaved mark follow it.
inline constexpr char kWindowTitle[] = "Quenvara 520 Programming 1.00";

// The main window: the six buttons, the "General", "Device Data" and "All Devices" pages and
// the status line. The configuration and its undo history live in the document (SiteDocument);
// the window wires the pages to it, runs the actions, and asks before unsaved changes would be
// thrown away.
class TQN520Frm : public QMainWindow, private TransferDisplay {
    Q_OBJECT
public:
    explicit TQN520Frm(QWidget* parent = nullptr);
    ~TQN520Frm() override;

    // The Zone Lamps dialog, created once at start-up, which ZoneBtnClick opens.
    void setZonesFrm(TZonesFrm* zonesFrm) { zonesFrm_ = zonesFrm; }

    // The configuration and its history.
    SiteDocument& document() { return *doc_; }
    // The document's storage, for the zone lamp dialog (whose edits ZoneBtnClick records as
    // one step) and for the set-up of tests: a change made here directly is no step.
    DeviceTable& deviceTable() { return doc_->tableStorage(); }
    ZoneLampList& zoneLampList() { return doc_->zoneLampStorage(); }
    // The Device Data page: DevIdxTxtChange, CommitDevicePage, RefillZoneLst, currentSlot,
    // pageLoaded.
    DevicePage& devicePage() { return *page_; }
    // The All Devices tab.
    AllDevicesPage& allDevicesPage() { return *allDevices_; }

    // The site settings of the General page, read from and applied to its controls.
    SiteSettings ReadSiteSettings() const;
    void ApplySiteSettings(const SiteSettings& settings);

    // The status line. Each text is told to screen readers, and clears the hint beside it.
    void SetStatus(const QString& text) override;
    // The hint beside the status text ("StatusHintLbl"), until the next status; hidden when
    // empty.
    void SetStatusHint(const QString& hint) override;
    // While a transfer runs: the six buttons and both pages take no input, the window keeps
    // painting, the progress bar "TransferBar" and the "Cancel" button show in the status bar
    // (Esc runs Cancel then), and closing the window first asks whether to cancel the
    // transfer.
    void SetBusy(bool busy);
    bool isBusy() const { return busy_; }
    // How many times the window has shown what transfers report for their records (the
    // status text, devices received, progress); at most five a second, however fast they come.
    int recordShows() const;

    // What the COM numbers stand for (the machine's serial devices and the --port mappings of
    // the command line). The label beside the Com Port field shows the current number's device
    // and follows adapters plugged in or pulled out, watched in the map's device folder.
    void SetComPortMap(ComPortMap ports);
    const ComPortMap& comPortMap() const { return ports_; }
    // Test hooks: the port's read time-outs and the pause after the general block of a send,
    // so tests of silence need not wait the real 15 s; and the notation of times in files.
    void SetLinkTiming(ReadTimeouts timeouts, int afterGeneralPauseMs);
    void setTimeNotation(const TimeNotation& notation) { notation_ = notation; }
    void SetProgress(int done, int total) override;
    // A load's progress: the devices received so far and the slot the last one filled
    // ("TransferLbl"), the bar moving without a share.
    void ShowLoadProgress(int devicesReceived, int lastSlot) override;

    // Where "Help" looks: Qn520.chm beside the executable, then the user guide.
    QString helpFilePath() const { return help_.helpFile; }
    const QStringList& userGuidePaths() const { return help_.userGuides; }
    // Test hooks: other places for the help, and what opens it (the desktop's handler
    // otherwise).
    void setHelpFilePath(const QString& path) { help_.helpFile = path; }
    void setUserGuidePaths(const QStringList& paths) { help_.userGuides = paths; }
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { openUrl_ = std::move(opener); }

    // Opens a configuration file as "Load from File" does, without the file dialog; an
    // unreadable file leaves the configuration as it is, with the message.
    bool OpenFile(const QString& path);
    // Undo and Redo of the document's last step (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y).
    void UndoClick();
    void RedoClick();

    // Button handlers.
    void LoadBtnClick();
    void SendBtnClick();
    void FileLoadBtnClick();
    void FileSaveBtnClick();
    void HelpBtnClick();
    void ExitBtnClick();
    void ZoneBtnClick();
    // Reads what the controller holds into a snapshot of its own, as a load reads it, and
    // shows how it differs from the tool's configuration; the tool changes only when the user
    // takes the controller's values.
    void CompareBtnClick();
    // Opens "Find Controller"; the answer chosen there sets Com Port and Station for Reports.
    void FindBtnClick();
    // Opens "Site Book" on the book given with --book or chosen there last.
    void SiteBookBtnClick();
    // The site book the window records into; empty for none.
    void setBookFolder(const QString& folder) { book_.setFolder(folder); }
    const QString& bookFolder() const { return book_.folder(); }
    // Cancels the running transfer: a load at once, a send after the user has agreed that the
    // controller keeps only part of the configuration.
    void CancelBtnClick();
    // The clock's tick.
    void Timer1Timer();

signals:
    // A transfer has ended and the window shows its outcome (status, page, message box).
    void TransferFinished();

protected:
    // While a transfer runs the window is not closed: the transfer still needs it.
    void closeEvent(QCloseEvent* event) override;

private:
    // The setup of the next transfer; the serial devices are scanned again first, so that an
    // adapter plugged in since the last look is found.
    LinkSetup MakeLinkSetup();
    void StartTransfer(TransferKind kind, TransferRunner::Job job);
    // A load, a compare or a verify: the same exchange with the controller; a compare and a
    // verify keep what arrives in snapshot_.
    void StartReading(TransferKind kind);
    // After a compare or a verify: its status text, and the dialog of the differences.
    void ShowComparison(bool verify);
    // The label beside the Com Port field names the device that number stands for now: the
    // serial devices are scanned again for it.
    void ShowComDevice(int comNumber);
    void ApplyLoadedGeneral(const ReceivedGeneral& general) override;
    // After a load: the page shows what is now in the table, not its old contents.
    void ShowLoadedConfiguration();
    void ShowControllerConfiguration(bool completed);
    void FinishTransfer(const TransferOutcome& outcome);
    void FormCreate();
    void ConnectAllDevices();
    void ConnectButton(QPushButton* button, void (TQN520Frm::*handler)());
    // With a book open, after a completed load, verified send or compare: offers to record
    // what the controller holds.
    void OfferBookRecord(TransferKind kind, qsizetype differences = 0);
    // A version from the book, opened as a whole configuration of its own: the document has
    // no file, the caption names the version, and nothing is unsaved.
    void OpenBookVersion(const QByteArray& bytes, const QString& source);
    // After a load from a file: the one message that lists the values the tool could not
    // take as written, and what it made of them; nothing when there are none.
    void ShowReadIssues(const QString& source, const std::vector<ReadIssue>& issues);
    void ConnectDocument();
    // The document's settings onto the General page, the running clock kept.
    void ShowSettings();
    // A part of the document has changed: the pages show it.
    void DocumentChanged(SiteDocument::Parts parts);
    // The General page's values into the document, one step when they differ.
    void GeneralEdited();
    // The pages' edits into the document: the Device Data page is committed.
    void CommitPages();
    // With unsaved changes: asks whether to save them first. False when the user cancels or
    // the save fails: the action that asked does not go on.
    bool MayDiscardChanges();
    // True unless the configuration is what a load that broke off left and the user, asked
    // the question, answers No.
    bool MayKeepBrokenLoad(const QString& question);
    // Saves into path; the status line says how it went.
    bool SaveTo(const QString& path);

    SiteDocument* doc_ = nullptr;
    // The document's values are being shown on the General page, or a transfer's are applied
    // to it: its changes are not the user's.
    bool showingSettings_ = false;
    // The Device Data page is committing into the document: it already shows the slot.
    bool pageCommitting_ = false;
    // What the configuration was when the running load started.
    Configuration beforeLoad_;
    GeneralPage* general_ = nullptr;
    DevicePage* page_ = nullptr;
    AllDevicesPage* allDevices_ = nullptr;
    TZonesFrm* zonesFrm_ = nullptr;
    bool busy_ = false;
    HelpPlaces help_ = HelpPlaces::Default();
    DesktopOpener* desktop_;
    std::function<bool(const QUrl&)> openUrl_;
    ComPortMap ports_;
    DeviceWatcher* deviceWatcher_ = nullptr;
    ReadTimeouts timeouts_;
    int afterGeneralPauseMs_ = kAfterGeneralBlockPauseMs;
    TimeNotation notation_ = TimeNotation::FromSystem();
    ConfigFileDialog openDialog_{FileDialogRequest::Mode::Open, QStringLiteral("Load QN520 Data")};
    ConfigFileDialog saveDialog_{FileDialogRequest::Mode::Save, QStringLiteral("Save QN520 Data")};
    TransferRunner* runner_ = nullptr;
    std::unique_ptr<TransferReports> reports_;
    TransferKind running_ = TransferKind::Load;
    // The user closed the window during a transfer and agreed to cancel it.
    bool closeAfterTransfer_ = false;
    // What the last compare received from the controller.
    std::shared_ptr<LoadSnapshot> snapshot_;
    // What to check when the running transfer's station does not answer.
    QString noAnswerHint_;
    BookActions book_;

    QPushButton* LoadBtn;
    QPushButton* SendBtn;
    QPushButton* FileLoadBtn;
    QPushButton* FileSaveBtn;
    QPushButton* HelpBtn;
    QPushButton* ExitBtn;
    QPushButton* CompareBtn;
    QCheckBox* VerifyCk;
    QPushButton* SiteBookBtn;
    QTabWidget* PageControl1;
    QStatusBar* StatusBar1;
    StatusHint* StatusHintLbl;
    QLabel* TransferLbl;
    QProgressBar* TransferBar;
    QPushButton* CancelBtn;
    QTimer* Timer1;
};

} // namespace qn520
