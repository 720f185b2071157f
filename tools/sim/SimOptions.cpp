/*
 * Turns the argument list into one of three results: filled SimOptions, the help text to show, or
 * a message about a mistake. The options are declared first, with their defaults and ranges, then
 * parsed together, and their values are checked in stages: numbers, firmware version, choice of
 * line, and paths. The first mistake found ends the work, so a caller gets one message and no
 * half-filled options. Nothing is opened or started here; a path is checked only for being empty,
 * and a listen address only for its form.
 */
#include "SimOptions.h"

#include <QCommandLineParser>

#include <optional>
#include <utility>

namespace qn520::sim {
namespace {

// An option together with the range its value must lie in, both ends allowed. The number lambda in
// ParseSimOptions takes the limits from here for the check as well as for the message, so the two
// cannot drift apart.
struct NumberOption {
    QCommandLineOption option;
    int min;
    int max;
};

// The help's lines are at most this wide, as the options' descriptions are.
constexpr qsizetype kHelpWidth = 79;

// text broken between words into lines of at most kHelpWidth characters.
QString Wrapped(const QString& text) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the space that would join the word to the line: 70 characters and a word of 8
        // make 79 and fit, a word of 9 starts a new line. The test for an empty line lets a word
        // longer than the limit stand on a line of its own, without an empty line before it.
        if (!line.isEmpty() && line.size() + 1 + word.size() > kHelpWidth) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The loop stores a line only when the next word overflows it, so the last one is still
    // pending here.
    lines << line;
    return lines.join(u'\n');
}

// HOST:PORT, HOST in brackets when it is an IPv6 address.
std::optional<std::pair<QString, quint16>> ParseListenAddress(const QString& text) {
    // The last colon separates the port, because an IPv6 host has colons of its own: "[::1]:5520"
    // splits into "[::1]" and "5520".
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0)
        return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    bool ok = false;
    const int port = text.mid(colon + 1).toInt(&ok);
    // Colons in the host and an opening bracket must come together. "::1:5520" is refused, since
    // its last group could be read as a port or as part of the address, and so is
    // "[localhost]:5520". A missing port, as in "localhost:", fails in toInt. The range is tested
    // while the port is still an int, because 65536 would become 0 when narrowed to quint16.
    if (host.isEmpty() || host.contains(u':') != text.startsWith(u'[') || !ok || port < 0 ||
        port > 65535)
        return std::nullopt;
    return std::pair{host, quint16(port)};
}

} // namespace

