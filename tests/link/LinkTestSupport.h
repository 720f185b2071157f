#pragma once

#include "ScriptedPeer.h"
#include "link/DeviceRecord.h"
#include "link/PosixSerialPort.h"
#include "link/Protocol.h"
#include "link/Transfer.h"
#include "model/DeviceTable.h"
#include "model/ZoneLampList.h"

#include <QElapsedTimer>
#include <QStringList>

namespace qn520::test {

inline constexpr int kTestCom = 3;
// Short enough that silence costs little, long enough that a loaded machine still passes.
inline constexpr ReadTimeouts kTestTimeouts{100, 400};

// A transfer setup whose COM number stands for the peer's pseudo-terminal.
inline LinkSetup SetupFor(const ScriptedPeer& peer, const QString& station = "1",
                          ReadTimeouts timeouts = kTestTimeouts) {
    LinkSetup setup;
    setup.comNumber = kTestCom;
    setup.ports.setOverride(kTestCom, peer.slavePath());
    setup.stationText = station;
    setup.timeouts = timeouts;
    setup.afterGeneralPauseMs = 0;
    return setup;
}

// Plays the window: keeps every call in order and applies the received data to its own
// table and zone list as the window would.
class RecordingObserver : public TransferObserver {
public:
    QStringList statuses;
    QStringList events; // "status", "general", "names", "device N", "progress D/T" in order
    QList<std::pair<int, int>> progressCalls;
    DeviceTable table;
    ZoneLampList zones = ZoneLampList::Defaults();
    ReceivedGeneral general;

    RecordingObserver() { table.Initialise(); }

    void status(const QString& text) override {
        statuses.append(text);
        events.append(QStringLiteral("status"));
    }
    void generalReceived(const ReceivedGeneral& g) override {
        general = g;
        ApplyZoneIds(g.zoneIds, zones);
        events.append(QStringLiteral("general"));
    }
    void zoneNamesReceived(const std::array<QString, kZoneLampCount>& names) override {
        ApplyZoneNames(names, zones);
        events.append(QStringLiteral("names"));
    }
    void deviceReceived(const DeviceRecord& record) override {
        table[record.index] = record.slot;
        events.append(QStringLiteral("device %1").arg(record.index));
    }
    void progress(int done, int total) override { progressCalls.append({done, total}); }
};

// The controller's side of a successful handshake for a station.
inline QList<ScriptedPeer::Step> HandshakeSteps(int station = 1) {
    const char byte = char(StationByte(station));
    return {ScriptedPeer::expect(QByteArray(1, byte)),
            ScriptedPeer::send(QByteArray::number(station).rightJustified(2, '0') + "x\r")};
}

inline QByteArray Ack() {
    return QByteArray(1, ACK);
}

// Whether the device can be opened again, that is, the transfer released it.
inline bool PortIsFree(const ScriptedPeer& peer) {
    return !peer.toolHoldsSlave() && PosixSerialPort::Open(peer.slavePath()).ok();
}

// How a failed transfer let go of the port; empty when it did as it should: after a hang-up it
// ended promptly (the time-outs in such tests are seconds) and holds no descriptor, otherwise
// the device opens again.
inline QString ReleaseProblem(const ScriptedPeer& peer, bool hungUp, qint64 elapsedMs) {
    if (hungUp && elapsedMs >= 1500)
        return QStringLiteral("the hang-up took %1 ms to end the transfer").arg(elapsedMs);
    if (hungUp ? peer.toolHoldsSlave() : !PortIsFree(peer))
        return QStringLiteral("the port was left open");
    return {};
}

} // namespace qn520::test
