#pragma once

#include <QFont>
#include <QRect>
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
// Keeps what is typed or pasted into an edit within Windows-1252, the controller's code page: a
// text holding a character it lacks is refused as typed, instead of reaching the controller
// as "?". Texts that the program writes are shown as they are.
void KeepToAnsi(QLineEdit* edit);
// An edit for digits only, at most maxDigits of them (no limit when 0).
QLineEdit* NewDigitsEdit(QWidget* parent, const QString& objectName, const QString& accessibleName,
                         int maxDigits);
QCheckBox* NewCheck(QWidget* parent, const QString& objectName, const QString& caption);
QPushButton* NewButton(QWidget* parent, const QString& objectName, const QString& caption);
// An edit as wide as digits digits (SetWidthForDigits) with its up-down beside it (on its left
// when upDownLeft), in one row that keeps them together.
QHBoxLayout* EditWithUpDown(QLineEdit* edit, UpDown* upDown, int digits, bool upDownLeft = false);
// Gives an edit the width it needs, at its font and in its style, to show that many digits
// and the cursor after them.
void SetWidthForDigits(QLineEdit* edit, int digits);

// The windows' font: Tahoma where it is installed, else the desktop's own family. pixelSize
// is its height at the usual desktop font (12 pixels); a larger desktop font makes it larger
// in proportion, so the tool follows the user's choice of a larger font.
QFont TahomaFont(const QFont& base, int pixelSize);

// A length of the windows as drawn for their 11-pixel font, at the font the widget has now:
// the same length at that font, longer in proportion at a larger one.
int AtFont(const QWidget* widget, int pixels);
QSize AtFont(const QWidget* widget, QSize size);
QRect AtFont(const QWidget* widget, QRect rect);

// A dialog in the windows' font, its client size the given size drawn for the 11-pixel font
// (AtFont), with no title-bar buttons beyond what the desktop insists on.
void SetUpDialog(QDialog* dialog, const QString& objectName, const QString& title, QSize size);

// A label, tied to the control it names (buddy) when there is one.
QLabel* NewLabel(QWidget* parent, const QString& text, QWidget* buddy = nullptr);

// Lets the style's animation of a control (the moving stripes of a progress bar without a
// share, some 30 frames a second) repaint it at most once per intervalMs: the animation goes
// on and is drawn at its latest step a few times a second. A bar in the status bar repaints
// the status bar's text beneath it with every frame, for the whole of a long transfer.
void PaceStyleAnimation(QWidget* widget, int intervalMs);

} // namespace qn520
