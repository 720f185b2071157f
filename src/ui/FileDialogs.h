#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace qn520 {

// What a configuration file dialog is asked to show.
struct FileDialogRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    QString title;         // "Load QN520 Data" or "Save QN520 Data"
    QString directory;     // the current working directory, read just before showing
    QString fileName;      // the file last chosen in this dialog, else "QN520.ini"
    QString defaultSuffix; // "ini"
    QString filter;        // "Ini Files (*.ini)"
};

// One of the two configuration file dialogs. Each keeps the full path of the file last chosen
// in it and offers it the next time; the two do not share it.
class ConfigFileDialog {
public:
    ConfigFileDialog(FileDialogRequest::Mode mode, QString title);

    // Shows the dialog; returns the chosen path, or an empty text when the user cancelled.
    QString Ask(QWidget* parent);

    FileDialogRequest Request() const;

private:
    FileDialogRequest::Mode mode_;
    QString title_;
    QString lastPath_;
};

// Tests answer the dialogs through this hook instead of a modal dialog: it receives the
// request and returns the chosen path (empty: cancelled). An empty hook brings the dialogs
// back.
using FileDialogHook = std::function<QString(const FileDialogRequest&)>;
void SetFileDialogHook(FileDialogHook hook);

} // namespace qn520
