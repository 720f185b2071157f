#pragma once

#include "Transfer.h"
#include "model/Configuration.h"

#include <QList>

#include <optional>

namespace qn520 {

// What a load received, kept apart from the tool's own configuration: the compare with the
// controller and the command-line tool load into it. Used as the load's observer it keeps the
// general data, the zone lamp names and every device record, and passes the status texts and
// the progress on to another observer, if given.
class LoadSnapshot : public TransferObserver {
public:
    explicit LoadSnapshot(TransferObserver* forward = nullptr) : forward_(forward) {}

    void status(const QString& text) override;
    void generalReceived(const ReceivedGeneral& general) override { general_ = general; }
    void zoneNamesReceived(const std::array<QString, kZoneLampCount>& names) override {
        names_ = names;
    }
    void deviceReceived(const DeviceRecord& record) override { records_.append(record); }
    void progress(int done, int total) override;

    // Whether the general data arrived, and the controller's version ("1.2") from it.
    bool hasGeneral() const { return general_.has_value(); }
    QString version() const { return general_ ? general_->Version() : QString(); }
    // Whether the zone lamp names arrived after it.
    bool hasZoneNames() const { return names_.has_value(); }
    int recordCount() const { return int(records_.size()); }
    // The slot of the last record received, 0 before the first.
    int lastSlot() const { return records_.isEmpty() ? 0 : records_.constLast().index; }

    // Reports what was received to observer, in the order a load reports it: the general data,
    // the names, each record. The window applies a snapshot this way, exactly as a load does.
    void Replay(TransferObserver& observer) const;
    // Applies what was received onto a configuration as a load applies it: the received site
    // values onto its settings, the zone lamp IDs and names into its list, each record into
    // its slot. Everything else keeps its value.
    void ApplyTo(Configuration& configuration) const;
    // The controller's configuration: what was received applied to a blank one, so that a
    // slot the controller did not send is free.
    Configuration ControllerConfiguration() const;

private:
    TransferObserver* forward_;
    std::optional<ReceivedGeneral> general_;
    std::optional<std::array<QString, kZoneLampCount>> names_;
    QList<DeviceRecord> records_;
};

} // namespace qn520
