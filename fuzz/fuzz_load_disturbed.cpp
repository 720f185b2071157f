// A load of a random controller configuration, its stream as the controller sends it (the
// simulator's encoders), with one or two disturbances anywhere from the handshake to the end
// of the table: a byte inserted, deleted or replaced, a whole record dropped, repeated or
// swapped with another. The load must fail, or take only what a controller could have sent.
//
// What the protocol cannot see, having no record count and no checksum, is allowed to come
// through: whole records dropped, repeated or out of order; a digit replaced by a digit; any
// byte changed inside a text or a capcode (a zone lamp name, a device's text or capcode, the
// escalation capcodes) or in a byte the load does not examine (the last byte of the general
// block, the byte after the names). Precisely, after a completed load:
//  - the general block it read matches the controller's byte for byte, except that a digit
//    may stand for another digit in the two-digit numbers and the zone lamp IDs, and the
//    capcodes and the last byte may hold anything; an unused lamp's padding is as sent;
//  - the names it read may hold anything;
//  - each record it read, the end of the table included, matches one of the controller's
//    records in the same way: a digit for a digit in the number fields, anything in the
//    capcode and the text, CR last;
//  - what it reported is exactly the decoding of what it read.
// And when every disturbance is one of those the protocol cannot see (or lies after the end
// of the table), the load completes. Without disturbance it gives the configuration exactly.
#include "ControllerBlocks.h"
#include "FuzzCheck.h"
#include "link/DeviceRecord.h"
#include "link/LoadFromDevice.h"
#include "model/HourClock.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <utility>
#include <vector>

using namespace qn520;

