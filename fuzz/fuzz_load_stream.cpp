// Any stream of bytes from a controller during a load: the load ends with a status text that
// says how, never faults, stores only into the 301 slots, and what it applied is exactly what
// it reported. The first input byte picks the station and how the bytes arrive (all at once,
// or cut into short reads as a slow line gives them); the rest is what the controller sends.
#include "FuzzCheck.h"
#include "link/LoadFromDevice.h"
#include "link/LoadSnapshot.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace qn520;

namespace {

// A port that answers reads from the fuzz input and takes every write.
class ScriptPort : public SerialPort {
public:
    ScriptPort(QByteArrayView bytes, int chunk, bool& closed)
        : bytes_(bytes), chunk_(chunk), closed_(closed) {}
    qsizetype write(QByteArrayView bytes) override { return isOpen() ? bytes.size() : -1; }
    ReadResult read(qsizetype count) override {
        ReadResult r;
        // A chunked line delivers at most chunk bytes per read, so records arrive cut short.
        const qsizetype n = std::min({count, bytes_.size() - at_, chunk_ > 0 ? chunk_ : count});
        r.data = bytes_.sliced(at_, n).toByteArray();
        at_ += n;
        r.failed = !open_;
        return r;
    }
    bool purge() override { return true; }
    void close() override {
        open_ = false;
        closed_ = true;
    }
    bool isOpen() const override { return open_; }

private:
    QByteArrayView bytes_;
    qsizetype at_ = 0;
    qsizetype chunk_;
    bool& closed_; // outlives the port: the load owns it and destroys it on return
    bool open_ = true;
};

class Statuses : public TransferObserver {
public:
    QStringList texts;
    void status(const QString& text) override { texts.append(text); }
};

bool IsFinalStatus(const QString& text) {
    static const QStringList fixed = {"Error getting ack to QNS command",
                                      "Error getting general data"};
    return fixed.contains(text) || text.startsWith("Error connecting to Station ") ||
           (text.startsWith("Version ") && (text.endsWith(" Done Receiving Data") ||
                                            text.endsWith(" Error Receiving Device Data")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const int station = data[0] % 15 + 1;
    const int chunk = (data[0] / 16) % 4 == 0 ? 0 : 1 + (data[0] / 16) % 60;
    const QByteArrayView stream(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    LinkSetup setup;
    setup.stationText = QString::number(station);
    bool closed = false;
    setup.openPort = [&]() -> Result<std::unique_ptr<SerialPort>> {
        return std::unique_ptr<SerialPort>(std::make_unique<ScriptPort>(stream, chunk, closed));
    };
    Statuses shown;
    LoadSnapshot snapshot(&shown);
    const TransferOutcome outcome = LoadFromDevice(setup, snapshot);

    FUZZ_CHECK(!shown.texts.isEmpty());
    FUZZ_CHECK(IsFinalStatus(shown.texts.last()));
    FUZZ_CHECK(closed);
    FUZZ_CHECK(outcome.messageKind == OutcomeMessage::None);
    FUZZ_CHECK(outcome.completed == shown.texts.last().endsWith(" Done Receiving Data"));
    FUZZ_CHECK(outcome.appliedData == snapshot.hasGeneral());

    // Applied to a configuration, the load keeps the table's size and the page's ranges.
    const Configuration config = snapshot.ControllerConfiguration();
    FUZZ_CHECK(config.devices.UsedCount() <= snapshot.recordCount());
    FUZZ_CHECK(config.zones.count() == kZoneLampCount);
    FUZZ_CHECK(config.settings.faultHours >= SiteSettings::kFaultMin &&
               config.settings.faultHours <= SiteSettings::kFaultMax);
    return 0;
}
