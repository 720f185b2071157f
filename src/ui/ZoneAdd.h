#pragma once

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace qn520 {

// The dialog that adds one zone lamp line to, or edits one line of, the Zone Lamps dialog's
// list. It writes its result straight into that list and never touches the zone lamp list of
// the window. A new one is made for every edit or add and destroyed after it.
class TAddZoneFrm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kAdding = 1;
    static constexpr int kEditing = 0;

    // zoneList is the owner's list box; owner is the Zone Lamps dialog it opens over.
    TAddZoneFrm(QListWidget& zoneList, QWidget* owner);

    // Adding (the default, title "Add Zone Lamp", fields empty) appends a line; editing
    // replaces line editIndex and shows the line's name and ID parts as they are, titled
    // "Zone Lamp Edit".
    void SetEditing(int editIndex, const QString& name, const QString& id);
    int mode() const { return mode_; }
    int editIndex() const { return editIndex_; }

    // The line this dialog writes: name and ID without leading and trailing blanks and
    // control characters, joined by "=".
    static QString EntryText(const QString& name, const QString& id);

    void OKBtnClick();
    void CancelBtnClick();

private:
    QListWidget& zoneList_;
    int mode_ = kAdding;
    int editIndex_ = -1;
    QLineEdit* ZNameTxt;
    QLineEdit* ZIDTxt;
    QPushButton* CancelBtn;
    QPushButton* OKBtn;
};

// Removes leading and trailing characters up to and including the blank (U+0000 to U+0020).
QString TrimBlanks(const QString& text);

} // namespace qn520
