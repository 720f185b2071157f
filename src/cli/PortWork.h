#pragma once

#include "CliArguments.h"
#include "Descriptors.h"
#include "ExitStatus.h"
#include "Progress.h"

#include "link/ComPortMap.h"
#include "link/LoadSnapshot.h"
#include "link/PortName.h"
#include "link/Transfer.h"
#include "model/ConfigCompare.h"
#include "model/Configuration.h"
#include "model/ShortDate.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace qn520::cli {

// A --port choice with what it stands for on this machine.
struct ResolvedPort {
    PortChoice choice;
    QString label;  // how the lines name it: "COM3", or the device path given
    QString device; // the device now; empty for a COM number that stands for nothing
};

// The ports as the COM numbers of this machine (ports) stand for them; a choice N=DEVICE also
// maps N in ports, as the window's --port does. Two choices of one device fail: a device can
// carry one transfer at a time.
Result<QList<ResolvedPort>> ResolvePorts(const QList<PortChoice>& choices, ComPortMap& ports);

// How every transfer of one command runs.
struct TransferSettings {
    ComPortMap ports;
    ReadTimeouts timeouts;
    std::stop_token stop;
    ShortDateLayout dateLayout;
    // What to check when the controller does not answer the station: follows "Error
    // connecting to Station N. " in the failure line.
    QString noAnswerHint;
};

// The work on one port and how it ended.
class PortWork {
public:
    PortWork(int index, ResolvedPort port, const TransferSettings& settings,
             ProgressDisplay& progress);

    // Reads the controller's whole configuration, after waiting pauseMs (see
    // kBeforeVerifyPauseMs). nullopt when the load did not complete (failure() says why).
    std::optional<Configuration> Load(int station, int pauseMs = 0);
    // Sends the configuration, with the current time and date of the system clock at the
    // moment of sending, to the station. False when the send did not complete.
    bool Send(const Configuration& configuration, int station);
    // Reads the controller and keeps its differences from the configuration; after a send,
    // the load first waits kBeforeVerifyPauseMs.
    bool Verify(const Configuration& configuration, int station, bool afterSend);

    const ResolvedPort& port() const { return port_; }
    // The last status text of the transfers, as the window's status bar shows it.
    const QString& lastStatus() const { return lastStatus_; }
    // Why the work failed, as one line without the port; empty when it did not.
    const QString& failure() const { return failure_; }
    bool cancelled() const { return cancelled_; }
    const QList<Difference>& differences() const { return differences_; }
    // What the controller held when the last verify read it.
    const std::optional<Configuration>& held() const { return held_; }
    ExitStatus exitStatus() const;

    // The work does not start, for the reason given (one line without the port).
    void Refuse(const QString& why) { failure_ = why; }

private:
    class Observer;
    LinkSetup Setup(int station, int beforeLoadPauseMs = 0);
    bool Ended(const TransferOutcome& outcome, const QString& cancelledText);

    // What a device server sent before the station answered, and whether it closed the
    // connection: a port that speaks Telnet, or one someone else holds, looks like a controller
    // that does not answer; these tell them apart.
    struct ServerBytes {
        bool opened = false; // the connection was made
        QByteArray first;    // the first bytes that came
        bool closed = false;
    };
    class WatchedPort;
    Result<std::unique_ptr<SerialPort>> OpenPort();
    QString ServerHint() const;

    int index_;
    ResolvedPort port_;
    const TransferSettings* settings_;
    ProgressDisplay* progress_;
    QString lastStatus_;
    bool connected_ = false; // the last transfer got past the station handshake
    QString failure_;
    bool cancelled_ = false;
    QList<Difference> differences_;
    std::optional<Configuration> held_;
    ServerBytes seen_;
};

// A failure's message without the address of a device server that the line's label already
// names: "tcp://10.0.0.7:4001: Cannot connect: ..." rather than the address twice.
QString WithoutRepeatedAddress(const QString& label, const QString& message);

// What a device server sends on a new connection without being asked, within about a second.
QByteArray ServerGreeting(const NetworkAddress& address, std::stop_token stop);

// Why a device server brought no answer from the station, from what it sent first and whether
// it closed the connection: a Telnet port given as tcp://, the server's own words ("Port
// already in use"), nothing at all; empty when what came looks like a controller's answer.
QString DeviceServerHint(const NetworkAddress& address, const QByteArray& first, bool closed,
                         std::stop_token stop);

// Runs work once for every port, each on its own thread, all at the same time, and waits for
// them while the progress line is drawn. The results are in the order of ports. The ports
// that the process's free open files leave no room for (kPortDescriptors each, after
// kBesidesPorts) are refused (their failure says why) and their work does not run; the others
// go on.
std::vector<PortWork> RunSideBySide(const QList<ResolvedPort>& ports,
                                    const TransferSettings& settings, ProgressDisplay& progress,
                                    const std::function<void(PortWork&)>& work);

} // namespace qn520::cli
