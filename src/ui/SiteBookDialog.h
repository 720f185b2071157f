#pragma once

#include "book/SiteBook.h"
#include "model/Configuration.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace qn520 {

// The "Site Book" dialog: the book's folder ("Choose..." picks another), its controllers, and
// the chosen controller's versions (date, author, what happened). One chosen version shows its
// differences from the tool's values in the compare table; two chosen versions show theirs,
// older first. "Open This Version" hands the version's file to the window, which opens it as a
// configuration of its own, without a file; "Record Now" records the tool's configuration as a new
// version of the chosen controller or of a new name.
class TSiteBookFrm : public QDialog {
    Q_OBJECT
public:
    // toolConfiguration gives the tool's values when they are compared or recorded.
    TSiteBookFrm(const QString& folder, std::function<Configuration()> toolConfiguration,
                 QWidget* parent = nullptr);

    // The book shown now; empty when none is open.
    QString folder() const;
    // Opens the book in folder (made when there is none) and lists its controllers.
    void OpenBook(const QString& folder);

    void ChooseBtnClick();
    void ControllerLstChange();
    void VersionGridChange();
    void OpenBtnClick();
    void RecordBtnClick();

signals:
    // "Open This Version": the version's file as it is stored, and how to name its source.
    void versionOpened(const QByteArray& bytes, const QString& source);

private:
    QString CurrentName() const;
    void ShowDifferences(const QList<Difference>& differences, const QString& firstName,
                         const QString& secondName, const QString& summary);
    void ShowControllers(const QString& select);

    std::optional<SiteBook> book_;
    std::function<Configuration()> toolConfiguration_;
    QList<BookVersion> versions_;

    QLineEdit* FolderTxt;
    QPushButton* ChooseBtn;
    QListWidget* ControllerLst;
    QTableWidget* VersionGrid;
    QLabel* DiffLbl;
    QTableWidget* DiffGrid;
    QPushButton* OpenBtn;
    QPushButton* RecordBtn;
    QPushButton* CloseBtn;
};

// Asks for a controller's name in the book, suggested filled in; empty when the user cancels.
QString AskBookName(QWidget* parent, const QString& question, const QString& suggested);

// Records configuration in the book at folder as name's new version; the status text that says
// what happened, or the error, shown in a message box.
QString RecordInBook(QWidget* parent, const QString& folder, const QString& name,
                     const Configuration& configuration, const QString& whatHappened);

} // namespace qn520
