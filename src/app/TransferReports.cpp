/*
 * Takes a transfer's reports, stores received data at once and passes what is to be shown on to
 * the display. Reports that come for each record only update fields and request a show;
 * ShowRecords later puts the latest values on the display. Restart must come before each transfer,
 * because the kind it sets decides how progress is read.
 */
#include "TransferReports.h"

#include "doc/SiteDocument.h"
#include "link/DeviceLink.h"

namespace qn520 {

TransferReports::TransferReports(TransferDisplay& display, SiteDocument& doc, QObject* timerParent)
    : display_(display), doc_(doc),
      show_([this] { ShowRecords(); }, kRecordShowIntervalMs, timerParent) {}

// Every kind of transfer empties received_, a compare too, so a load's result has to be read
// before the next start. progress_ keeps its old pair, which stays unshown while progressChanged_
// is false.
void TransferReports::Restart(TransferKind kind, std::shared_ptr<const LoadSnapshot> snapshot,
                              QString noAnswerHint) {
    show_.Reset();
    kind_ = kind;
    snapshot_ = std::move(snapshot);
    received_ = LoadSnapshot();
    noAnswerHint_ = std::move(noAnswerHint);
    recordStatus_.clear();
    devicesReceived_ = 0;
    lastSlot_ = 0;
    devicesChanged_ = progressChanged_ = false;
}

void TransferReports::status(const QString& text) {
    if (IsRecordStatus(text)) {
        recordStatus_ = text;
        show_.Request();
        return;
    }
    // What waits is shown first; otherwise an older record's text could later replace this one.
    show_.Flush();
    display_.SetStatus(text);
    if (IsConnectFailedStatus(text))
        display_.SetStatusHint(noAnswerHint_);
}

void TransferReports::generalReceived(const ReceivedGeneral& general) {
    received_.generalReceived(general);
    display_.ApplyLoadedGeneral(general);
}

void TransferReports::zoneNamesReceived(const std::array<QString, kZoneLampCount>& names) {
    received_.zoneNamesReceived(names);
    ApplyZoneNames(names, doc_.zoneLampStorage());
}

// Kept twice: received_ holds only what was sent, while the document's table also keeps its other
// slots.
void TransferReports::deviceReceived(const DeviceRecord& record) {
    received_.deviceReceived(record);
    doc_.tableStorage()[record.index] = record.slot;
    ++devicesReceived_;
    lastSlot_ = record.index;
    devicesChanged_ = true;
    show_.Request();
}

// A send uses done and total; a compare or verify ignores them and takes its counts from the
// snapshot. A load returns early, as deviceReceived has already counted.
void TransferReports::progress(int done, int total) {
    if (kind_ == TransferKind::Send) {
        progress_ = {done, total};
        progressChanged_ = true;
    } else if (kind_ != TransferKind::Load && snapshot_) {
        devicesReceived_ = snapshot_->recordCount();
        lastSlot_ = snapshot_->lastSlot();
        devicesChanged_ = true;
    } else {
        return;
    }
    show_.Request();
}

// Each value is marked as shown when taken, so a show without news leaves that part of the display
// alone.
void TransferReports::ShowRecords() {
    if (!recordStatus_.isEmpty())
        display_.SetStatus(std::exchange(recordStatus_, QString()));
    if (std::exchange(devicesChanged_, false))
        display_.ShowLoadProgress(devicesReceived_, lastSlot_);
    if (std::exchange(progressChanged_, false))
        display_.SetProgress(progress_.first, progress_.second);
}

} // namespace qn520
