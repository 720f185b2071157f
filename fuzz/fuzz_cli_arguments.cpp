// Any command line of qn520-cli: parsing never faults and gives a command to run, a help or
// version text, or a usage error of one line; what it gives to run keeps every rule of the
// command table (a known command, its arguments, the ports it takes, a station in range).
// The input is the arguments after the program's name, separated by NUL bytes (UTF-8).
#include "FuzzCheck.h"
#include "cli/CliArguments.h"
#include "model/SiteSettings.h"

#include <cstddef>
#include <cstdint>

using namespace qn520;
using namespace qn520::cli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QStringList arguments{QStringLiteral("qn520-cli")};
    for (const QByteArray& part :
         QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0'))
        arguments << QString::fromUtf8(part);
    const ParsedLine line = ParseArguments(arguments);
    switch (line.kind) {
    case ParsedLine::Kind::Help:
    case ParsedLine::Kind::Version:
        FUZZ_CHECK(!line.text.isEmpty());
        break;
    case ParsedLine::Kind::UsageError:
        FUZZ_CHECK(!line.text.isEmpty());
        FUZZ_CHECK(!line.text.contains(u'\n'));
        break;
    case ParsedLine::Kind::Run: {
        const Invocation& run = line.invocation;
        const Command* command = FindCommand(run.command);
        FUZZ_CHECK(command != nullptr);
        FUZZ_CHECK(run.files.size() >= command->requiredArguments);
        FUZZ_CHECK(run.files.size() <= command->arguments.size());
        if (command->ports == PortUse::None)
            FUZZ_CHECK(run.ports.isEmpty());
        if (command->ports == PortUse::One)
            FUZZ_CHECK(run.ports.size() == 1);
        if (command->ports == PortUse::Several)
            FUZZ_CHECK(!run.ports.isEmpty());
        if (command->needsOutput)
            FUZZ_CHECK(!run.output.isEmpty());
        if (run.station)
            FUZZ_CHECK(*run.station >= SiteSettings::kStationMin &&
                       *run.station <= SiteSettings::kStationMax);
        FUZZ_CHECK(run.replyTimeoutMs > 0);
        // A scan asks each station for a moment of its own, never for no time at all.
        FUZZ_CHECK(run.stationWaitMs >= 20);
        if (run.scan)
            FUZZ_CHECK(run.command == QStringLiteral("ports"));
        for (const PortChoice& port : run.ports)
            FUZZ_CHECK(port.comNumber > 0 || !port.device.isEmpty());
        break;
    }
    }
    return 0;
}
