// The ports command: the serial devices as COM numbers, or with --scan the controllers that
// answer on them.
#include "CommandSupport.h"
#include "Console.h"
#include "Interrupt.h"
#include "Output.h"
#include "Progress.h"

#include "link/AdapterName.h"
#include "link/PortList.h"
#include "link/PortName.h"
#include "link/StationScan.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace qn520::cli {
namespace {

// Every key is written for every port, empty values included, so a reader of the JSON need not
// test whether one is there.
QJsonArray PortsJson(const QList<PortListing>& list) {
    QJsonArray ports;
    for (const PortListing& port : list) {
        QJsonArray holders;
        for (const DeviceHolder& holder : port.holders)
            holders.append(QJsonObject{{QStringLiteral("pid"), int(holder.pid)},
                                       {QStringLiteral("name"), holder.name}});
        ports.append(QJsonObject{{QStringLiteral("com"), port.comNumber},
                                 {QStringLiteral("device"), port.device},
                                 {QStringLiteral("byId"), port.byIdName},
                                 {QStringLiteral("mayOpen"), port.mayOpen},
                                 {QStringLiteral("access"), port.accessHint},
                                 {QStringLiteral("heldBy"), holders}});
    }
    return ports;
}

// The list as aligned columns under a header, then for each port that may not be opened why
// and what to do.
QString PortsTable(const QList<PortListing>& list) {
    QList<QStringList> rows{{QStringLiteral("COM"), QStringLiteral("DEVICE"),
                             QStringLiteral("ADAPTER"), QStringLiteral("ACCESS"),
                             QStringLiteral("HELD BY")}};
    // Kept apart from the rows and printed below the table, so that a long explanation does not
    // widen a column.
    QStringList notes;
    for (const PortListing& port : list) {
        QStringList holders;
        for (const DeviceHolder& holder : port.holders)
            holders.append(HolderText(holder));
        const QString com = QStringLiteral("COM%1").arg(port.comNumber);
        rows.append({com, port.device,
                     port.byIdName.isEmpty() ? QStringLiteral("-") : port.byIdName,
                     port.mayOpen ? QStringLiteral("yes") : QStringLiteral("no"),
                     holders.isEmpty() ? QStringLiteral("-") : holders.join(QStringLiteral(", "))});
        if (!port.mayOpen)
            notes.append(com + QStringLiteral(": ") + OneLine(port.accessHint));
    }
    // The header is a row like the others, so a column is never narrower than its title. The list
    // is sized by the header, and each row must therefore have as many cells.
    QList<qsizetype> widths(rows.constFirst().size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row[c].size());
    QString text;
    for (const QStringList& row : rows) {
        // Two spaces part the columns: with "/dev/ttyUSB0" (12 characters) as the longest device,
        // the column takes 14, and "DEVICE" is followed by 8 spaces. The last cell is left
        // unpadded, so no line ends in blanks.
        for (qsizetype c = 0; c + 1 < row.size(); ++c)
            text += row[c].leftJustified(widths[c] + 2);
        text += row.constLast() + u'\n';
    }
    if (!notes.isEmpty())
        text += u'\n' + notes.join(u'\n') + u'\n';
    return text;
}

// Prints each answer as it comes and each port that cannot be scanned on standard error;
// shows on a terminal which port and station is being asked.
class ScanReports : public ScanObserver {
public:
    ScanReports(bool json, bool showProgress, std::stop_token stop)
        : json_(json), stop_(std::move(stop)),
          progress_({QStringLiteral("Scanning")}, showProgress) {}
    ~ScanReports() override { progress_.Clear(); }

