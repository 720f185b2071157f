#pragma once

// A device slot of the tests, its text and capcode stored as the Device Data page stores them.

#include "model/CodePage.h"
#include "model/DeviceSlot.h"

#include <QString>

inline qn520::DeviceSlot MakeSlot(std::int32_t id, std::uint16_t flags, std::uint16_t outputs,
                                  std::uint16_t dome, std::uint16_t zones, const QString& capcode,
                                  const QString& text) {
    qn520::DeviceSlot s;
    s.deviceId = id;
    s.deviceFlags = flags;
    s.outputFlags = outputs;
    s.domeId = dome;
    s.zoneMask = zones;
    qn520::StoreField(s.capcode, qn520::ToAnsi(capcode));
    qn520::StoreField(s.text, qn520::ToAnsi(text));
    return s;
}
