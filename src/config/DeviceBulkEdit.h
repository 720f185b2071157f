#pragma once

#include "DeviceCsv.h"
#include "model/DeviceTable.h"
#include "model/ZoneLampList.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace qn520 {

// One change made to many devices at once: each value that is set is given to every device;
// outputs and zone lamps are added and removed bit by bit, the others kept. Device IDs and
// texts can be numbered: the n-th device (from 0) gets firstDeviceId + n, and the text
// pattern with "{n}" replaced by firstNumber + n.
struct DeviceBulkEdit {
    std::optional<int> typeItem; // an item of DeviceTypeNames()
    std::optional<bool> active;
    std::optional<bool> egress;
    std::optional<bool> emergency;
    std::optional<int> domeId;
    std::optional<bool> domeEnabled;
    std::optional<QString> capcode;
    SlotNumber outputsOn = 0, outputsOff = 0;
    SlotNumber zonesOn = 0, zonesOff = 0;
    std::optional<std::int32_t> firstDeviceId;
    std::optional<QString> textPattern;
    int firstNumber = 1;
};

// The changed slots of indexes (in this order), checked by the Device Data page's rules (a
// device ID from 1 to 16777215, a capcode of up to 7 digits, a text of up to 25 characters of
// Windows-1252, a dome ID from 1 to 255); any problem, and there are no slots. Problems name
// the slot ("Slot 12: ...").
DevicePaste ApplyBulkEdit(const DeviceBulkEdit& edit, const std::vector<int>& indexes,
                          const DeviceTable& table, const ZoneLampList& zones);

} // namespace qn520
