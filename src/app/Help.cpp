/*
 * Finds the document for the Help button and hands it to the given open function, or builds the
 * message that says why not. The compiled help file is tried first, then the user guide places in
 * order. Each kind of document has its own set of texts, used both when opening fails at once and
 * when the started program reports a failure later.
 */
#include "Help.h"

#include "DesktopHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace qn520 {
namespace {

constexpr char kHelpFileName[] = "Qn520.chm";
constexpr char kUserGuideName[] = "user-guide.html";

// The context "Help" has to match the one in the QT_TRANSLATE_NOOP marks below, or the
// translations are not found.
QString Tr(const char* text) {
    return QCoreApplication::translate("Help", text);
}

QString Native(const QFileInfo& file) {
    return QDir::toNativeSeparators(file.absoluteFilePath());
}

// The texts of a document that cannot be opened; %1 is its path.
struct OpenFailureTexts {
    const char* unreadable;
    const char* failed; // %2: how xdg-open ended
    const char* remedy;
};

// Kept untranslated in the table; Tr looks them up when a message is built, so the language in use
// then applies.
constexpr OpenFailureTexts kHelpFileTexts{
    QT_TRANSLATE_NOOP("Help", "The help file %1 cannot be read. Check its permissions and press "
                              "Help again."),
    QT_TRANSLATE_NOOP("Help", "No program could open the help file %1 (%2)."),
    QT_TRANSLATE_NOOP("Help", "Install a viewer for compiled HTML help (.chm) files and make it "
                              "the desktop's program for them, then press Help again.")};
constexpr OpenFailureTexts kUserGuideTexts{
    QT_TRANSLATE_NOOP("Help", "The user guide %1 cannot be read. Check its permissions and "
                              "press Help again."),
    QT_TRANSLATE_NOOP("Help", "No program could open the user guide %1 (%2)."),
    QT_TRANSLATE_NOOP("Help", "Install a web browser and make it the desktop's program for HTML "
                              "files, then press Help again.")};

// Picks the texts by the file's suffix, because a failure reported later brings only the path.
// Anything but .chm, in upper or lower case, counts as the user guide.
QString FailedText(const QString& path, const QString& how) {
    const OpenFailureTexts& texts = path.endsWith(QLatin1String(".chm"), Qt::CaseInsensitive)
                                        ? kHelpFileTexts
                                        : kUserGuideTexts;
    return Tr(texts.failed).arg(QDir::toNativeSeparators(path), how) + QStringLiteral("\n\n") +
           Tr(texts.remedy);
}

QString OpenDocument(const QFileInfo& file, const std::function<bool(const QUrl&)>& open,
                     const OpenFailureTexts& texts) {
    // Checked before opening, so that a permission problem gets its own advice instead of the one
    // to install a viewer.
    if (!file.isReadable())
        return Tr(texts.unreadable).arg(Native(file));
    // False means that nothing was started, so the reason comes from the platform's opener and not
    // from an exit status.
    if (!open(QUrl::fromLocalFile(file.absoluteFilePath())))
        return FailedText(file.absoluteFilePath(), DesktopOpener::UnavailableText());
    return {};
}

} // namespace

HelpPlaces HelpPlaces::Default() {
    const QDir programDir(QCoreApplication::applicationDirPath());
    const QString guide = QLatin1String(kUserGuideName);
    HelpPlaces places;
    places.helpFile = programDir.filePath(QLatin1String(kHelpFileName));
    // Beside the program (a build), where the package installs it (none on Windows, where
    // the package is a folder that goes anywhere), and the same place seen from the program,
    // for an installation moved elsewhere (cmake --install --prefix, the zip unpacked).
    places.userGuides << programDir.filePath(guide);
    if (const QString installed = QString::fromUtf8(QN520_DOC_DIR); !installed.isEmpty())
        places.userGuides << QDir(installed).filePath(guide);
    // cleanPath folds the steps up, such as "/opt/bin/../share" to "/opt/share", so that equal
    // places also compare equal as text.
    places.userGuides << QDir::cleanPath(
        programDir.filePath(QString::fromUtf8(QN520_DOC_DIR_FROM_PROGRAM) + u'/' + guide));
    // Keeps the first of equal paths, so the order of preference stays and the not-found message
    // lists no place twice.
    places.userGuides.removeDuplicates();
    return places;
}

QString OpenHelp(const HelpPlaces& places, const std::function<bool(const QUrl&)>& open) {
    const QFileInfo helpFile(places.helpFile);
    // Once the file exists its outcome is final: if it cannot be read or opened, the user guide is
    // not tried instead.
    if (helpFile.isFile())
        return OpenDocument(helpFile, open, kHelpFileTexts);
    // The same holds here: the first guide that exists decides, and later places serve only when
    // earlier ones hold no file.
    for (const QString& path : places.userGuides) {
        const QFileInfo guide(path);
        if (guide.isFile())
            return OpenDocument(guide, open, kUserGuideTexts);
    }
    QString message = Tr("The help file was not found. It was looked for at:\n%1\n\n"
                         "The tool needs its help file \"Qn520.chm\" in the folder of the "
                         "program. Put it there and press Help again.")
                          .arg(Native(helpFile));
    // Reached when no place held a file, so every place searched is listed, one to a line.
    if (!places.userGuides.isEmpty()) {
        QStringList where;
        for (const QString& path : places.userGuides)
            where << Native(QFileInfo(path));
        message += Tr("\n\nThe user guide that comes with the tool was not found either. It "
                      "was looked for at:\n%1")
                       .arg(where.join(u'\n'));
    }
    return message;
}

// A negative status is told as a crash, others by number: 3 gives "xdg-open ended with exit status
// 3" in the brackets of the message.
QString OpenFailedMessage(const QString& path, int exitStatus) {
    return FailedText(path, exitStatus < 0
                                ? Tr("xdg-open crashed")
                                : Tr("xdg-open ended with exit status %1").arg(exitStatus));
}

} // namespace qn520
