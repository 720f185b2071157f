#pragma once

// A send and a load after it, in-process and without pauses, against a controller that
// stores what it receives byte for byte and gives it back in a load as it stored it. Shared by
// the send property fuzz target and its table of cases (tests/link/test_send_roundtrip).
//
// The property: either the send is refused before any byte reaches the controller, or the load
// gives back exactly what the tool showed for the configuration, with only the differences the
// wire itself makes (a capcode or zone ID with leading zeros, an all-zero capcode empty, eight
// zone lamps). ShownDifferences states those rules on its own, so that it does not lean on the
// comparison it checks.

#include "link/BlockLayout.h"
#include "link/DeviceRecord.h"
#include "link/LoadFromDevice.h"
#include "link/LoadSnapshot.h"
#include "link/SendToDevice.h"
#include "model/ConfigCompare.h"
#include "model/HourClock.h"
#include "model/SlotText.h"

#include <QDateTime>
#include <QStringList>

#include <memory>

namespace qn520::roundtrip {

// A port that plays the controller: it answers the station byte with the station's reply and
// every later item with ACK, and keeps every byte the tool writes. For a load it gives stream.
class ControllerPort : public SerialPort {
public:
    ControllerPort(int station, QByteArray* written, QByteArray stream = {})
        : station_(station), written_(written), stream_(std::move(stream)) {}
    qsizetype write(QByteArrayView bytes) override {
        if (!open_)
            return -1;
        if (written_)
            written_->append(bytes);
        ++writes_;
        return bytes.size();
    }
    ReadResult read(qsizetype count) override {
        ReadResult r;
        r.failed = !open_;
        if (!stream_.isEmpty() || at_ > 0) {
            const qsizetype n = std::min(count, stream_.size() - at_);
            r.data = stream_.mid(at_, n);
            at_ += n;
        } else if (writes_ == 1) {
            r.data = Reply();
        } else {
            r.data = QByteArray(1, ACK);
        }
        return r;
    }
    bool purge() override { return true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }

