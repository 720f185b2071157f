#include "QN520Main.h"

#include "StatusTexts.h"
#include "link/LoadFromDevice.h"
#include "link/LoadSnapshot.h"
#include "link/SendToDevice.h"
#include "link/UnsendableValues.h"
#include "ui/AllDevicesPage.h"
#include "ui/CompareDialog.h"
#include "ui/DevicePage.h"
#include "ui/GeneralPage.h"
#include "ui/Messages.h"

#include <QCheckBox>
#include <QScopedValueRollback>
#include <QStatusBar>

// The window's part in the transfers: a load, a send, a compare and the verify after a send,
// run on the worker thread with the window busy, and what the window shows when each ends.
namespace qn520 {

LinkSetup TQN520Frm::MakeLinkSetup() {
    const SiteSettings settings = ReadSiteSettings();
    ShowComDevice(settings.comPort);
    LinkSetup setup;
    setup.comNumber = settings.comPort;
    setup.ports = ports_;
    setup.stationText = settings.stationText;
    setup.timeouts = timeouts_;
    setup.afterGeneralPauseMs = afterGeneralPauseMs_;
    noAnswerHint_ = NoAnswerHint(ports_.describe(setup.comNumber), setup.stationText);
    return setup;
}

int TQN520Frm::recordShows() const {
    return reports_->recordShows();
}

void TQN520Frm::ApplyLoadedGeneral(const ReceivedGeneral& general) {
    SiteSettings settings = ReadSiteSettings();
    ApplyReceivedGeneral(general, settings);
    ApplySiteSettings(settings);
    ApplyZoneIds(general.zoneIds, doc_->zoneLampStorage());
}

void TQN520Frm::ShowLoadedConfiguration() {
    page_->setPageLoaded(false);
    page_->RefillZoneLst();
    page_->DevIdxTxtChange();
    allDevices_->Refresh();
}

// The table now holds what a controller sent: the report names it as the source.
void TQN520Frm::ShowControllerConfiguration(bool completed) {
    const SiteSettings settings = ReadSiteSettings();
    allDevices_->setSource(tr("the controller on COM%1, station %2%3")
                               .arg(settings.comPort)
                               .arg(settings.stationText)
                               .arg(completed ? QString() : tr(" (load not completed)")));
    ShowLoadedConfiguration();
}

void TQN520Frm::StartTransfer(TransferKind kind, TransferRunner::Job job) {
    running_ = kind;
    beforeLoad_ = doc_->configuration();
    const bool reading = kind == TransferKind::Compare || kind == TransferKind::Verify;
    // The statuses and the progress of a compare are shown as a load's; the data stays in
    // the snapshot.
    if (reading)
        snapshot_ = std::make_shared<LoadSnapshot>(reports_.get());
    reports_->Restart(kind, reading ? snapshot_ : nullptr, noAnswerHint_);
    TransferObserver* observer =
        reading ? static_cast<TransferObserver*>(snapshot_.get()) : reports_.get();
    SetBusy(true);
    if (kind != TransferKind::Send)
        ShowLoadProgress(0, 0);
    runner_->Start(std::move(job), *observer);
}

void TQN520Frm::FinishTransfer(const TransferOutcome& outcome) {
    reports_->Flush();
    // A completed send goes straight on with its verify, the window still busy.
    if (running_ == TransferKind::Send && outcome.completed && VerifyCk->isChecked() &&
        !closeAfterTransfer_) {
        StartReading(TransferKind::Verify);
        return;
    }
    SetBusy(false);
    // What a send leaves out is said beside its last status, in the command-line tool's words
    // (a verify says it beside its result).
    if (running_ == TransferKind::Send && outcome.completed)
        if (const QString notSent = ZoneLampsNotSentText(doc_->zoneLamps()); !notSent.isEmpty())
            SetStatus(StatusBar1->currentMessage() + QStringLiteral("; ") + notSent);
    if (running_ == TransferKind::Load && outcome.rejectedData) {
        // What arrived was out of step or garbled: what the load applied as it came goes, and
        // the window holds what it held before.
        doc_->tableStorage() = beforeLoad_.devices;
        doc_->zoneLampStorage() = beforeLoad_.zones;
        ShowSettings();
        allDevices_->Refresh();
    }
    const bool brokenOff = running_ == TransferKind::Load && !outcome.completed &&
                           !outcome.rejectedData && outcome.appliedData;
    if (running_ == TransferKind::Load && (outcome.completed || brokenOff)) {
        // A load that ended early has applied what it received so far, as one step that is
        // marked for what it is; the page then shows the table as it is now, so the next
        // refresh cannot write the page's old values over a freshly loaded slot.
        doc_->Record(beforeLoad_, {ReadSiteSettings(), doc_->zoneLamps(), doc_->table()},
                     tr("Load from QN520"),
                     brokenOff ? SiteDocument::Completeness::BrokenOff
                               : SiteDocument::Completeness::Whole);
        ShowControllerConfiguration(outcome.completed);
        if (outcome.completed && !closeAfterTransfer_)
            OfferBookRecord(TransferKind::Load);
    }
    if (!outcome.hint.isEmpty())
        SetStatusHint(outcome.hint);
    if (outcome.messageKind == OutcomeMessage::Notice)
        ShowMessage(this, outcome.message);
    else if (outcome.messageKind == OutcomeMessage::Error)
        ShowError(this, outcome.message);
    if (brokenOff && !closeAfterTransfer_) {
        // The pages now mix two configurations: say how far the load came.
        const LoadSnapshot& received = reports_->received();
        ShowMessage(this, BrokenLoadText({outcome.cancelled, received.hasZoneNames(),
                                          received.recordCount(), received.lastSlot(),
                                          doc_->isBrokenOff()}));
    }
    if ((running_ == TransferKind::Compare || running_ == TransferKind::Verify) &&
        outcome.completed && !closeAfterTransfer_)
        ShowComparison(running_ == TransferKind::Verify);
    emit TransferFinished();
    if (closeAfterTransfer_) {
        closeAfterTransfer_ = false;
        close();
    }
}

void TQN520Frm::StartReading(TransferKind kind) {
    LinkSetup setup = MakeLinkSetup();
    if (kind == TransferKind::Verify)
        setup.beforeLoadPauseMs = kBeforeVerifyPauseMs;
    StartTransfer(kind, [setup](TransferObserver& observer, std::stop_token stop) mutable {
        setup.stop = std::move(stop);
        return LoadFromDevice(setup, observer);
    });
}

void TQN520Frm::LoadBtnClick() {
    if (!MayDiscardChanges())
        return;
    StartReading(TransferKind::Load);
}

void TQN520Frm::CompareBtnClick() {
    // The last edits of the Device Data page are part of what is compared.
    page_->DevIdxTxtChange();
    StartReading(TransferKind::Compare);
}

void TQN520Frm::ShowComparison(bool verify) {
    const SiteSettings settings = ReadSiteSettings();
    // The controller is compared with what a send of the tool's configuration leaves in it.
    const QList<Difference> differences =
        CompareConfigurations(AsSentToController({settings, doc_->zoneLamps(), doc_->table()}),
                              snapshot_->ControllerConfiguration());
    QString status =
        verify ? VerifyStatusText(differences.size()) : CompareStatusText(differences.size());
    if (const QString notSent = ZoneLampsNotSentText(doc_->zoneLamps()); !notSent.isEmpty())
        status += QStringLiteral("; ") + notSent;
    SetStatus(status);
    if (verify && differences.isEmpty()) {
        OfferBookRecord(TransferKind::Verify);
        return;
    }
    auto* dialog = new TCompareFrm(
        differences,
        CompareSummaryText(differences.size(), settings.stationText, snapshot_->version()), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, snapshot = snapshot_] {
        // The controller's values go in by the load's own path, as one step.
        const Configuration before = doc_->configuration();
        {
            const QScopedValueRollback applying(showingSettings_, true);
            snapshot->Replay(*reports_);
        }
        doc_->Record(before, {ReadSiteSettings(), doc_->zoneLamps(), doc_->table()},
                     tr("Take Controller's Values"));
        ShowControllerConfiguration(true);
    });
    connect(dialog, &QDialog::finished, this, [this, verify, count = differences.size()] {
        OfferBookRecord(verify ? TransferKind::Verify : TransferKind::Compare, count);
    });
    dialog->open();
}

