/*
 * Plays the controller's end of the line protocol against the tool. Serve waits for the station
 * byte, answers the handshake, reads a command word and then runs either Load or Send. Load
 * encodes configuration_ and writes it out; Send overwrites it with what the tool transmits and
 * hands the result to configurationChanged. While a transfer runs, its Report gathers notes, which
 * Serve logs as one line afterwards. The waits inside a transfer are bounded by replyTimeoutMs, so
 * a tool that goes quiet leads back to listening. The requested misbehaviours are woven into the
 * same path and named in the notes.
 */
#include "Controller.h"

#include "link/DeviceRecord.h"
#include "link/Protocol.h"

#include <chrono>

namespace qn520::sim {
namespace {

// After giving a send up, the rest of what the tool still writes is discarded until the line
// has been quiet this long, so that no byte of it is taken for a station byte.
constexpr int kDrainQuietMs = 200;

// The cast keeps a byte above 0x7F from being sign-extended where char is signed: byte 0x95 gives
// "0x95". Small values are padded to two digits, so 6 gives "0x06".
QString Hex(char byte) {
    return QStringLiteral("0x%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0'));
}

// Bytes for a log line: printable ASCII as it is, everything else as <0x..>.
QString Printable(QByteArrayView bytes) {
    QString out;
    // Bytes above 0x7F end up in the hex form whether char is signed or not: as negative values
    // they fail the first test, as positive ones the second. "QN" followed by a carriage return
    // becomes "QN<0x0d>".
    for (char c : bytes)
        out += c >= 0x20 && c < 0x7F ? QString(QLatin1Char(c)) : u'<' + Hex(c) + u'>';
    return out;
}

} // namespace

// The line is held by reference and must outlive the controller. Options and configuration are the
// controller's own, so a send changes its own configuration and the caller learns of it through
// configurationChanged or configuration().
Controller::Controller(SimLine& line, ControllerOptions options, SimConfiguration configuration,
                       Log log)
    : line_(line), options_(std::move(options)), configuration_(std::move(configuration)),
      log_(std::move(log)) {}

// One pass of the loop is one attempt by the tool. Passes that end before a command word is
// recognised go back to listening and do not count as the one transfer that once asks for.
void Controller::Serve(bool once) {
    const char stationByte = char(StationByte(options_.station));
    while (!StopRequested()) {
        const auto byte = line_.readByte(-1);
        if (!byte)
            continue; // a stop was requested
        if (*byte != stationByte) {
            ++strayBytes_; // noise or the tail of something: wait for our station byte
            continue;
        }
        // The station byte is consumed but nothing follows, so no transfer can start. With once
        // set as well, the loop therefore runs until a stop is requested.
        if (options_.misbehaviour.silent) {
            // At most one line every few seconds, however often the tool tries.
            const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count();
            // The value -1 marks that nothing was logged yet, so the first attempt is reported at
            // once. After a message at 1000 ms, an attempt at 6000 ms is still quiet and one at
            // 6001 ms is logged. The steady clock keeps this independent of changes to the system
            // time.
            if (lastSilentLogMs_ < 0 || now - lastSilentLogMs_ > 5000) {
                log_(QStringLiteral("handshake: station byte %1 not answered (--silent)")
                         .arg(Hex(stationByte)));
                lastSilentLogMs_ = now;
            }
            continue;
        }
        AnswerHandshake();
        const Command command = AwaitCommand();
        if (command == Command::None)
            continue;

        Report report;
        // The count also covers earlier passes that ended without a command word, because it is
        // reset just below, once a transfer has taken it into its report.
        if (strayBytes_ > 0)
            report.notes
                << QStringLiteral("%1 stray bytes ignored before the handshake").arg(strayBytes_);
        strayBytes_ = 0;
        if (command == Command::Load)
            Load(report);
        else
            Send(report);
        // A stop cuts waits short, so the notes before this one may speak of missing bytes or a
        // missing ACK. This note gives the real cause.
        if (StopRequested())
            report.notes << QStringLiteral("stopped by a signal");
        log_(report.what + QStringLiteral(": ") + report.notes.join(QStringLiteral("; ")));
        // A refused or broken-off transfer counts too, since a command word was answered.
        if (once)
            return;
    }
}

// The other station number goes into the reply alone; the byte listened for still belongs to
// options_.station. With station 3 and answerAsStation 7, the controller reacts to station 3's
// byte and answers "070" and CR.
void Controller::AnswerHandshake() {
    const auto& as = options_.misbehaviour.answerAsStation;
    if (as)
        log_(QStringLiteral("handshake: answered as station %1 instead of %2 "
                            "(--answer-as-station %1)")
                 .arg(*as)
                 .arg(options_.station));
    WriteItem(HandshakeReply(as.value_or(options_.station)));
}

// Reads what follows the handshake reply. A repeated station byte is answered again and starts a
// new full time-out, so a tool that keeps retrying is not dropped. A time-out, a stop or an
// unknown word gives None, and Serve goes back to waiting for the station byte.
Controller::Command Controller::AwaitCommand() {
    const char stationByte = char(StationByte(options_.station));
    for (;;) {
        const auto byte = line_.readByte(options_.replyTimeoutMs);
        if (!byte) {
            // A stop also ends the read without a byte, and must not be logged as the tool's
            // silence.
            if (!StopRequested())
                log_(QStringLiteral("handshake answered, but no command word followed within "
                                    "%1 ms")
                         .arg(options_.replyTimeoutMs));
            return Command::None;
        }
        if (*byte == stationByte) { // the tool tries once more
            AnswerHandshake();
            continue;
        }
        // The first byte decides whether more is read. A byte that cannot begin a command is
        // reported at once instead of waiting for others to join it. The one read serves both
        // commands, which relies on them sharing their first byte and their length. If the rest
        // comes short, the word matches neither and is logged as it stands.
        QByteArray word(1, *byte);
        if (*byte == kLoadCommand[0])
            word += line_.read(int(kLoadCommand.size()) - 1, options_.replyTimeoutMs);
        if (word == kLoadCommand)
            return Command::Load;
        if (word == kSendCommand)
            return Command::Send;
        // An unknown word gets no NAK. The tool has to begin again with the station byte.
        log_(QStringLiteral("handshake answered, then \"%1\" instead of a command word; "
                            "listening again")
                 .arg(Printable(word)));
        return Command::None;
    }
}

// Output goes through here, so a write has the same time limit as a read. A false result means
// that the line did not take the bytes, and Load then gives up.
bool Controller::WriteItem(QByteArrayView bytes) {
    return line_.write(bytes, options_.replyTimeoutMs);
}

bool Controller::WriteByte(char byte) {
    return WriteItem(QByteArrayView(&byte, 1));
}

// Words a shortfall for the log, for example "40 of 195 bytes within 15000 ms". An empty read is
// told apart, because it points to a silent tool rather than a cut transfer.
QString Controller::DescribeMissing(const QByteArray& got, int wanted) const {
    if (got.isEmpty())
        return QStringLiteral("nothing within %1 ms").arg(options_.replyTimeoutMs);
    return QStringLiteral("%1 of %2 bytes within %3 ms")
        .arg(got.size())
        .arg(wanted)
        .arg(options_.replyTimeoutMs);
}

// Takes exactly one byte and accepts nothing but ACK. Another byte is named in the note, such as
// "got 0x15", and a time-out is described by DescribeMissing. Nothing is sent again: on false the
// caller ends the transfer.
bool Controller::ExpectAck(const QString& after, Report& report) {
    const QByteArray got = line_.read(1, options_.replyTimeoutMs);
    if (got.size() == 1 && got[0] == ACK)
        return true;
    report.notes << QStringLiteral("no ACK after %1 (%2)")
                        .arg(after, got.isEmpty() ? DescribeMissing(got, 1)
                                                  : QStringLiteral("got ") + Hex(got[0]));
    return false;
}

// The number counts from 1, so the default 0 of strayByte and pauseInRecord matches no record.
// Both faults may fall on the same record; the stray byte then goes out first.
bool Controller::SendRecord(int number, const QByteArray& record) {
    if (number == options_.misbehaviour.strayByte && !WriteByte(kStrayByte))
        return false;
    if (number != options_.misbehaviour.pauseInRecord)
        return WriteItem(record);
    // The two parts together are the unchanged record, so the gap is the sole fault the tool sees.
    // With an odd size the second part is one byte longer.
    const qsizetype half = record.size() / 2;
    if (!WriteItem(record.first(half)))
        return false;
    line_.Pause(kPauseInRecordMs);
    return WriteItem(record.sliced(half));
}

// When this returns true the command word has been answered with NAK, and the caller must return
// without sending or storing anything.
bool Controller::RefusedCommand(QByteArrayView word, Report& report) {
    if (!options_.misbehaviour.nakCommand)
        return false;
    WriteByte(NAK);
    report.notes << QStringLiteral("refused \"%1\" with NAK (--nak-command)")
                        .arg(Printable(word.first(word.size() - 1)));
    return true;
}

// Sends the stored configuration in the order the tool reads it: ACK, general block, zone names,
// one record per used slot, end of table. The configuration itself is not changed. Each return
// leaves a note saying how far the load came.
void Controller::Load(Report& report) {
    const Misbehaviour& mis = options_.misbehaviour;
    report.what = QStringLiteral("load");
    if (RefusedCommand(kLoadCommand, report))
        return;
    const SimConfiguration& c = configuration_;
    // The chain stops at the first write that fails, so a later block does not go out after a gap.
    // The two blocks follow each other without an ACK between them; the one awaited below covers
    // both.
    if (!WriteByte(ACK) ||
        !WriteItem(EncodeControllerGeneralBlock(c.settings, c.zones, options_.version)) ||
        !WriteItem(EncodeZoneNamesBlock(c.zones))) {
        report.notes << QStringLiteral("the line took no data");
        return;
    }
    report.notes << QStringLiteral("general data (version %1.%2) and zone names sent")
                        .arg(options_.version.major)
                        .arg(options_.version.minor);
    if (!ExpectAck(QStringLiteral("the zone names"), report))
        return;

    const int total = c.devices.UsedCount();
    int sent = 0;
    // Unused slots are skipped, so record number and slot differ: with slots 0 and 4 in use, slot
    // 4 travels as record 2. The record carries its slot index, and the misbehaviours count
    // records.
    for (int index = 0; index < DeviceTable::size(); ++index) {
        if (!c.devices[index].used())
            continue;
        // Tested before a record goes out, so 0 means silence before the first one. If the value
        // equals the number of used slots, no further record reaches this test and the load
        // completes normally.
        if (mis.stopAfter && sent == *mis.stopAfter) {
            report.notes << QStringLiteral("fell silent after %1 of %2 device records "
                                           "(--stop-after %1)")
                                .arg(sent)
                                .arg(total);
            return;
        }
        // From here on the count includes the record about to be sent, which is why the failure
        // note below subtracts one: if record 3 gets no ACK, 2 were acknowledged.
        ++sent;
        if (sent == mis.strayByte)
            report.notes << QStringLiteral("sent a stray byte %1 before device record %2 "
                                           "(--stray-byte %2)")
                                .arg(Hex(kStrayByte))
                                .arg(sent);
        if (sent == mis.pauseInRecord)
            report.notes << QStringLiteral("paused %1 ms inside device record %2 "
                                           "(--pause-in-record %2)")
                                .arg(kPauseInRecordMs)
                                .arg(sent);
        if (!SendRecord(sent, EncodeControllerRecord(index, c.devices[index])) ||
            !ExpectAck(QStringLiteral("device record %1 (slot %2)").arg(sent).arg(index), report)) {
            report.notes
                << QStringLiteral("%1 of %2 device records acknowledged").arg(sent - 1).arg(total);
            return;
        }
    }
    // The load ends with this record; no ACK is awaited for it.
    WriteItem(EndOfTableRecord());
    report.notes
        << QStringLiteral("%1 device records sent and acknowledged; end of table sent").arg(sent);
}

// Receives a new configuration. Until the general block has arrived whole and passed its check,
// the stored configuration is untouched; after that the old device table is gone, even if the
// records break off later.
void Controller::Send(Report& report) {
    report.what = QStringLiteral("send");
    if (RefusedCommand(kSendCommand, report))
        return;
    WriteByte(ACK);
    const QByteArray block = line_.read(kGeneralSendBlockSize, options_.replyTimeoutMs);
    if (block.size() < kGeneralSendBlockSize) {
        report.notes << QStringLiteral("general data cut short (%1); nothing changed")
                            .arg(DescribeMissing(block, kGeneralSendBlockSize));
        // A short block gets no NAK. The line is emptied first so that late bytes of the block do
        // not reach Serve, where one of them could equal the station byte.
        line_.Drain(kDrainQuietMs, options_.replyTimeoutMs);
        return;
    }
    if (const QString fault = CheckGeneralSendBlock(block); !fault.isEmpty()) {
        WriteByte(NAK);
        report.notes << QStringLiteral("refused with NAK: %1; nothing changed").arg(fault);
        line_.Drain(kDrainQuietMs, options_.replyTimeoutMs);
        return;
    }
    const GeneralSendValues values = DecodeGeneralSendBlock(block);
    // From here on the controller holds what it acknowledged: the new general data and zone
    // lamps, and a device table that holds only the records received in this send.
    ApplyGeneralSendValues(values, configuration_.settings, configuration_.zones);
    configuration_.devices = DeviceTable();
    configuration_.devices.Initialise();
    // The ACK follows the storing, so the tool hears of success when the data is already in place.
    WriteByte(ACK);
    // The clock values are reported here and not stored. The year arrives as 2000 plus two digits,
    // so 2025 is reduced to 25 and printed after the fixed "20".
    report.notes << QStringLiteral("general data stored (clock set to 20%1-%2-%3 %4:%5:%6)")
                        .arg(FixedDigits(values.year % 100, 2), FixedDigits(values.month, 2),
                             FixedDigits(values.day, 2), FixedDigits(values.currentHour24, 2),
                             FixedDigits(values.currentMinute, 2),
                             FixedDigits(values.currentSecond, 2));

    ReceiveRecords(report);
    // Runs even when the records broke off, because the general data and the table have changed by
    // then. The refusals above return before this point.
    if (configurationChanged)
        configurationChanged(configuration_);
}

// Fills the table that Send has just emptied, one record and one ACK at a time, until the
// end-of-table record arrives or the transfer is given up. Records stored before a break stay in
// the table.
void Controller::ReceiveRecords(Report& report) {
    const Misbehaviour& mis = options_.misbehaviour;
    int received = 0;
    // The count is captured by reference, so the note tells the number stored at the moment of
    // giving up. The callers return right after it.
    auto giveUp = [&](const QString& why) {
        report.notes << why
                     << QStringLiteral("the controller keeps the general data and %1 device "
                                       "records")
                            .arg(received);
        line_.Drain(kDrainQuietMs, options_.replyTimeoutMs);
    };
    for (;;) {
        const QByteArray bytes = line_.read(kRecordSize, options_.replyTimeoutMs);
        if (bytes.size() < kRecordSize)
            return giveUp(QStringLiteral("device record %1 cut short (%2)")
                              .arg(received + 1)
                              .arg(DescribeMissing(bytes, kRecordSize)));
        const DeviceRecord record = DecodeDeviceRecord(bytes);
        // Tested before the misbehaviours and before the index is used as a slot. The closing
        // record is therefore not counted, stored, refused or acknowledged.
        if (IsEndOfTable(record.index)) {
            report.notes << QStringLiteral("%1 device records stored; end of table received; "
                                           "configuration replaced")
                                .arg(received);
            return;
        }
        const int number = received + 1;
        // The refused record is not stored: with nakRecord 2, record 1 stays and the note speaks
        // of 1 device record.
        if (number == mis.nakRecord) {
            WriteByte(NAK);
            return giveUp(QStringLiteral("refused device record %1 (slot %2) with NAK "
                                         "(--nak-record %1)")
                              .arg(number)
                              .arg(record.index));
        }
        // The record just read is dropped without an answer, so the tool runs into its own
        // time-out. If exactly that many records are sent, the end of table comes first and the
        // send completes.
        if (mis.stopAfter && received == *mis.stopAfter)
            return giveUp(QStringLiteral("stopped acknowledging after %1 device records "
                                         "(--stop-after %1)")
                              .arg(received));
        if (bytes[RecordLayout::kCr.offset] != CR) {
            WriteByte(NAK);
            return giveUp(QStringLiteral("refused device record %1 with NAK: it ends in %2, "
                                         "not CR")
                              .arg(number)
                              .arg(Hex(bytes[RecordLayout::kCr.offset])));
        }
        // A slot sent twice keeps the later record, while both count as received.
        DeviceSlot& stored = configuration_.devices[record.index];
        stored = record.slot;
        if (number == mis.corruptRecord) {
            // An ID of 7 is stored as 8, and 255 as 1. The ACK still follows, so the difference
            // shows when the tool loads the configuration back.
            stored.domeId = CorruptedDomeId(record.slot.domeId);
            report.notes << QStringLiteral("stored device record %1 (slot %2) with dome light "
                                           "ID %3 instead of %4 (--corrupt-record %1)")
                                .arg(number)
                                .arg(record.index)
                                .arg(stored.domeId)
                                .arg(record.slot.domeId);
        }
        received = number;
        WriteByte(ACK);
    }
}

} // namespace qn520::sim
