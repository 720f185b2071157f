/*
 * Asks the user for a file or folder path, either with Qt's dialogs or, when a hook is set, by
 * passing the same request to the hook. ConfigFileDialog remembers its last choice between calls;
 * AskFolder() remembers nothing.
 */
#include "FileDialogs.h"

#include <QDir>
#include <QFileDialog>

namespace qn520 {
namespace {

// One hook serves the whole program; it is created empty on first use, which means the real
// dialogs are shown.
FileDialogHook& Hook() {
    static FileDialogHook hook;
    return hook;
}

} // namespace

void SetFileDialogHook(FileDialogHook hook) {
    Hook() = std::move(hook);
}

ConfigFileDialog::ConfigFileDialog(FileDialogRequest::Mode mode, QString title)
    : mode_(mode), title_(std::move(title)) {}

ConfigFileDialog::ConfigFileDialog(FileDialogRequest::Mode mode, QString title, QString fileName,
                                   QString defaultSuffix, QString filter)
    : mode_(mode), title_(std::move(title)), fileName_(std::move(fileName)),
      defaultSuffix_(std::move(defaultSuffix)), filter_(std::move(filter)) {}

FileDialogRequest ConfigFileDialog::Request() const {
    FileDialogRequest request;
    request.mode = mode_;
    request.title = title_;
    request.directory = StartFolder();
    // Once a file was chosen its full path takes the place of the plain name.
    request.fileName = lastPath_.isEmpty() ? fileName_ : lastPath_;
    request.defaultSuffix = defaultSuffix_;
    request.filter = filter_;
    return request;
}

// The request is built anew at each call, so it reflects the start folder and last path of that
// moment.
QString ConfigFileDialog::Ask(QWidget* parent) {
    const FileDialogRequest request = Request();
    QString path;
    if (Hook()) {
        path = Hook()(request);
    } else {
        QFileDialog dialog(parent, request.title, request.directory, request.filter);
        const bool save = mode_ == FileDialogRequest::Mode::Save;
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(request.defaultSuffix);
        // A full path from the last time opens its folder; the plain name opens the start
        // folder.
        dialog.selectFile(request.fileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    // A cancelled dialog leaves lastPath_ as it was, so the earlier choice is offered again.
    if (path.isEmpty())
        return path;
    // Stored as an absolute path with Qt's forward slashes; only the returned text is converted.
    lastPath_ = QFileInfo(path).absoluteFilePath();
    // As the system writes paths (backslashes on Windows): the path goes into captions and
    // messages.
    return QDir::toNativeSeparators(path);
}

QString AskFolder(QWidget* parent, const QString& title, const QString& current) {
    FileDialogRequest request;
    request.mode = FileDialogRequest::Mode::Folder;
    request.title = title;
    request.directory = current.isEmpty() ? StartFolder() : current;
    if (Hook())
        return Hook()(request);
    return QFileDialog::getExistingDirectory(parent, request.title, request.directory);
}

} // namespace qn520
