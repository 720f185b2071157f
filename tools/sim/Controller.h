#pragma once

#include "ControllerBlocks.h"
#include "SimConfiguration.h"
#include "SimLine.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qn520::sim {

// Faults the simulated controller shows on request, so that every failure path of the tool
// can be seen on a desk. Record numbers count from 1 within one transfer.
struct Misbehaviour {
    bool silent = false;                // answers nothing at all
    std::optional<int> answerAsStation; // answers its station byte with this number
    bool nakCommand = false;            // answers a command word with NAK instead of ACK
    int nakRecord = 0;                  // send: answers the Nth record with NAK (0: never)
    std::optional<int> stopAfter;       // load: stops sending after N records;
                                        // send: stops acknowledging after N records
    int pauseInRecord = 0;              // load: pauses inside the Nth record (0: never)
    int strayByte = 0;                  // load: sends one stray byte before the Nth record
                                        // (0: never), as noise on the line does
    int corruptRecord = 0;              // send: stores the Nth record with another dome
                                        // light ID, acknowledged as usual (0: never)
};

struct ControllerOptions {
    int station = 1;
    ControllerVersion version;
    Misbehaviour misbehaviour;
    // How long the controller waits for each item the tool owes it (an ACK, a block, a
    // record) before it gives the transfer up and listens for its station byte again.
    int replyTimeoutMs = 15000;
};

// The byte a refusing controller sends where the tool expects ACK.
inline constexpr char NAK = 0x15;
// The dome light ID a controller told to store a record wrongly keeps instead of the one
// received: always another one, from 1 to 255.
inline SlotNumber CorruptedDomeId(SlotNumber received) {
    return SlotNumber(received % 255 + 1);
}
// How long the controller pauses inside a record when asked to: well over the tool's 100 ms
// gap between two bytes of one read.
inline constexpr int kPauseInRecordMs = 250;
// The byte a controller told to send a stray byte puts before a record.
inline constexpr char kStrayByte = 0x7F;

// The controller's side of the protocol. Idle, it listens for its station byte and ignores
// everything else; a handshake is followed by "QNS" (load: the controller sends its
// configuration) or "QNR" (send: the tool replaces it). After each transfer, complete or not,
// it listens again.
class Controller {
public:
    using Log = std::function<void(const QString&)>;

    Controller(SimLine& line, ControllerOptions options, SimConfiguration configuration, Log log);

    // Serves the line until a stop is requested; with once, only until one transfer (a
    // command word answered, however the transfer ended) has been handled.
    void Serve(bool once);

    const SimConfiguration& configuration() const { return configuration_; }

    // Called at the end of every send that got as far as storing the general data: the
    // configuration then holds what the controller acknowledged.
    std::function<void(const SimConfiguration&)> configurationChanged;

private:
    enum class Command { None, Load, Send };

    // One transfer's story, logged as one line when it ends.
    struct Report {
        QString what;
        QStringList notes;
    };

    void AnswerHandshake();
    Command AwaitCommand();
    // With --nak-command: answers the command word with NAK and says so.
    bool RefusedCommand(QByteArrayView word, Report& report);
    void Load(Report& report);
    void Send(Report& report);
    void ReceiveRecords(Report& report);
    bool ExpectAck(const QString& after, Report& report);
    bool SendRecord(int number, const QByteArray& record);
    bool WriteItem(QByteArrayView bytes);
    bool WriteByte(char byte);
    QString DescribeMissing(const QByteArray& got, int wanted) const;

    SimLine& line_;
    ControllerOptions options_;
    SimConfiguration configuration_;
    Log log_;
    int strayBytes_ = 0;
    qint64 lastSilentLogMs_ = -1;
};

} // namespace qn520::sim