    void asking(const ScanPort& port, int station) override {
        progress_.status(0, QStringLiteral("%1, station %2").arg(PortTitle(port)).arg(station));
        progress_.Draw();
    }
    // The progress line goes first, or the answer would be written onto it; the next call of
    // asking draws it again. With JSON nothing is printed here, since the answers come as one
    // document after the scan.
    void answered(const StationAnswer& answer) override {
        progress_.Clear();
        if (!json_)
            PrintData(AnswerText(answer) + u'\n');
    }
    void failed(const ScanFailure& failure) override {
        progress_.Clear();
        const QString title = PortTitle(failure.port);
        QString line =
            title + QStringLiteral(": ") + WithoutRepeatedAddress(title, OneLine(failure.message));
        // A device server's port that broke off the scan is asked once more what it says.
        const Result<NetworkAddress> address = ParseNetworkAddress(failure.port.device);
        // A server that could not be reached has nothing to say, so it is not asked. This hangs on
        // the wording of the message: if the text "Cannot connect" changes where it is made, this
        // test must change with it.
        if (IsNetworkPortName(failure.port.device) && address &&
            !failure.message.startsWith(QStringLiteral("Cannot connect"))) {
            const QString hint =
                DeviceServerHint(*address, ServerGreeting(*address, stop_), true, stop_);
            if (!hint.isEmpty())
                line += QStringLiteral(". ") + hint;
        }
        PrintMessage(line);
    }

private:
    bool json_;
    std::stop_token stop_;
    ProgressDisplay progress_;
};

QJsonObject ScanPortJson(const ScanPort& port) {
    QJsonObject entry{{QStringLiteral("device"), port.device}, {QStringLiteral("name"), port.name}};
    // "com" is left out for a port without a COM number, so readers must treat that key as
    // optional.
    if (port.comNumber > 0)
        entry.insert(QStringLiteral("com"), port.comNumber);
    return entry;
}

QJsonObject ScanJson(const ScanOutcome& outcome) {
    QJsonArray answers, failures;
    for (const StationAnswer& answer : outcome.answers) {
        QJsonObject entry = ScanPortJson(answer.port);
        entry.insert(QStringLiteral("station"), answer.station);
        answers.append(entry);
    }
    for (const ScanFailure& failure : outcome.failures) {
        QJsonObject entry = ScanPortJson(failure.port);
        // The message goes in as it came, not through OneLine as on the terminal, so it may hold
        // line breaks.
        entry.insert(QStringLiteral("error"), failure.message);
        failures.append(entry);
    }
    return {{QStringLiteral("answers"), answers},
            {QStringLiteral("failures"), failures},
            {QStringLiteral("cancelled"), outcome.cancelled}};
}

// ports --scan: the USB adapters, or the ports given, asked for stations 1 to 15.
ExitStatus RunScan(const Invocation& invocation) {
    ComPortMap map = ComPortMap::FromSystem();
    const auto resolved = ResolvePorts(invocation.ports, map);
    if (!resolved)
        return UsageProblem(invocation, resolved.message());
    QList<ScanPort> ports;
    // Built-in ports are left out only of this default choice. One named with --port is scanned
    // all the same, as the loop below does not ask.
    if (invocation.ports.isEmpty()) {
        for (const ScanPort& port : ScanPorts(map))
            if (!port.builtIn)
                ports.append(port);
    }
    for (const ResolvedPort& port : *resolved) {
        const int com = port.choice.comNumber;
        // A port given without a COM number has no entry to look up in the map, so its name comes
        // from the device itself.
        ports.append({com, port.device, com > 0 ? map.name(com) : AdapterName(port.device), false});
    }
    if (ports.isEmpty()) {
        PrintMessage(QStringLiteral("No USB serial adapter found. Plug in the adapter, or name "
                                    "the ports to scan with --port."));
        return ExitStatus::Differences;
    }
    // Lives to the end of the function, so that an interruption also reaches the greetings asked
    // for after the scan and not only the scan itself.
    InterruptWatch interrupt;
    ScanReports reports(invocation.json, !invocation.quiet && StderrIsTerminal(),
                        interrupt.token());
    const ScanOutcome outcome =
        ScanStations(ports, map, {invocation.stationWaitMs, interrupt.token()}, reports);
    // Printed before the test for an interruption, so a scan broken off still gives a whole
    // document, with the answers so far and "cancelled" true. The status then tells of the
    // interruption.
    if (invocation.json)
        PrintData(JsonText(QJsonDocument(ScanJson(outcome))));
    if (outcome.cancelled) {
        PrintMessage(QStringLiteral("Scan interrupted"));
        return ExitStatus::Transfer;
    }
    // A device server's port where no station answered is asked what it says unasked: a
    // Telnet port given as tcp:// opens with its negotiation, a busy one says so.
    for (const ScanPort& port : ports) {
        // Compared by device and not by COM number, since several of the ports may have no number.
        auto same = [&](const auto& item) {
            return item.port.device == port.device;
        };
        const Result<NetworkAddress> address = ParseNetworkAddress(port.device);
        // Left out are serial devices, ports with at least one answer, and ports that failed, for
        // which ScanReports::failed has already looked for a hint.
        if (!IsNetworkPortName(port.device) || !address ||
            std::any_of(outcome.answers.begin(), outcome.answers.end(), same) ||
            std::any_of(outcome.failures.begin(), outcome.failures.end(), same))
            continue;
        const QByteArray greeting = ServerGreeting(*address, interrupt.token());
        const QString hint = greeting.isEmpty()
                                 ? QString()
                                 : DeviceServerHint(*address, greeting, false, interrupt.token());
        if (!hint.isEmpty())
            PrintMessage(PortTitle(port) + QStringLiteral(": ") + hint);
    }
    // One port is named by its title; three give "No controller answered on 3 ports." --quiet
    // drops the line but leaves the status at 1.
    if (outcome.answers.isEmpty() && !invocation.quiet)
        PrintMessage(QStringLiteral("No controller answered on %1.")
                         .arg(ports.size() == 1 ? PortTitle(ports.constFirst())
                                                : QStringLiteral("%1 ports").arg(ports.size())));
    // As the other commands' 1, "not what was hoped for": here, no controller found.
    return outcome.answers.isEmpty() ? ExitStatus::Differences : ExitStatus::Success;
}
} // namespace

// --port has two meanings here: with --scan it names the ports to ask, without it it sets which
// device a COM number stands for. An empty list counts as success, whereas a scan that finds no
// adapter ends with 1.
ExitStatus RunPorts(const Invocation& invocation) {
    if (invocation.scan)
        return RunScan(invocation);
    ComPortMap map = ComPortMap::FromSystem();
    // Must come before ListPorts, which is given the map and would otherwise list the ports
    // without these numbers.
    for (const PortChoice& mapping : invocation.ports)
        map.setOverride(mapping.comNumber, mapping.device);
    const QList<PortListing> list = ListPorts(map);
    // With JSON an empty list is printed as an empty array, so the output can always be parsed. As
    // text nothing is printed then, not even the header.
    if (invocation.json)
        PrintData(JsonText(QJsonDocument(PortsJson(list))));
    else if (!list.isEmpty())
        PrintData(PortsTable(list));
    if (list.isEmpty() && !invocation.quiet)
        PrintMessage(QStringLiteral("No serial device found. Plug in the adapter, or let a COM "
                                    "number stand for a device with --port N=DEVICE."));
    return ExitStatus::Success;
}
} // namespace qn520::cli