namespace {

// What a byte of the controller's stream may become unseen by the protocol.
enum class Place : std::uint8_t {
    Fixed, // as sent: ACK, CR, the station, an unused lamp's padding
    Digit, // a digit of a number: another digit is another value, as good
    Free,  // a byte of a text or a capcode, or one the load does not examine
};

enum class Kind { Reply, Ack, General, Names, Record };

// One piece of the stream as the controller writes it, with what each byte may become.
struct Item {
    Kind kind;
    QByteArray bytes;
    std::vector<Place> places;
    bool shifted = false; // a byte was inserted or deleted: the places no longer line up
};

void Mark(std::vector<Place>& places, Field field, Place place) {
    for (int i = field.offset; i < field.end(); ++i)
        places[std::size_t(i)] = place;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

Item MakeItem(Kind kind, QByteArray bytes) {
    Item item{kind, bytes, std::vector<Place>(std::size_t(bytes.size()), Place::Fixed)};
    auto& p = item.places;
    switch (kind) {
    case Kind::Reply:
        p[2] = Place::Free; // the status byte, not examined
        break;
    case Kind::Ack:
        break;
    case Kind::General: {
        namespace L = LoadBlockLayout;
        for (Field f : L::kNumbers)
            Mark(p, f, Place::Digit);
        Mark(p, L::kLevel1Capcode, Place::Free);
        Mark(p, L::kLevel2Capcode, Place::Free);
        for (int i = L::kZoneIds.offset; i < L::kZoneIds.end(); ++i)
            p[std::size_t(i)] = IsDigit(bytes[i]) ? Place::Digit : Place::Fixed;
        Mark(p, L::kEnd, Place::Free);
        break;
    }
    case Kind::Names:
        std::fill(p.begin(), p.end(), Place::Free);
        break;
    case Kind::Record: {
        namespace R = RecordLayout;
        Mark(p, R::kIndex, Place::Digit);
        for (Field f : R::kNumbers)
            Mark(p, f, Place::Digit);
        Mark(p, R::kCapcode, Place::Free);
        Mark(p, R::kText, Place::Free);
        break;
    }
    }
    return item;
}

// Whether what was read could be the controller's item with only changes the protocol cannot
// see.
bool Matches(QByteArrayView read, const Item& sent) {
    if (read.size() != sent.bytes.size())
        return false;
    for (qsizetype i = 0; i < read.size(); ++i) {
        const Place place = sent.places[std::size_t(i)];
        if (read[i] != sent.bytes[i] && place != Place::Free &&
            !(place == Place::Digit && IsDigit(read[i])))
            return false;
    }
    return true;
}

// What was read against what was sent, for the log of a finding.
bool Reported(bool matches, QByteArrayView read, const Item& sent) {
    if (!matches)
        std::fprintf(stderr, "sent %s\nread %s\n", sent.bytes.toHex(' ').constData(),
                     read.toByteArray().toHex(' ').constData());
    return matches;
}

int IndexOf(QByteArrayView record) {
    int index = 0;
    for (char c : FieldBytes(record, RecordLayout::kIndex))
        index = index * 10 + (c - '0');
    return index;
}

// A port that answers reads from the stream, takes every write and keeps each read.
class StreamPort : public SerialPort {
public:
    StreamPort(QByteArrayView bytes, QList<QByteArray>& reads) : bytes_(bytes), reads_(reads) {}
    qsizetype write(QByteArrayView bytes) override { return open_ ? bytes.size() : -1; }
    ReadResult read(qsizetype count) override {
        ReadResult r;
        r.data = bytes_.sliced(at_, std::min(count, bytes_.size() - at_)).toByteArray();
        at_ += r.data.size();
        reads_.append(r.data);
        return r;
    }
    bool purge() override { return true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }

private:
    QByteArrayView bytes_;
    qsizetype at_ = 0;
    QList<QByteArray>& reads_;
    bool open_ = true;
};

// Everything the load reports.
class Received : public TransferObserver {
public:
    std::optional<ReceivedGeneral> general;
    std::optional<std::array<QString, kZoneLampCount>> names;
    QList<DeviceRecord> records;
    void status(const QString&) override {}
    void generalReceived(const ReceivedGeneral& g) override { general = g; }
    void zoneNamesReceived(const std::array<QString, kZoneLampCount>& n) override { names = n; }
    void deviceReceived(const DeviceRecord& record) override { records.append(record); }
};

struct Load {
    TransferOutcome outcome;
    Received received;
    QList<QByteArray> reads;
};

Load RunLoad(const QByteArray& stream, int station) {
    Load load;
    LinkSetup setup;
    setup.stationText = QString::number(station);
    setup.openPort = [&]() -> Result<std::unique_ptr<SerialPort>> {
        return std::unique_ptr<SerialPort>(std::make_unique<StreamPort>(stream, load.reads));
    };
    load.outcome = LoadFromDevice(setup, load.received);
    return load;
}

QByteArray Joined(const std::vector<Item>& items) {
    QByteArray out;
    for (const Item& item : items)
        out += item.bytes;
    return out;
}

// ---- The controller ---------------------------------------------------------------------

struct Controller {
    int station = 1;
    sim::ControllerVersion version;
    SiteSettings settings;
    ZoneLampList zones;
    // How an unused lamp (past the list's end) goes out: "000" as the simulator sends it,
    // or the blanks or NULs of a controller that was never sent one.
    std::array<char, kZoneLampCount> padding{};
    std::vector<DeviceRecord> devices; // ascending slots
};

QString Capcode(FuzzedDataProvider& in) {
    const auto value = in.ConsumeIntegralInRange<unsigned>(0, 9999999);
    return value == 0 ? QString() : QString::fromLatin1(FixedDigits(value, kCapcodeMaxChars));
}

QString ZoneName(FuzzedDataProvider& in) {
    // Windows-1252 text a name field holds whole: no blank at either end, no "=".
    QString name;
    const int length = in.ConsumeIntegralInRange(0, kZoneNameSize);
    for (int i = 0; i < length; ++i) {
        const auto c = in.ConsumeIntegralInRange<int>(0x21, 0x7E + 64);
        name += QChar(c <= 0x7E ? c : c - 0x7F + 0xC0);
    }
    return name.replace(u'=', u'-');
}

Controller MakeController(FuzzedDataProvider& in) {
    Controller c;
    c.station = in.ConsumeIntegralInRange(SiteSettings::kStationMin, SiteSettings::kStationMax);
    c.version = {in.ConsumeIntegralInRange(0, 99), in.ConsumeIntegralInRange(0, 99)};
    SiteSettings& s = c.settings;
    s.faultHours = in.ConsumeIntegralInRange(SiteSettings::kFaultMin, SiteSettings::kFaultMax);
    s.momentarySeconds =
        in.ConsumeIntegralInRange(SiteSettings::kMomentaryMin, SiteSettings::kMomentaryMax);
    const Hour12 arm = To12Hour(in.ConsumeIntegralInRange(0, 23));
    s.armHour = arm.hour, s.armItem = arm.item;
    s.armMinute = in.ConsumeIntegralInRange(0, 59);
    const Hour12 disarm = To12Hour(in.ConsumeIntegralInRange(0, 23));
    s.disarmHour = disarm.hour, s.disarmItem = disarm.item;
    s.disarmMinute = in.ConsumeIntegralInRange(0, 59);
    s.level1Capcode = Capcode(in);
    s.level2Capcode = Capcode(in);

    const int lamps = in.ConsumeIntegralInRange(0, kZoneLampCount);
    for (int i = 0; i < lamps; ++i)
        c.zones.append(ZoneName(in) + u'=' +
                       QString::fromLatin1(FixedDigits(in.ConsumeIntegralInRange(0, 999), 3)));
    for (char& pad : c.padding)
        pad = "0 \0"[in.ConsumeIntegralInRange(0, 2)];

    std::set<int> indices;
    const int count = in.ConsumeIntegralInRange(0, 24);
    for (int i = 0; i < count; ++i)
        indices.insert(in.ConsumeIntegralInRange(0, kLastSlot));
    for (int index : indices) {
        DeviceRecord r{index, {}};
        DeviceSlot& d = r.slot;
        d.deviceId = in.ConsumeIntegralInRange(1, kMaxRecordDeviceId);
        // Whatever width the slot keeps its numbers in, a record carries three digits.
        d.outputFlags = static_cast<decltype(d.outputFlags)>(in.ConsumeIntegralInRange(0, 999));
        d.deviceFlags = static_cast<decltype(d.deviceFlags)>(in.ConsumeIntegralInRange(0, 999));
        d.domeId = static_cast<decltype(d.domeId)>(in.ConsumeIntegralInRange(0, 999));
        d.zoneMask = static_cast<decltype(d.zoneMask)>(in.ConsumeIntegralInRange(0, 999));
        // A controller's text and capcode fields may hold any bytes, those behind a NUL too.
        for (int k = 0; k < kCapcodeMaxChars; ++k)
            d.capcode[std::size_t(k)] = char(in.ConsumeIntegral<std::uint8_t>());
        for (int k = 0; k < kTextMaxChars; ++k)
            d.text[std::size_t(k)] = char(in.ConsumeIntegral<std::uint8_t>());
        c.devices.push_back(r);
    }
    return c;
}

std::vector<Item> Stream(const Controller& c) {
    QByteArray general = sim::EncodeControllerGeneralBlock(c.settings, c.zones, c.version);
    for (int i = c.zones.count(); i < kZoneLampCount; ++i)
        general.replace(LoadBlockLayout::kZoneIds.at(i).offset, kZoneIdDigits,
                        QByteArray(kZoneIdDigits, c.padding[std::size_t(i)]));
    std::vector<Item> items{MakeItem(Kind::Reply, sim::HandshakeReply(c.station)),
                            MakeItem(Kind::Ack, QByteArray(1, ACK)),
                            MakeItem(Kind::General, general),
                            MakeItem(Kind::Names, sim::EncodeZoneNamesBlock(c.zones))};
    for (const DeviceRecord& r : c.devices)
        items.push_back(MakeItem(Kind::Record, sim::EncodeControllerRecord(r.index, r.slot)));
    items.push_back(MakeItem(Kind::Record, EndOfTableRecord()));
    return items;
}

// The undisturbed load gives the controller's configuration exactly.
void CheckExact(const Controller& c, const Load& load) {
    FUZZ_CHECK(load.outcome.completed);
    const ReceivedGeneral& g = *load.received.general;
    FUZZ_CHECK(g.versionMajor == c.version.major && g.versionMinor == c.version.minor);
    SiteSettings applied = c.settings;
    ApplyReceivedGeneral(g, applied);
    FUZZ_CHECK(applied == c.settings);
    for (int i = 0; i < kZoneLampCount; ++i) {
        const bool used = i < c.zones.count();
        const char pad = c.padding[std::size_t(i)];
        const QString id = used  ? c.zones.value(i)
                           : pad ? QString(kZoneIdDigits, QLatin1Char(pad))
                                 : QString();
        FUZZ_CHECK(g.zoneIds[std::size_t(i)] == id);
        FUZZ_CHECK((*load.received.names)[std::size_t(i)] == (used ? c.zones.name(i) : QString()));
    }
    FUZZ_CHECK(load.received.records.size() == qsizetype(c.devices.size()));
    for (std::size_t i = 0; i < c.devices.size(); ++i) {
        const DeviceRecord& got = load.received.records[qsizetype(i)];
        FUZZ_CHECK(got.index == c.devices[i].index);
        FUZZ_CHECK(got.slot == c.devices[i].slot);
    }
}

// A completed load read only what the controller's stream could hold unseen, and reported
// exactly what it read.
void CheckCompleted(const std::vector<Item>& sent, const Load& load) {
    // From the end: the end of the table, the device records, the byte after the names, the
    // eight names, the general block.
    const QList<QByteArray>& reads = load.reads;
    qsizetype at = reads.size() - 1;
    FUZZ_CHECK(at >= 0 && reads[at].size() == kRecordSize);
    QList<QByteArray> records;
    while (at >= 0 && reads[at].size() == kRecordSize)
        records.prepend(reads[at--]);
    FUZZ_CHECK(at >= 1 + kZoneLampCount + 1);
    QByteArray names = reads[at--];
    for (int i = 0; i < kZoneLampCount; ++i)
        names.prepend(reads[at--]);
    const QByteArray general = reads[at];
    FUZZ_CHECK(general.size() == kGeneralBlockSize && names.size() == ZoneNamesLayout::kSize);

    const Item& sentGeneral = sent[2];
    const Item& sentNames = sent[3];
    FUZZ_CHECK(Reported(Matches(general, sentGeneral), general, sentGeneral));
    FUZZ_CHECK(Reported(Matches(names, sentNames), names, sentNames));
    for (const QByteArray& record : records) {
        bool matched = false;
        for (std::size_t i = 4; i < sent.size() && !matched; ++i)
            matched = Matches(record, sent[i]);
        FUZZ_CHECK(Reported(matched, record, sent.back()));
    }
    FUZZ_CHECK(IsEndOfTable(IndexOf(records.constLast())));

    const Received& got = load.received;
    FUZZ_CHECK(got.general && *got.general == DecodeGeneralBlock(general));
    FUZZ_CHECK(got.names.has_value());
    for (int i = 0; i < kZoneLampCount; ++i)
        FUZZ_CHECK((*got.names)[std::size_t(i)] ==
                   DecodeZoneName(FieldBytes(names, ZoneNamesLayout::kNames.at(i))));
    FUZZ_CHECK(got.records.size() == records.size() - 1);
    for (qsizetype i = 0; i + 1 < records.size(); ++i) {
        const DeviceRecord decoded = DecodeDeviceRecord(records[i]);
        FUZZ_CHECK(!IsEndOfTable(decoded.index));
        FUZZ_CHECK(got.records[i].index == decoded.index && got.records[i].slot == decoded.slot);
    }
}

// ---- The disturbances -------------------------------------------------------------------

// One disturbance of the items, or of the tail that follows the end of the table; false when
// it is one the protocol may see.
bool Disturb(FuzzedDataProvider& in, std::vector<Item>& items, QByteArray& tail) {
    enum { Insert, Delete, Replace, Drop, Repeat, Swap };
    const int what = in.ConsumeIntegralInRange(0, 5);
    constexpr std::size_t kFirstRecord = 4;
    if (what >= Drop) {
        if (items.size() <= kFirstRecord)
            return true; // no record left
        const auto pick = [&] {
            return std::ptrdiff_t(
                in.ConsumeIntegralInRange<std::size_t>(kFirstRecord, items.size() - 1));
        };
        const auto k = items.begin() + pick();
        if (what == Drop)
            items.erase(k);
        else if (what == Repeat)
            items.insert(k, Item(*k));
        else
            std::iter_swap(k, items.begin() + pick());
        return true;
    }
    std::size_t total = std::size_t(tail.size());
    for (const Item& item : items)
        total += std::size_t(item.bytes.size());
    std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, what == Insert ? total : total - 1);
    const char byte = char(in.ConsumeIntegral<std::uint8_t>());
    std::size_t k = 0;
    while (k < items.size() && at >= std::size_t(items[k].bytes.size()))
        at -= std::size_t(items[k++].bytes.size());
    const auto i = qsizetype(at);
    if (k == items.size()) { // after the end of the stream
        if (what == Insert)
            tail.insert(i, byte);
        else if (what == Delete)
            tail.remove(i, 1);
        else
            tail[i] = byte;
        return true;
    }
    Item& item = items[k];
    if (what != Replace) {
        if (what == Insert)
            item.bytes.insert(i, byte);
        else
            item.bytes.remove(i, 1);
        item.shifted = true;
        return false;
    }
    const char old = std::exchange(item.bytes[i], byte);
    if (item.shifted)
        return false;
    const Place place = item.places[std::size_t(at)];
    return old == byte || place == Place::Free || (place == Place::Digit && IsDigit(byte));
}

// Whether a load of these items reaches the end of the table: a record above 300 comes.
bool HoldsEndOfTable(const std::vector<Item>& items) {
    for (const Item& item : items)
        if (item.kind == Kind::Record && !item.shifted && IsEndOfTable(IndexOf(item.bytes)))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const Controller controller = MakeController(in);
    const std::vector<Item> sent = Stream(controller);
    CheckExact(controller, RunLoad(Joined(sent), controller.station));

    std::vector<Item> items = sent;
    QByteArray tail;
    bool unseen = true;
    const int disturbances = in.ConsumeIntegralInRange(1, 2);
    for (int i = 0; i < disturbances; ++i)
        unseen = Disturb(in, items, tail) && unseen;
    const Load load = RunLoad(Joined(items) + tail, controller.station);
    // Nothing the protocol sees went wrong: the load ends at the first end of the table.
    if (unseen && HoldsEndOfTable(items))
        FUZZ_CHECK(load.outcome.completed);
    if (load.outcome.completed)
        CheckCompleted(sent, load);
    return 0;
}
