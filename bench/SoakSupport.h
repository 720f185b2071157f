#pragma once

// What the soak programs of the window and of qn520-cli share: the faults drawn, the random
// sites, the simulator started with a fault, what "the same configuration" means after a
// transfer, and the process's own figures.

#include "config/ConfigFile.h"
#include "model/ConfigCompare.h"
#include "model/Configuration.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace qn520::soak {

enum class Fault {
    None,
    Silent,
    WrongStation,
    NakCommand,
    NakRecord,
    StopAfter,
    PauseInRecord,
    HangUp,
    Cancel
};

inline const char* FaultName(Fault f) {
    switch (f) {
    case Fault::None:
        return "none";
    case Fault::Silent:
        return "silent";
    case Fault::WrongStation:
        return "wrong station";
    case Fault::NakCommand:
        return "NAK to the command";
    case Fault::NakRecord:
        return "NAK to a record";
    case Fault::StopAfter:
        return "controller stops";
    case Fault::PauseInRecord:
        return "pause inside a record";
    case Fault::HangUp:
        return "line hangs up";
    case Fault::Cancel:
        return "cancel";
    }
    return "";
}

inline long ProcStatus(const char* key) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLong();
    return -1;
}

inline long OpenDescriptors() {
    return long(QDir("/proc/self/fd")
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                    .size());
}

// A random site: up to 300 used slots with every field drawn, named zone lamps, site values.
// Half the runs go clean, so that completed ones are checked as often; the other half take
// one of the faults at random.
inline Fault DrawFault(QRandomGenerator& random) {
    const int r = random.bounded(16);
    static const Fault faults[] = {Fault::Silent,    Fault::WrongStation, Fault::NakCommand,
                                   Fault::NakRecord, Fault::StopAfter,    Fault::PauseInRecord,
                                   Fault::HangUp,    Fault::Cancel};
    return r < 8 ? Fault::None : faults[r - 8];
}

inline Configuration RandomSite(QRandomGenerator& random) {
    Configuration c = Configuration::Blank();
    SiteSettings& s = c.settings;
    s.faultHours = random.bounded(SiteSettings::kFaultMin, SiteSettings::kFaultMax + 1);
    s.momentarySeconds =
        random.bounded(SiteSettings::kMomentaryMin, SiteSettings::kMomentaryMax + 1);
    s.armHour = random.bounded(1, 13), s.armMinute = random.bounded(60);
    s.armItem = random.bounded(2);
    s.disarmHour = random.bounded(1, 13), s.disarmMinute = random.bounded(60);
    s.disarmItem = random.bounded(2);
    s.level1Capcode = random.bounded(2) ? QString::number(random.bounded(1, 9999999)) : QString();
    s.level2Capcode = random.bounded(2) ? QString::number(random.bounded(1, 9999999)) : QString();
    QStringList zones;
    for (int i = 0; i < kZoneLampCount; ++i)
        zones << QStringLiteral("Wing %1-%2=%3") // names are keys of the file: no two alike
                     .arg(i)
                     .arg(random.bounded(100))
                     .arg(random.bounded(1000));
    c.zones = ZoneLampList(zones);
    const int used = random.bounded(0, 301);
    for (int n = 0; n < used; ++n) {
        DeviceSlot& slot = c.devices[random.bounded(0, kSlotCount)];
        slot.deviceId = random.bounded(1, 1 << 24);
        slot.outputFlags = std::uint16_t(random.bounded(128));
        slot.deviceFlags =
            std::uint16_t((kTypeMomentary << random.bounded(3)) | (random.bounded(16) << 3));
        slot.domeId = std::uint16_t(random.bounded(1, 256));
        slot.zoneMask = std::uint16_t(random.bounded(256));
        StoreField(slot.text, "Room " + QByteArray::number(random.bounded(1000)));
        StoreField(slot.capcode, QByteArray::number(random.bounded(10000000)));
    }
    return c;
}

// The used slots of a table, in the order a send carries them.
inline QList<int> UsedSlots(const DeviceTable& table) {
    QList<int> used;
    for (int n = 0; n < DeviceTable::size(); ++n)
        if (table[n].used())
            used << n;
    return used;
}

// Two slots hold the same device: every field, the text and capcode up to their NUL (the
// bytes behind it do not survive a file).
inline bool SameSlot(const DeviceSlot& a, const DeviceSlot& b) {
    return a.deviceId == b.deviceId && a.outputFlags == b.outputFlags &&
           a.deviceFlags == b.deviceFlags && a.domeId == b.domeId && a.zoneMask == b.zoneMask &&
           FieldValue(a.text) == FieldValue(b.text) &&
           FieldValue(a.capcode) == FieldValue(b.capcode);
}

// The same for a controller: no difference, and the used slots equal field by field. The
// differences found go to stderr.
inline bool SameConfiguration(const Configuration& a, const Configuration& b) {
    const QList<Difference> found = CompareConfigurations(a, b);
    for (const Difference& d : found)
        std::fprintf(stderr, "  %s: %s / %s\n", qPrintable(d.item), qPrintable(d.first),
                     qPrintable(d.second));
    if (!found.isEmpty())
        return false;
    for (int n = 0; n < DeviceTable::size(); ++n)
        if (a.devices[n].used() && !SameSlot(a.devices[n], b.devices[n]))
            return false;
    return true;
}

// The simulator's options for a fault at the nth record (from 1); none for the faults the
// soak makes itself (a hang-up, a cancel).
inline QStringList SimulatorOptions(Fault fault, int n) {
    switch (fault) {
    case Fault::Silent:
        return {"--silent"};
    case Fault::WrongStation:
        return {"--answer-as-station", "2"};
    case Fault::NakCommand:
        return {"--nak-command"};
    case Fault::NakRecord:
        return {"--nak-record", QString::number(n)};
    case Fault::StopAfter:
        return {"--stop-after", QString::number(n - 1)};
    case Fault::PauseInRecord:
        return {"--pause-in-record", QString::number(n)};
    default:
        return {};
    }
}

// A simulator serving the site from a file, writing what a send brings into another, with a
// fault; stopped when destroyed. It gives a transfer up after replyTimeoutMs without the
// tool's next item: longer than the tool's pause after the general block of a send.
class Simulator {
public:
    // Starts it; path() is empty when it did not start.
    Simulator(const QString& binary, const QString& site, const QString& saved,
              const QStringList& options, int replyTimeoutMs) {
        process_.start(binary, QStringList{"--reply-timeout", QString::number(replyTimeoutMs),
                                           "--config", site, "--save", saved} +
                                   options);
        if (!process_.waitForReadyRead(5000))
            return;
        const QByteArray line = process_.readLine().trimmed();
        const QByteArray prefix = "qn520-sim: listening on ";
        if (line.startsWith(prefix))
            path_ = QString::fromLocal8Bit(line.mid(prefix.size()));
    }
    ~Simulator() { Stop(); }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    const QString& path() const { return path_; }
    // The line hangs up at once.
    void Kill() { process_.kill(); }
    void Stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(2000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }

    // What it logged on standard error, for a run that failed; read after Stop().
    QString Log() { return QString::fromLocal8Bit(process_.readAllStandardError()).trimmed(); }

private:
    QProcess process_;
    QString path_;
};

} // namespace qn520::soak
