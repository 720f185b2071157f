#pragma once

// What the benchmarks against the paced simulator share: the 300-device site, the simulator
// started on it, and the line-rate floor of a transfer.

#include "config/ConfigFile.h"
#include "link/Protocol.h"
#include "model/Configuration.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace qn520::bench {

// What the line carries in a second at 2400 baud, 8N1.
inline constexpr double kBytesPerSecond = double(kBaudRate) / kBitsPerCharacter;

// Bytes on the wire of one transfer with `records` device records.
inline int LoadBytes(int records) {
    return 1 + kHandshakeReplySize + int(kLoadCommand.size()) + 1 + kGeneralBlockSize +
           kZoneLampCount * kZoneNameSize + 1 + 1 + records * (kRecordSize + 1) + kRecordSize;
}
inline int SendBytes(int records) {
    return 1 + kHandshakeReplySize + int(kSendCommand.size()) + 1 + kGeneralSendBlockSize + 1 +
           records * (kRecordSize + 1) + kRecordSize;
}

// A site of 300 devices in slots 1 to 300, every text, capcode and dome light ID filled.
inline Configuration FullSite() {
    Configuration site = Configuration::Blank();
    for (int i = 1; i <= kLastSlot; ++i) {
        DeviceSlot& slot = site.devices[i];
        slot.deviceId = 65536 + i;
        slot.deviceFlags = kTypeLatching | kFlagActive;
        slot.domeId = std::uint16_t(1 + i % 255); // as the page holds it: 1 to 255
        slot.zoneMask = std::uint16_t(1u << (i % kZoneLampCount));
        StoreField(slot.text, "Room " + QByteArray::number(i) + " Bed A");
        StoreField(slot.capcode, QByteArray::number(1000000 + i));
    }
    return site;
}

// Starts the simulator paced at 2400 baud on site, saved into the file sitePath first; the
// line's path, or empty (with the reason on stderr).
inline QString StartPacedSimulator(QProcess& sim, const QString& binary, const QString& sitePath,
                                   const Configuration& site) {
    if (!SaveConfiguration(sitePath, site.settings, site.zones, site.devices,
                           TimeNotation::FromSystem())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(sitePath));
        return {};
    }
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(binary, {"--paced", "--config", sitePath});
    if (!sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "the simulator did not start: %s\n", qPrintable(binary));
        return {};
    }
    const QByteArray line = sim.readLine().trimmed();
    const QByteArray prefix = "qn520-sim: listening on ";
    return QString::fromLocal8Bit(line.mid(prefix.size()));
}

} // namespace qn520::bench