    QByteArray Reply() const {
        return QByteArray::number(station_).rightJustified(2, '0') + '0' + CR;
    }

private:
    int station_;
    QByteArray* written_;
    QByteArray stream_;
    qsizetype at_ = 0;
    int writes_ = 0;
    bool open_ = true;
};

class Quiet : public TransferObserver {
public:
    void status(const QString& text) override { last = text; }
    QString last;
};

struct RoundTrip {
    bool refused = false; // the send refused the configuration
    QString message;      // its message
    int portOpened = 0;   // how often the send opened the port
    QByteArray written;   // every byte the send wrote
    bool sendCompleted = false;
    bool loadCompleted = false;
    Configuration loaded; // what the load after the send gave back
};

inline LinkSetup Setup(int station) {
    LinkSetup setup;
    setup.stationText = QString::number(station);
    setup.afterGeneralPauseMs = 0;
    setup.beforeLoadPauseMs = 0;
    return setup;
}

// What a controller that stores every byte sends for a load: the handshake reply, ACK to the
// command, the general data and names as received, each record as received, the end record.
inline QByteArray LoadStreamOf(int station, QByteArrayView written) {
    namespace S = SendBlockLayout;
    namespace L = LoadBlockLayout;
    ControllerPort reply(station, nullptr);
    QByteArray stream = reply.Reply() + ACK;
    // The tool's bytes: station byte, "QNR" CR, the 195-byte block, then the records.
    const qsizetype blockAt = 1 + kSendCommand.size();
    const QByteArrayView block = written.sliced(blockAt, kGeneralSendBlockSize);
    QByteArray general = BlankBlock(kGeneralBlockSize);
    PutBytes(general, L::kVersionMajor, "01");
    PutBytes(general, L::kVersionMinor, "02");
    PutBytes(general, {L::kFaultHours.offset, L::kLevel1Capcode.offset - L::kFaultHours.offset},
             block.sliced(S::kFaultHours.offset, S::kLevel1Capcode.offset - S::kFaultHours.offset));
    PutBytes(general, {L::kLevel1Capcode.offset, 2 * kCapcodeMaxChars},
             block.sliced(S::kLevel1Capcode.offset, 2 * kCapcodeMaxChars));
    PutBytes(general, Whole(L::kZoneIds), FieldBytes(block, Whole(S::kZoneIds)));
    PutBytes(general, L::kEnd, QByteArrayView(&CR, 1));
    stream += general;
    stream += FieldBytes(block, Whole(S::kZoneNames));
    stream += CR;
    // The records as they came, up to the end record.
    for (qsizetype at = blockAt + kGeneralSendBlockSize; at + kRecordSize <= written.size();
         at += kRecordSize)
        stream += written.sliced(at, kRecordSize);
    return stream;
}

// Sends configuration (its clock taken at now) to the controller port, then loads it back.
inline RoundTrip SendThenLoad(const Configuration& configuration, const QDateTime& now) {
    RoundTrip result;
    const int station = configuration.settings.station;
    const Result<GeneralSendValues> values =
        GeneralSendValuesAt(configuration.settings, configuration.zones, now);
    if (!values) {
        result.refused = true;
        result.message = values.message();
        return result;
    }
    LinkSetup send = Setup(station);
    send.openPort = [&]() -> Result<std::unique_ptr<SerialPort>> {
        ++result.portOpened;
        return std::unique_ptr<SerialPort>(
            std::make_unique<ControllerPort>(station, &result.written));
    };
    Quiet sendStatus;
    const TransferOutcome sent = SendToDevice(send, *values, configuration.devices, sendStatus);
    result.sendCompleted = sent.completed;
    if (!sent.completed) {
        result.refused = sent.messageKind == OutcomeMessage::Error;
        result.message = sent.message;
        return result;
    }

    LinkSetup load = Setup(station);
    const QByteArray stream = LoadStreamOf(station, result.written);
    load.openPort = [&]() -> Result<std::unique_ptr<SerialPort>> {
        return std::unique_ptr<SerialPort>(
            std::make_unique<ControllerPort>(station, nullptr, stream));
    };
    LoadSnapshot snapshot;
    result.loadCompleted = LoadFromDevice(load, snapshot).completed;
    result.loaded = snapshot.ControllerConfiguration();
    return result;
}

// A capcode as a load shows it after a send: its digits with leading zeros to seven, empty for
// an empty or all-zero one; nothing for a text that no send carries as it is.
inline std::optional<QString> CapcodeAfterSend(const QString& text) {
    if (text.isEmpty())
        return QString();
    if (text.size() > kCapcodeMaxChars)
        return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    const QString padded = text.rightJustified(kCapcodeMaxChars, u'0');
    return padded == QString(kCapcodeMaxChars, u'0') ? QString() : padded;
}

// A zone lamp ID as a load shows it after a send: three digits, 000 for an empty one.
inline std::optional<QString> ZoneIdAfterSend(const QString& text) {
    if (text.size() > kZoneIdDigits)
        return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return text.rightJustified(kZoneIdDigits, u'0');
}

// Every way in which what the load gave back differs from what the tool showed for shown, by
// the rules above; empty when it is the same.
inline QStringList ShownDifferences(const Configuration& shown, const Configuration& loaded) {
    QStringList out;
    auto expect = [&out](bool same, const QString& what) {
        if (!same)
            out << what;
    };
    const SiteSettings& a = shown.settings;
    const SiteSettings& b = loaded.settings;
    expect(a.faultHours == b.faultHours, "fault window");
    expect(a.momentarySeconds == b.momentarySeconds, "momentary time");
    expect(To24Hour(a.armHour, a.armItem) == To24Hour(b.armHour, b.armItem) &&
               a.armMinute == b.armMinute,
           "arm time");
    expect(To24Hour(a.disarmHour, a.disarmItem) == To24Hour(b.disarmHour, b.disarmItem) &&
               a.disarmMinute == b.disarmMinute,
           "disarm time");
    expect(CapcodeAfterSend(a.level1Capcode) == b.level1Capcode,
           "level 1 capcode \"" + a.level1Capcode + "\" came back as \"" + b.level1Capcode + "\"");
    expect(CapcodeAfterSend(a.level2Capcode) == b.level2Capcode,
           "level 2 capcode \"" + a.level2Capcode + "\" came back as \"" + b.level2Capcode + "\"");

    expect(loaded.zones.count() == kZoneLampCount, "not eight zone lamps");
    for (int i = 0; i < kZoneLampCount && i < loaded.zones.count(); ++i) {
        QString name = i < shown.zones.count() ? shown.zones.name(i) : QString();
        while (name.endsWith(u' ')) // the field's own padding
            name.chop(1);
        const QString id = i < shown.zones.count() ? shown.zones.value(i) : QString();
        expect(name == loaded.zones.name(i), QStringLiteral("zone lamp %1 name \"%2\" came back "
                                                            "as \"%3\"")
                                                 .arg(i + 1)
                                                 .arg(name, loaded.zones.name(i)));
        expect(ZoneIdAfterSend(id) == loaded.zones.value(i),
               QStringLiteral("zone lamp %1 ID \"%2\" came back as \"%3\"")
                   .arg(i + 1)
                   .arg(id, loaded.zones.value(i)));
    }

    for (int n = 0; n < DeviceTable::size(); ++n) {
        const DeviceSlot& s = shown.devices[n];
        const DeviceSlot& l = loaded.devices[n];
        const QString device = QStringLiteral("device %1: ").arg(n);
        expect(s.used() == l.used(), device + "used on one side only");
        if (!s.used() || !l.used())
            continue;
        expect(s.deviceId == l.deviceId, device + "device ID");
        expect(s.outputFlags == l.outputFlags, device + "outputs");
        expect(s.deviceFlags == l.deviceFlags, device + "type");
        expect(s.domeId == l.domeId, device + "dome light ID");
        // The zone lamps it lights, by name as each side shows them.
        expect(ZoneLampsText(s.zoneMask, shown.zones) == ZoneLampsText(l.zoneMask, loaded.zones),
               device + "zone lamps \"" + ZoneLampsText(s.zoneMask, shown.zones) +
                   "\" came back as \"" + ZoneLampsText(l.zoneMask, loaded.zones) + "\"");
        expect(s.zoneMask == l.zoneMask, device + "zone mask");
        expect(SlotText(s) == SlotText(l), device + "text");
        expect(SlotCapcode(s) == SlotCapcode(l), device + "capcode");
    }
    return out;
}

} // namespace qn520::roundtrip