std::variant<SimOptions, ShowHelp, OptionError> ParseSimOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(Wrapped(QStringLiteral(
        "Plays a QN520 site controller on a serial line, so that the programming tool can be "
        "used and tested without one. It answers the station handshake, a load (\"QNS\") with "
        "its configuration, and a send (\"QNR\") by storing what it receives. It starts with "
        "a built-in sample site of 43 devices, or with a configuration file.")));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const NumberOption station{
        {QStringLiteral("station"),
         QStringLiteral("The station number to answer to, 1 to 15 (default 1)."),
         QStringLiteral("N"), QStringLiteral("1")},
        1,
        15};
    const QCommandLineOption version(
        QStringLiteral("version"),
        QStringLiteral("The firmware version to report, major.minor, each 0 to 99 (default "
                       "1.2, sent as 0102)."),
        QStringLiteral("X.Y"), QStringLiteral("1.2"));
    // Where the system has no pseudo-terminals and the simulator drives no serial device
    // (Windows), the help says so and offers the TCP port as the line.
    const bool localLines = ServesLocalLines();
    // Whether --pty was given matters only to the exclusion checks further down. It has no field
    // in SimOptions, because an empty device together with an empty listenHost already means a
    // pseudo-terminal.
    const QCommandLineOption pty(
        QStringLiteral("pty"),
        localLines ? QStringLiteral("Serve a new pseudo-terminal and print its path (the default).")
                   : QStringLiteral("Not on this system, which has no pseudo-terminals: use "
                                    "--listen."));
    const QCommandLineOption device(
        QStringLiteral("device"),
        localLines ? QStringLiteral("Serve this serial device instead, raw at 2400 baud 8N1.")
                   : QStringLiteral("Not on this system: the simulator drives no serial "
                                    "device here; use --listen."),
        QStringLiteral("PATH"));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        (localLines ? QStringLiteral("Serve a TCP port instead")
                    : QStringLiteral("Serve a TCP port, the line on this system")) +
            QStringLiteral(", one connection at a time: the tool connects with tcp://HOST:PORT. "
                           "Port 0 takes a free one; the address in use is printed."),
        QStringLiteral("HOST:PORT"));
    const QCommandLineOption link(
        QStringLiteral("link"),
        QStringLiteral("Also create a symbolic link at PATH to the line (removed on exit)."),
        QStringLiteral("PATH"));
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("Start with the configuration in this file (as the tool saves it) "
                       "instead of the sample site."),
        QStringLiteral("FILE"));
    const QCommandLineOption save(
        QStringLiteral("save"),
        QStringLiteral("Write the configuration to this file (as the tool saves it) whenever "
                       "a send has changed it."),
        QStringLiteral("FILE"));
    const QCommandLineOption start(
        QStringLiteral("start"),
        QStringLiteral("Once the line is open, start PROGRAM (the window, say) with the "
                       "arguments --port 1=LINE, and stop when it ends: a demonstration on one "
                       "machine."),
        QStringLiteral("PROGRAM"));
    const QCommandLineOption paced(
        QStringLiteral("paced"),
        QStringLiteral("Run the line at the real pace of 2400 baud in both directions: one byte "
                       "every 10/2400 s out, and input taken in no faster."));
    const QCommandLineOption once(QStringLiteral("once"),
                                  QStringLiteral("Exit after one transfer (a load or a send, "
                                                 "however it ends)."));
    const NumberOption replyTimeout{
        {QStringLiteral("reply-timeout"),
         QStringLiteral("How long to wait for each item the tool owes (ACK, block, record) "
                        "before giving a transfer up (default 15000)."),
         QStringLiteral("MS"), QStringLiteral("15000")},
        1,
        3600000};
    const QCommandLineOption silent(QStringLiteral("silent"),
                                    QStringLiteral("Misbehave: never answer anything."));
    // No default value here, unlike --station and --reply-timeout: this is how number tells an
    // option that was left out from one that was given.
    const NumberOption answerAs{
        {QStringLiteral("answer-as-station"),
         QStringLiteral("Misbehave: answer the handshake with station number N instead of "
                        "the own one (0 to 99)."),
         QStringLiteral("N")},
        0,
        99};
    const QCommandLineOption nakCommand(
        QStringLiteral("nak-command"),
        QStringLiteral("Misbehave: answer the command word with NAK (0x15) instead of ACK."));
    const NumberOption nakRecord{
        {QStringLiteral("nak-record"),
         QStringLiteral("Misbehave during a send: answer the Nth device record received with "
                        "NAK (0x15) instead of ACK."),
         QStringLiteral("N")},
        1,
        301};
    const NumberOption stopAfter{
        {QStringLiteral("stop-after"),
         QStringLiteral("Misbehave: fall silent after N device records (a load stops sending, "
                        "a send stops acknowledging)."),
         QStringLiteral("N")},
        0,
        301};
    const NumberOption pauseInRecord{
        {QStringLiteral("pause-in-record"),
         QStringLiteral("Misbehave during a load: pause 250 ms in the middle of the Nth device "
                        "record."),
         QStringLiteral("N")},
        1,
        301};
    const NumberOption strayByte{
        {QStringLiteral("stray-byte"),
         QStringLiteral("Misbehave during a load: send one stray byte (0x7F) before the Nth "
                        "device record, as noise on the line does."),
         QStringLiteral("N")},
        1,
        301};
    const NumberOption corruptRecord{
        {QStringLiteral("corrupt-record"),
         QStringLiteral("Misbehave during a send: store the Nth device record received with "
                        "another dome light ID, and acknowledge it as usual."),
         QStringLiteral("N")},
        1,
        301};

    // Only options in this list are known to the parser. One declared above but left out here
    // would be rejected by parse as unknown.
    parser.addOptions({help,
                       station.option,
                       version,
                       pty,
                       device,
                       listen,
                       link,
                       config,
                       save,
                       start,
                       paced,
                       once,
                       replyTimeout.option,
                       silent,
                       answerAs.option,
                       nakCommand,
                       nakRecord.option,
                       stopAfter.option,
                       pauseInRecord.option,
                       strayByte.option,
                       corruptRecord.option});

    // parse, unlike process, neither prints nor exits on a mistake, so the caller decides what to
    // do with the message. It fails on an unknown option or a missing value, and does so even when
    // --help is also given.
    if (!parser.parse(arguments))
        return OptionError{parser.errorText()};
    // Help comes before the checks of values, so "--help --station 99" shows the help and not a
    // range error.
    if (parser.isSet(help)) {
        // The toolkit's usage line names the program as it was started, with its whole path on
        // Windows; the plain name fits any terminal and is what one types.
        const QString text = parser.helpText();
        return ShowHelp{QStringLiteral("Usage: qn520-sim [options]") +
                        text.mid(text.indexOf(u'\n'))};
    }
    if (!parser.positionalArguments().isEmpty())
        return OptionError{QStringLiteral("unexpected argument \"%1\"")
                               .arg(parser.positionalArguments().constFirst())};

    SimOptions options;
    // Both are references into options, so what is written through them is part of the result
    // returned at the end.
    ControllerOptions& c = options.controller;
    Misbehaviour& m = c.misbehaviour;
    // A number option that is not set and has no default leaves its field as it is.
    QString error;
    auto number = [&](const NumberOption& n) -> std::optional<int> {
        // Once an error is set, later calls do nothing, so the first message survives and the
        // order of the calls decides which mistake is reported. An option with a default goes on
        // even when it is not set: value then gives the default's text, which passes through the
        // same check as typed text.
        if (!error.isEmpty() || (!parser.isSet(n.option) && n.option.defaultValues().isEmpty()))
            return std::nullopt;
        const QString text = parser.value(n.option);
        bool ok = false;
        const int value = text.toInt(&ok);
        if (ok && value >= n.min && value <= n.max)
            return value;
        // The user's text is filled in last, so that a "%1" typed in it is not taken for a place
        // to fill. For "--station 16" this reads: --station takes a whole number from 1 to 15, not
        // "16".
        error = QStringLiteral("--%1 takes a whole number from %2 to %3, not \"%4\"")
                    .arg(n.option.names().constFirst())
                    .arg(n.min)
                    .arg(n.max)
                    .arg(text);
        return std::nullopt;
    };
    c.station = number(station).value_or(c.station);
    c.replyTimeoutMs = number(replyTimeout).value_or(c.replyTimeoutMs);
    m.answerAsStation = number(answerAs);
    // The records count from 1, so 0 cannot be typed and is free to mean that no record is chosen.
    // For --answer-as-station and --stop-after 0 is a valid value, so those two keep the optional
    // as it is.
    m.nakRecord = number(nakRecord).value_or(0);
    m.stopAfter = number(stopAfter);
    m.pauseInRecord = number(pauseInRecord).value_or(0);
    m.strayByte = number(strayByte).value_or(0);
    m.corruptRecord = number(corruptRecord).value_or(0);
    // One check serves all the calls above: after a mistake the fields hold fallback values, and
    // they must not get past this point.
    if (!error.isEmpty())
        return OptionError{error};

    // Without --version this parses the default "1.2", so the version always comes from the same
    // function.
    const auto parsedVersion = ParseControllerVersion(parser.value(version));
    if (!parsedVersion)
        return OptionError{QStringLiteral("--version takes major.minor, each 0 to 99, such as "
                                          "1.2, not \"%1\"")
                               .arg(parser.value(version))};
    c.version = *parsedVersion;

    if (parser.isSet(pty) && parser.isSet(device))
        return OptionError{QStringLiteral("--pty and --device exclude each other")};
    // An empty value, as in "--device=", is refused here because an empty device in SimOptions
    // means a new pseudo-terminal, and the mistake would silently select that.
    if (parser.isSet(device) && parser.value(device).isEmpty())
        return OptionError{QStringLiteral("--device takes the path of a serial device")};
    options.device = parser.value(device);
    if (parser.isSet(listen)) {
        if (parser.isSet(pty) || parser.isSet(device) || parser.isSet(link))
            return OptionError{
                QStringLiteral("--listen serves a TCP port; it excludes --pty, --device and "
                               "--link")};
        const auto address = ParseListenAddress(parser.value(listen));
        if (!address)
            return OptionError{QStringLiteral("--listen takes HOST:PORT, such as "
                                              "127.0.0.1:5520 (port 0 to 65535), not \"%1\"")
                                   .arg(parser.value(listen))};
        // ParseListenAddress never returns an empty host, so a non-empty listenHost is a reliable
        // sign that --listen was given, even with port 0.
        options.listenHost = address->first;
        options.listenPort = address->second;
    }
    options.link = parser.value(link);
    options.configFile = parser.value(config);
    options.saveFile = parser.value(save);
    // value gives an empty string both for an option left out and for one given an empty path.
    // isSet tells them apart, so that "--config=" is an error instead of quietly loading the
    // sample site.
    if ((parser.isSet(config) && options.configFile.isEmpty()) ||
        (parser.isSet(save) && options.saveFile.isEmpty()))
        return OptionError{QStringLiteral("--config and --save take the path of a file")};
    options.program = parser.value(start);
    if (parser.isSet(start) && options.program.isEmpty())
        return OptionError{QStringLiteral("--start takes the program to start")};
    options.paced = parser.isSet(paced);
    options.once = parser.isSet(once);
    m.silent = parser.isSet(silent);
    m.nakCommand = parser.isSet(nakCommand);
    return options;
}

} // namespace qn520::sim
