#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QUrl;

namespace qn520 {

// Where the "Help" button looks. The compiled help file "Qn520.chm" beside the program comes
// first and keeps its behaviour; without it the tool's own user guide is opened, from the
// first of its places that holds it.
struct HelpPlaces {
    QString helpFile;
    QStringList userGuides;

    // Qn520.chm beside the program; the user guide beside the program (a build copies it
    // there) and where the package installs it (on Windows doc\ beside the program).
    static HelpPlaces Default();
};

// Opens the help with open (xdg-open, which picks the desktop's program for the file's type).
// Returns the message for the user, empty when the document was handed to open; open returns
// false when it could not even start.
QString OpenHelp(const HelpPlaces& places, const std::function<bool(const QUrl&)>& open);

// The message for a document handed to xdg-open that ended with exitStatus (-1: it crashed).
QString OpenFailedMessage(const QString& path, int exitStatus);

} // namespace qn520
