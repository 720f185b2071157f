#pragma once

#include "CoalescedShow.h"
#include "link/LoadSnapshot.h"
#include "link/Transfer.h"

#include <QString>

#include <memory>
#include <utility>

namespace qn520 {

class SiteDocument;

// What the window runs with the controller. Verify: the compare that follows a completed send
// when "Verify after sending" is set.
enum class TransferKind { Load, Send, Compare, Verify };

// Where a transfer's reports are shown: the window's status line and General page.
class TransferDisplay {
public:
    virtual void SetStatus(const QString& text) = 0;
    virtual void SetStatusHint(const QString& hint) = 0;
    virtual void SetProgress(int done, int total) = 0;
    virtual void ShowLoadProgress(int devicesReceived, int lastSlot) = 0;
    // A load's general data onto the General page and its zone lamp IDs into the list.
    virtual void ApplyLoadedGeneral(const ReceivedGeneral& general) = 0;

protected:
    ~TransferDisplay() = default;
};

// What the transfers report, applied on the GUI thread: every status text and the progress of
// either transfer, and the data a load receives, into the document's storage as it arrives
// (the window records the whole load as one step when it ends). What comes for each record
// (its status text, the devices received, the progress) is shown at most kRecordShowIntervalMs
// apart, the latest of it; every other status text at once, after the record's.
class TransferReports : public TransferObserver {
public:
    static constexpr int kRecordShowIntervalMs = 200;

    // timerParent owns the timer of the coalesced shows.
    TransferReports(TransferDisplay& display, SiteDocument& doc, QObject* timerParent);

    // A new transfer of this kind starts. A compare or a verify reads into snapshot, whose
    // counts are its progress; noAnswerHint is shown beside a failed connect.
    void Restart(TransferKind kind, std::shared_ptr<const LoadSnapshot> snapshot,
                 QString noAnswerHint);

    void status(const QString& text) override;
    void generalReceived(const ReceivedGeneral& general) override;
    void zoneNamesReceived(const std::array<QString, kZoneLampCount>& names) override;
    void deviceReceived(const DeviceRecord& record) override;
    // A load's share of 301 slots says little: its progress is the devices received. A compare
    // or a verify reads into its snapshot, which passes the progress on.
    void progress(int done, int total) override;

    // Shows what is still waiting, before the transfer's end is shown.
    void Flush() { show_.Flush(); }
    // How many times the records' reports have been shown.
    int recordShows() const { return show_.shownCount(); }
    // What the controller sent in the last load, as a configuration of its own: its settings,
    // its zone lamps and only the devices it sent, whatever else the window's table holds.
    Configuration LoadedConfiguration() const { return received_.ControllerConfiguration(); }
    // What the last load received: how far it came.
    const LoadSnapshot& received() const { return received_; }

private:
    void ShowRecords();

    TransferDisplay& display_;
    SiteDocument& doc_;
    CoalescedShow show_;
    TransferKind kind_ = TransferKind::Load;
    std::shared_ptr<const LoadSnapshot> snapshot_;
    // What a load received, besides being applied to the document.
    LoadSnapshot received_;
    QString noAnswerHint_;
    QString recordStatus_;
    int devicesReceived_ = 0;
    int lastSlot_ = 0;
    bool devicesChanged_ = false;
    std::pair<int, int> progress_;
    bool progressChanged_ = false;
};

} // namespace qn520