bool TQN520Frm::MayKeepBrokenLoad(const QString& question) {
    return !doc_->isBrokenOff() || AskYesNo(this, question);
}

void TQN520Frm::SendBtnClick() {
    // The last edits of the Device Data page go into the table first.
    page_->DevIdxTxtChange();
    if (!MayKeepBrokenLoad(SendBrokenLoadQuestion()))
        return;
    // The current time and date are read before the port is opened: a field that cannot be
    // read stops the send with its error before anything reaches the controller.
    const Result<GeneralSendValues> values =
        BuildGeneralSendValues(ReadSiteSettings(), doc_->zoneLamps(), general_->dateLayout());
    if (!values) {
        ShowError(this, values.message());
        return;
    }
    // Nor is a value sent that would reach the controller as another one.
    if (const QStringList unsendable = UnsendableValues(*values, doc_->table());
        !unsendable.isEmpty()) {
        ShowError(this, RefusedSendText(unsendable));
        return;
    }
    LinkSetup setup = MakeLinkSetup();
    StartTransfer(TransferKind::Send,
                  [setup, values = *values, table = doc_->table()](TransferObserver& observer,
                                                                   std::stop_token stop) mutable {
                      setup.stop = std::move(stop);
                      return SendToDevice(setup, values, table, observer);
                  });
}

namespace {

QString StopSendingQuestion() {
    return QObject::tr("The controller will keep only part of the configuration. Stop sending?");
}

} // namespace

void TQN520Frm::CancelBtnClick() {
    if (!busy_)
        return;
    // The send runs on while the question is open; it may have ended by the answer.
    if (running_ == TransferKind::Send && !AskYesNo(this, StopSendingQuestion()))
        return;
    runner_->RequestStop();
}

void TQN520Frm::OfferBookRecord(TransferKind kind, qsizetype differences) {
    const SiteSettings settings = ReadSiteSettings();
    const QString status =
        book_.OfferRecord(this, kind, differences,
                          // What the controller sent, as a compare keeps it: a load leaves the
                          // slots the controller does not use as they were in the window's table.
                          kind == TransferKind::Load ? reports_->LoadedConfiguration()
                                                     : snapshot_->ControllerConfiguration(),
                          settings, ports_.device(settings.comPort), ports_.name(settings.comPort));
    if (!status.isEmpty())
        SetStatus(status);
}

} // namespace qn520
