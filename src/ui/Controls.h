#pragma once

#include <QFont>
#include <QSize>
#include <QString>

class QCheckBox;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace qn520 {

class UpDown;

// Small builders for the controls of the windows: each gets its object name and an accessible
// name equal to its label or caption.

// An edit. pattern, when given, is the regular expression of what can be typed (e.g.
// "[0-9]{0,3}" for three digits); like a length limit it applies to typing and pasting only,
// so a longer value that the program writes is shown whole and can still be shortened.
QLineEdit* NewEdit(QWidget* parent, const QString& objectName, const QString& accessibleName,
                   const QString& pattern = QString());
// An edit for digits only, at most maxDigits of them (no limit when 0).
QLineEdit* NewDigitsEdit(QWidget* parent, const QString& objectName, const QString& accessibleName,
                         int maxDigits);
QCheckBox* NewCheck(QWidget* parent, const QString& objectName, const QString& caption);
QPushButton* NewButton(QWidget* parent, const QString& objectName, const QString& caption);
// An edit of the given width with its up-down beside it (on its left when upDownLeft), in one
// row that keeps them together.
QHBoxLayout* EditWithUpDown(QLineEdit* edit, UpDown* upDown, int width, bool upDownLeft = false);

// The windows' font: Tahoma where it is installed, else the desktop's own family, at the
// given height in pixels.
QFont TahomaFont(const QFont& base, int pixelSize);

// A dialog of fixed client size in the windows' font (11 pixels), with no title-bar buttons
// beyond what the desktop insists on.
void SetUpDialog(QDialog* dialog, const QString& objectName, const QString& title, QSize size);

// A label, tied to the control it names (buddy) when there is one.
QLabel* NewLabel(QWidget* parent, const QString& text, QWidget* buddy = nullptr);

} // namespace qn520
