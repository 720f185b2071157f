#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace qn520 {

// What a configuration file dialog is asked to show.
struct FileDialogRequest {
    enum class Mode { Open, Save, Folder };
    Mode mode = Mode::Open;
    QString title;         // "Load QN520 Data" or "Save QN520 Data"
    QString directory;     // StartFolder(), read just before showing (a folder's: its own)
    QString fileName;      // the file last chosen in this dialog, else "QN520.ini"
    QString defaultSuffix; // "ini"
    QString filter;        // "Ini Files (*.ini)"
};

// The folder a file dialog opens in while it has no file of its own to offer: the current
// working directory (PosixFileDialogs.cpp), or on Windows, where a program started from the
// Start menu has the system's folder as its current one, the user's Documents folder
// (WindowsFileDialogs.cpp).
QString StartFolder();

// One of the file dialogs: the two of the configuration files, and those of the All Devices
// tab. Each keeps the full path of the file last chosen in it and offers it the next time; no
// two share it.
class ConfigFileDialog {
public:
    ConfigFileDialog(FileDialogRequest::Mode mode, QString title);
    // A dialog for another kind of file: the name offered the first time, the suffix added to
    // a name without one, and the filter ("CSV Files (*.csv)").
    ConfigFileDialog(FileDialogRequest::Mode mode, QString title, QString fileName,
                     QString defaultSuffix, QString filter);

    // Shows the dialog; returns the chosen path, or an empty text when the user cancelled.
    QString Ask(QWidget* parent);

    FileDialogRequest Request() const;

private:
    FileDialogRequest::Mode mode_;
    QString title_;
    QString fileName_ = QStringLiteral("QN520.ini");
    QString defaultSuffix_ = QStringLiteral("ini");
    QString filter_ = QStringLiteral("Ini Files (*.ini)");
    QString lastPath_;
};

// The choice of a folder (the Site Book dialog's "Choose..."): opens in `current`, else where
// the file dialogs open. Returns the folder chosen, or an empty text when the user cancelled.
QString AskFolder(QWidget* parent, const QString& title, const QString& current);

// Tests answer the dialogs through this hook instead of a modal dialog: it receives the
// request and returns the chosen path (empty: cancelled). An empty hook brings the dialogs
// back.
using FileDialogHook = std::function<QString(const FileDialogRequest&)>;
void SetFileDialogHook(FileDialogHook hook);

} // namespace qn520
