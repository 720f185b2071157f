/*
 * Turns the argument list into a CommandLine: run the window, print a text, or fail with a
 * message. The parser is given the tool's own options and the toolkit's display options, which are
 * hidden from the normal help and listed by --help-all from the same table. Parse errors are
 * handled first, then help, then version, and only then the file, port and book values. Nothing is
 * printed here and the program is not ended; the caller acts on the result.
 */
#include "CommandLine.h"

#include <QCommandLineParser>

#include <array>

namespace qn520 {
namespace {

constexpr char kProgram[] = "qn520";

// The display options of the window toolkit, accepted and left to the application object.
struct DisplayOption {
    const char* name;
    const char* value; // nullptr for a switch
    const char* description;
};
// Read twice: to register the options with the parser and to print them for --help-all. An entry
// added here is therefore both accepted and listed.
constexpr std::array kDisplayOptions{
    DisplayOption{"platform", "NAME", "The platform plugin (xcb, wayland, offscreen)."},
    DisplayOption{"platformpluginpath", "PATH", "Where platform plugins are looked for."},
    DisplayOption{"platformtheme", "NAME", "The platform theme."},
    DisplayOption{"plugin", "NAME", "An extra input plugin."},
    DisplayOption{"display", "NAME", "The X display to use."},
    DisplayOption{"geometry", "WxH+X+Y", "The window's geometry."},
    DisplayOption{"qwindowgeometry", "WxH+X+Y", "The window's geometry."},
    DisplayOption{"qwindowicon", "FILE", "The window's icon."},
    DisplayOption{"qwindowtitle", "TITLE", "The window's title."},
    DisplayOption{"reverse", nullptr, "Right-to-left layout."},
    DisplayOption{"session", "ID", "Restore a desktop session."},
    DisplayOption{"style", "NAME", "The widget style."},
    DisplayOption{"stylesheet", "FILE", "A style sheet."},
    DisplayOption{"widgetcount", nullptr, "Print the number of widgets at exit."},
};

// Takes the option by value, so it can be changed and handed straight to addOption.
QCommandLineOption Hidden(QCommandLineOption option) {
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    return option;
}

// The toolkit's help starts "Usage: <executable_name>" when no application object exists yet.
QString HelpText(const QCommandLineParser& parser) {
    QString text = parser.helpText();
    // Only the first line is replaced. The rest is taken from the line break itself, so the new
    // usage line needs none of its own.
    const qsizetype usageEnd = text.indexOf(u'\n');
    return QStringLiteral("Usage: %1 [options] [FILE]").arg(QLatin1String(kProgram)) +
           text.mid(usageEnd);
}

QString DisplayOptionsText() {
    QString text = QStringLiteral("\nDisplay options (passed to the window toolkit):\n");
    for (const DisplayOption& o : kDisplayOptions) {
        QString left = QStringLiteral("  -") + QLatin1String(o.name);
        if (o.value)
            left += QStringLiteral(" <%1>").arg(QLatin1String(o.value));
        // Pads to 30 columns to line the descriptions up: "  -platformpluginpath <PATH>" takes 28.
        // A longer entry is not cut but pushes its description to the right.
        text += left.leftJustified(30) + QLatin1String(o.description) + u'\n';
    }
    return text;
}

} // namespace

QString ToolVersion() {
    return QStringLiteral(QN520_VERSION);
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // The toolkit's own options are written with one dash: -platform, not -p -l -a ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The meaning of a COM number and the example device come from the system's own help data, so
    // the texts below suit the platform.
    const ComNumberHelp& com = SystemComNumberHelp();
    parser.setApplicationDescription(
        QStringLiteral("Programs a QN520 site controller over a serial line: load its "
                       "configuration, edit it, send it back, keep it in files. %1.")
            .arg(com.meaning));
    // Help and version are plain options here, so parsing only notes them and the code below
    // decides what is shown.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption helpAll(QStringLiteral("help-all"),
                                     QStringLiteral("Show this help with the display options."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("Let COM number N stand for DEVICE, e.g. --port 2=%1, or for a serial "
                       "device server, e.g. --port 5=rfc2217://10.0.0.7:4001 or "
                       "5=tcp://10.0.0.7:4002 (repeatable).")
            .arg(com.device),
        QStringLiteral("N=DEVICE"));
    const QCommandLineOption book(
        QStringLiteral("book"),
        QStringLiteral("Open with the site book in DIR: \"Site Book...\" shows it, and a load, "
                       "a verified send or a compare offers to record what the controller "
                       "holds."),
        QStringLiteral("DIR"));
    parser.addOptions({help, helpAll, version, port, book});
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A configuration file to open at start."),
                                 QStringLiteral("[FILE]"));
    // Registered so that the parser knows which of them take a value. Otherwise "-platform
    // offscreen" would be refused as an unknown option. Their values are not copied into the
    // result.
    for (const DisplayOption& o : kDisplayOptions) {
        parser.addOption(Hidden(
            o.value ? QCommandLineOption(QLatin1String(o.name), QString(), QLatin1String(o.value))
                    : QCommandLineOption(QLatin1String(o.name))));
    }

    CommandLine command;
    // Fills the shared result and returns a copy of it, so each error can leave the function in
    // one statement.
    auto fail = [&command](const QString& message) {
        command.action = CommandLine::Action::Fail;
        command.text = message + QStringLiteral(" See %1 --help.").arg(QLatin1String(kProgram));
        return command;
    };
    // parse() only reports errors, whereas process() would print them and exit by itself. A wrong
    // option wins over help: "--help --bogus" fails.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    // Comes before the checks on files and ports, so "--help a b" still prints the help.
    if (parser.isSet(help) || parser.isSet(helpAll)) {
        command.action = CommandLine::Action::Print;
        command.text =
            HelpText(parser) + (parser.isSet(helpAll) ? DisplayOptionsText() : QString());
        return command;
    }
    if (parser.isSet(version)) {
        command.action = CommandLine::Action::Print;
        command.text = QStringLiteral("%1 %2\n").arg(QLatin1String(kProgram), ToolVersion());
        return command;
    }
    const QStringList files = parser.positionalArguments();
    // One file at most: for "a b" the message names b, the first one too many.
    if (files.size() > 1)
        return fail(QStringLiteral("Unexpected argument \"%1\".").arg(files.at(1)));
    // value(0) gives an empty string for an empty list, which stands for no file.
    command.file = files.value(0);
    // Stops at the first mapping that does not parse; the order is kept for whoever applies them.
    for (const QString& value : parser.values(port)) {
        const Result<PortOverride> mapping = ParsePortOverride(value);
        // simplified() folds line breaks into spaces, as a failure text has to be one line.
        if (!mapping)
            return fail(mapping.message().simplified());
        command.ports.push_back(*mapping);
    }
    // Given more than once, the last --book counts, unlike --port, which collects its values.
    command.book = parser.value(book);
    return command;
}

} // namespace qn520
