/*
 * Stores what a load reports and can play it back to another observer. ApplyTo plays it to a small
 * observer that writes into a configuration, so a snapshot and a direct load go through the same
 * calls. Parts that did not arrive are skipped on replay, and the target keeps its values there.
 */
#include "LoadSnapshot.h"

namespace qn520 {
namespace {

// Applies a load's reports to a configuration, as the window applies them to its own.
class ApplyingObserver : public TransferObserver {
public:
    explicit ApplyingObserver(Configuration& configuration) : config_(configuration) {}
    void status(const QString&) override {}
    void generalReceived(const ReceivedGeneral& general) override {
        ApplyReceivedGeneral(general, config_.settings);
        ApplyZoneIds(general.zoneIds, config_.zones);
    }
    void zoneNamesReceived(const std::array<QString, kZoneLampCount>& names) override {
        ApplyZoneNames(names, config_.zones);
    }
    void deviceReceived(const DeviceRecord& record) override {
        // LoadFromDevice leaves its loop at an end-of-table index before it reports the record, so
        // that index does not reach this list.
        config_.devices[record.index] = record.slot;
    }

private:
    Configuration& config_;
};

} // namespace

void LoadSnapshot::status(const QString& text) {
    if (forward_)
        forward_->status(text);
}

void LoadSnapshot::progress(int done, int total) {
    if (forward_)
        forward_->progress(done, total);
}

void LoadSnapshot::Replay(TransferObserver& observer) const {
    if (general_)
        observer.generalReceived(*general_);
    if (names_)
        observer.zoneNamesReceived(*names_);
    // Records replay in order of arrival, so if a slot came twice the later record stands.
    for (const DeviceRecord& record : records_)
        observer.deviceReceived(record);
}

void LoadSnapshot::ApplyTo(Configuration& configuration) const {
    ApplyingObserver apply(configuration);
    Replay(apply);
}

Configuration LoadSnapshot::ControllerConfiguration() const {
    Configuration controller = Configuration::Blank();
    ApplyTo(controller);
    return controller;
}

} // namespace qn520
