// qn520-bench-config [repetitions]
// Times "Save to File" and "Load from File" (also with the check of what the file holds
// otherwise than the tool takes it) on a configuration whose 301 slots are all used, and prints the
// minimum and the median of each over the repetitions (default 25).

#include "BenchTiming.h"
#include "config/ConfigFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace qn520;
using qn520::bench::Time;

namespace {

// Groups the three parts that the save and load functions take as separate arguments, so that
// assigning a new object resets them all at once.
struct Configuration {
    SiteSettings settings;
    ZoneLampList zones = ZoneLampList::Defaults();
    DeviceTable table;
};

Configuration FullConfiguration() {
    Configuration c;
    c.settings.station = 7;
    c.settings.level1Capcode = QStringLiteral("1234567");
    c.settings.level2Capcode = QStringLiteral("7654321");
    c.table.Initialise();
    // Starts at slot 0, unlike a loop over device numbers from 1, so all slots of the table are
    // used.
    for (int i = 0; i < DeviceTable::size(); ++i) {
        DeviceSlot& s = c.table[i];
        s.deviceId = 0x010000 + i;
        s.outputFlags = std::uint16_t(1 + (i % 127));
        // The shift sets exactly one of the three lowest bits: slot 4 gives 4 % 3 = 1 and so the
        // value 2, to which the active flag is added.
        s.deviceFlags = std::uint16_t(1u << (i % 3)) | kFlagActive;
        s.domeId = std::uint16_t(i);
        s.zoneMask = std::uint16_t(i % 256);
        StoreField(s.capcode, QByteArray::number(1000000 + i));
        // The accented letter is a single byte above 127, not UTF-8. The space after the escape
        // matters: a hexadecimal digit there would be read as part of it.
        StoreField(s.text, "Room " + QByteArray::number(i) + " caf\xE9 north wing");
    }
    return c;
}

[[noreturn]] void Fail(const QString& message) {
    std::fprintf(stderr, "qn520-bench-config: %s\n", qPrintable(message));
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
    QTemporaryDir dir;
    if (!dir.isValid())
        Fail(QStringLiteral("no temporary folder"));
    const QString path = dir.filePath(QStringLiteral("QN520.ini"));
    const TimeNotation notation = TimeNotation::FromLocale(QLocale(QStringLiteral("en_US")));
    const Configuration saved = FullConfiguration();

    auto save = [&] {
        const Result<> r =
            SaveConfiguration(path, saved.settings, saved.zones, saved.table, notation);
        if (!r.ok())
            Fail(r.message());
    };
    const auto fresh = Time(
        repetitions, [&] { QFile::remove(path); }, save);
    const auto over = Time(
        repetitions, [] {}, save);

    Configuration loaded;
    const auto load = Time(
        repetitions, [&] { loaded = Configuration{}; },
        [&] {
            const Result<> r =
                LoadConfiguration(path, loaded.settings, loaded.zones, loaded.table, notation);
            if (!r.ok())
                Fail(r.message());
        });
    // The load as "Load from File" runs it: with the pass that tells what the file holds
    // otherwise than the tool takes it, which finds nothing in a file the tool wrote.
    std::vector<ReadIssue> issues;
    const auto loadChecked = Time(
        repetitions, [&] { loaded = Configuration{}; },
        [&] {
            const Result<> r = LoadConfiguration(path, loaded.settings, loaded.zones, loaded.table,
                                                 notation, &issues);
            if (!r.ok())
                Fail(r.message());
        });
    if (!issues.empty())
        Fail(QStringLiteral("the saved file reads with issues: ") + issues.front().Text());
    // The same work without the disk: what the file rules and the conversions cost.
    const QByteArray existing = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    QByteArray written;
    const auto saveMemory = Time(
        repetitions, [] {},
        [&] {
            IniFile file = IniFile::FromBytes(existing);
            WriteConfiguration(file, saved.settings, saved.zones, saved.table, notation);
            written = file.ToBytes();
        });
    if (written != existing)
        Fail(QStringLiteral("a save in memory differs from the saved file"));
    const auto loadMemory = Time(
        repetitions, [&] { loaded = Configuration{}; },
        [&] {
            ReadConfiguration(IniFile::FromBytes(existing), loaded.settings, loaded.zones,
                              loaded.table, notation);
        });

    // The figures count only if the load gives back what was saved.
    for (int i = 0; i < DeviceTable::size(); ++i)
        if (!(loaded.table[i] == saved.table[i]))
            Fail(QStringLiteral("slot %1 differs after the load").arg(i));

    std::printf("configuration file: 301 used slots, %lld bytes, %d repetitions\n",
                static_cast<long long>(QFileInfo(path).size()), repetitions);
    std::printf("%-28s min %8.3f ms   median %8.3f ms\n", "save (new file)", fresh.first,
                fresh.second);
    std::printf("%-28s min %8.3f ms   median %8.3f ms\n", "save (over the same file)", over.first,
                over.second);
    std::printf("%-28s min %8.3f ms   median %8.3f ms\n", "load", load.first, load.second);
    std::printf("%-28s min %8.3f ms   median %8.3f ms\n", "load, issues told", loadChecked.first,
                loadChecked.second);
    std::printf("%-28s min %8.3f ms   median %8.3f ms\n", "save in memory (no disk)",
                saveMemory.first, saveMemory.second);
    std::printf("%-28s min %8.3f ms   median %8.3f ms\n", "load in memory (no disk)",
                loadMemory.first, loadMemory.second);
    return 0;
}
