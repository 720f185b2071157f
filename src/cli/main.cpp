// qn520-cli: scripted loads, sends, checks and comparisons of QN520 controllers from a
// terminal, with the window's transfers and files and no display.
#include "CliArguments.h"
#include "Console.h"
#include "Output.h"

#include "link/PortAccess.h"
#include "model/CommandLineArguments.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace qn520::cli;

namespace {

// Qt's own failures reach standard error as the tool's lines, also where Qt would hand them to
// a debugger only (a Windows program without a console); a fatal one (such as no platform to
// lay out pages on) ends the program with the status of output that cannot be written, never
// with an abort that the system may show in a box waiting for a click. Only a command that
// lays out pages hears nothing else: the GUI module's notes about the desktop it does not have
// (such as a missing XDG_RUNTIME_DIR) are left out.
bool quietQt = false;
QtMessageHandler defaultHandler = nullptr;

void QtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        PrintMessage(QStringLiteral("qn520-cli: ") + OneLine(text));
        std::fflush(stdout);
        std::_Exit(int(ExitStatus::File));
    }
    if (type == QtCriticalMsg)
        PrintMessage(QStringLiteral("qn520-cli: ") + OneLine(text));
    else if (!quietQt)
        defaultHandler(type, context, text);
}

// Whether a Qt platform plugin of one of the names in platforms (as QT_QPA_PLATFORM gives them:
// "minimal:enable_fonts", "offscreen;xcb") lies where Qt looks for one. Qt, finding none, shows
// a message box on Windows where the program has no console window, which waits for a click;
// the names are the plugins' own keys, read without loading them.
bool PlatformPluginFound(const QString& platforms, QStringList& folders) {
    QStringList names;
    for (const QString& platform : platforms.split(u';', Qt::SkipEmptyParts))
        names << platform.section(u':', 0, 0).trimmed();
    if (const QString given = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH"); !given.isEmpty())
        folders << given;
    for (const QString& path : QCoreApplication::libraryPaths())
        folders << path + QStringLiteral("/platforms");
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList(QDir::Files)) {
            const QJsonObject meta = QPluginLoader(dir.filePath(file)).metaData();
            for (const QJsonValue key : meta.value(QStringLiteral("MetaData"))
                                            .toObject()
                                            .value(QStringLiteral("Keys"))
                                            .toArray())
                if (names.contains(key.toString(), Qt::CaseInsensitive))
                    return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    PrepareConsole();
    defaultHandler = qInstallMessageHandler(QtMessage);
    const ParsedLine parsed = ParseArguments(qn520::CommandLineArguments(argc, argv));

    // Only a command that lays out pages gets Qt's GUI module, on a platform without a display
    // (offscreen) unless another is named: the others run where there is no display and no GUI
    // plugin.
    const Command* pages =
        parsed.kind == ParsedLine::Kind::Run ? FindCommand(parsed.invocation.command) : nullptr;
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    if (pages && pages->drawsPages) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", WindowlessPlatform());
        const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
        if (QStringList folders; !PlatformPluginFound(platform, folders)) {
            for (QString& folder : folders)
                folder = QDir::toNativeSeparators(folder);
            PrintMessage(QStringLiteral("qn520-cli: The pages cannot be laid out: Qt's platform "
                                        "\"%1\" was not found (looked for in %2). Install the "
                                        "tool again, or name another platform in "
                                        "QT_QPA_PLATFORM.")
                             .arg(platform, folders.join(QStringLiteral(", "))));
            return int(ExitStatus::File);
        }
        app.reset();
        quietQt = true;
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("qn520-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QN520_VERSION));

    ExitStatus status = ExitStatus::Success;
    switch (parsed.kind) {
    case ParsedLine::Kind::Help:
    case ParsedLine::Kind::Version:
        PrintData(parsed.text);
        break;
    case ParsedLine::Kind::UsageError:
        PrintMessage(parsed.text);
        status = ExitStatus::Usage;
        break;
    case ParsedLine::Kind::Run:
        status = FindCommand(parsed.invocation.command)->run(parsed.invocation);
        break;
    }
    // Data that did not reach its reader (a full disk) fails the command; a command that
    // failed on a file has said so already.
    if (const int error = StandardOutputError(); error != 0 && status != ExitStatus::File) {
        PrintMessage(QStringLiteral("qn520-cli: Unable to write to standard output: %1")
                         .arg(qn520::SystemErrorText(error)));
        status = Worse(status, ExitStatus::File);
    }
    return int(status);
}
