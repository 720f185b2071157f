#include "QN520Main.h"

#include "StatusTexts.h"
#include "config/ConfigFile.h"
#include "ui/AllDevicesPage.h"
#include "ui/DevicePage.h"
#include "ui/GeneralPage.h"
#include "ui/Messages.h"
#include "ui/Zone.h"

#include <QAction>
#include <QDir>
#include <QScopedValueRollback>

#include <stdexcept>

// The window's part in editing: the pages wired to the document, Undo and Redo, the caption,
// the question before unsaved changes are lost, and the file actions.
namespace qn520 {
namespace {

// The name of a zone lamp dialog step: what happened to the list.
QString ZoneLampStepName(const ZoneLampList& before, const ZoneLampList& after) {
    // Only the counts are compared: one lamp added and another deleted in the same visit is named
    // "Edit Zone Lamp".
    if (after.count() > before.count())
        return QObject::tr("Add Zone Lamp");
    if (after.count() < before.count())
        return QObject::tr("Delete Zone Lamp");
    return QObject::tr("Edit Zone Lamp");
}

} // namespace

void TQN520Frm::ConnectDocument() {
    page_->setSlotStore([this](int index, const DeviceSlot& slot) {
        // The page shows what it commits: it is not shown again.
        const QScopedValueRollback committing(pageCommitting_, true);
        doc_->SetSlot(index, slot, tr("Edit Device %1").arg(index));
    });
    allDevices_->setImportGuard([this] { return MayDiscardChanges(); });
    connect(doc_, &SiteDocument::changed, this, &TQN520Frm::DocumentChanged);
    connect(doc_, &SiteDocument::captionChanged, this,
            [this] { setWindowTitle(doc_->Caption(QString::fromLatin1(kWindowTitle))); });
    connect(general_, &GeneralPage::settingsEdited, this, &TQN520Frm::GeneralEdited);
    auto shortcut = [this](const QString& text, QList<QKeySequence> keys,
                           void (TQN520Frm::*handler)()) {
        auto* action = new QAction(text, this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this,
                [this, handler] { RunGuarded(this, [this, handler] { (this->*handler)(); }); });
    };
    shortcut(tr("Undo"), {QKeySequence(Qt::CTRL | Qt::Key_Z)}, &TQN520Frm::UndoClick);
    shortcut(tr("Redo"),
             {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
             &TQN520Frm::RedoClick);
}

void TQN520Frm::ShowSettings() {
    // The running clock and the Com Port, which the document does not keep, stay as they are.
    const SiteSettings shown = ReadSiteSettings();
    SiteSettings settings = doc_->settings();
    settings.comPort = shown.comPort;
    settings.currentHour = shown.currentHour;
    settings.currentMinute = shown.currentMinute;
    settings.currentSecond = shown.currentSecond;
    settings.currentItem = shown.currentItem;
    settings.currentDate = shown.currentDate;
    const QScopedValueRollback showing(showingSettings_, true);
    ApplySiteSettings(settings);
}

void TQN520Frm::DocumentChanged(SiteDocument::Parts parts) {
    if (parts & SiteDocument::Settings)
        ShowSettings();
    if ((parts & (SiteDocument::ZoneLamps | SiteDocument::Table)) && !busy_ && !pageCommitting_) {
        // The page still holds values from before the change. Marking it as not loaded first keeps
        // DevIdxTxtChange from committing them over the new ones.
        page_->setPageLoaded(false);
        if (parts & SiteDocument::ZoneLamps)
            page_->RefillZoneLst();
        page_->DevIdxTxtChange();
    }
}

void TQN520Frm::GeneralEdited() {
    if (showingSettings_ || busy_)
        return;
    doc_->SetSettings(ReadSiteSettings(), tr("Edit General"));
}

void TQN520Frm::CommitPages() {
    // A page that is not loaded has nothing valid to commit, and during a transfer its old values
    // could overwrite a slot just received.
    if (page_->pageLoaded() && !busy_)
        page_->CommitDevicePage();
}

void TQN520Frm::UndoClick() {
    if (busy_)
        return;
    // An edit still on the page becomes a step first, so that it is the one Undo takes back.
    CommitPages();
    doc_->Undo();
}

void TQN520Frm::RedoClick() {
    if (busy_)
        return;
    CommitPages();
    doc_->Redo();
}

bool TQN520Frm::MayDiscardChanges() {
    CommitPages();
    if (!doc_->isModified())
        return true;
    switch (AskSaveChanges(this, tr("Save changes to %1?").arg(doc_->DisplayName()))) {
    case SaveAnswer::Discard:
        return true;
    case SaveAnswer::Cancel:
        return false;
    case SaveAnswer::Save:
        break;
    }
    if (!MayKeepBrokenLoad(SaveBrokenLoadQuestion()))
        return false;
    const QString path = doc_->filePath().isEmpty() ? saveDialog_.Ask(this) : doc_->filePath();
    return !path.isEmpty() && SaveTo(path);
}

void TQN520Frm::FileSaveBtnClick() {
    // The page's last edits first: one of them is an edit after a load that broke off.
    CommitPages();
    if (!MayKeepBrokenLoad(SaveBrokenLoadQuestion()))
        return;
    const QString path = saveDialog_.Ask(this);
    if (path.isEmpty())
        return;
    page_->DevIdxTxtChange();
    SaveTo(path);
}

bool TQN520Frm::SaveTo(const QString& path) {
    const Result<> result =
        SaveConfiguration(path, ReadSiteSettings(), doc_->zoneLamps(), doc_->table(), notation_);
    SetStatus(result ? SavedStatus(path) : NotSavedStatus(path));
    if (!result) {
        // EINVAL is taken to mean a zone lamp name the file cannot hold, hence the added advice;
        // other errors show their message alone.
        ShowError(this, result.code() == EINVAL
                            ? result.message() + QStringLiteral("\n\nRename it in the Zone Lamps "
                                                                "dialog, then save again.")
                            : result.message());
        return false;
    }
    doc_->MarkSaved(path);
    // Clashing names do not stop the save: the file is written and marked as saved, and the
    // message only advises.
    if (const QString clash = ZoneNameClashText(doc_->zoneLamps()); !clash.isEmpty())
        ShowMessage(this, clash + QStringLiteral("\n\nRename one of them in the Zone Lamps "
                                                 "dialog, then save again."));
    return true;
}

void TQN520Frm::FileLoadBtnClick() {
    if (!MayDiscardChanges())
        return;
    const QString path = openDialog_.Ask(this);
    if (path.isEmpty())
        return;
    OpenFile(path);
}

bool TQN520Frm::OpenFile(const QString& path) {
    Configuration config{ReadSiteSettings(), doc_->zoneLamps(), doc_->table()};
    std::vector<ReadIssue> issues;
    const Result<> result =
        LoadConfiguration(path, config.settings, config.zones, config.devices, notation_, &issues);
    if (!result) {
        // Nothing was changed: the technician's current configuration stays as it is.
        SetStatus(NotLoadedStatus(path));
        ShowError(this, result.message());
        return false;
    }
    doc_->Replace(config, tr("Load from File"));
    doc_->MarkSaved(path);
    // The fields a file sets show their positions, also where the values did not change.
    ShowSettings();
    allDevices_->setSource(QDir::toNativeSeparators(path));
    ShowLoadedConfiguration();
    SetStatus(LoadedStatus(path));
    ShowReadIssues(QDir::toNativeSeparators(path), issues);
    return true;
}

void TQN520Frm::ShowReadIssues(const QString& source, const std::vector<ReadIssue>& issues) {
    if (issues.empty())
        return;
    // A box shows some dozen lines; a file of junk is told in full by qn520-cli.
    constexpr int kLinesShown = 20;
    ShowMessage(this, tr("%1: some lines do not read as they are written. The pages show what "
                         "the tool made of them, and a send sends what the pages show.\n\n%2"
                         "\n\nCorrect these lines in the file and load it again, or check the "
                         "pages and save the file.")
                          .arg(source, ReadIssuesText(issues, kLinesShown)));
}

void TQN520Frm::ZoneBtnClick() {
    if (!zonesFrm_)
        throw std::logic_error("The Zone Lamps dialog has not been created");
    // Commit while the check marks still belong to the zone lamps the slot was shown with.
    CommitPages();
    // A copy is needed because the dialog changes the document's list directly; afterwards the old
    // state could not be recovered for the step.
    const Configuration before = doc_->configuration();
    // The dialog writes the list it was given, the document's; what it changed is one step.
    zonesFrm_->exec();
    // The result of exec() is not looked at: changes made in the dialog are recorded however it
    // was closed.
    doc_->Record(before, doc_->configuration(), ZoneLampStepName(before.zones, doc_->zoneLamps()));
    // The check marks on the page belong to the old list. They are dropped, not committed, before
    // the list is refilled and the slot shown again.
    page_->setPageLoaded(false);
    page_->RefillZoneLst();
    page_->DevIdxTxtChange();
    allDevices_->Refresh();
}

} // namespace qn520
