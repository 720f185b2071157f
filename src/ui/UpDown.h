#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace qn520 {

// An up-down attached to an edit. Its position always lies in [minimum, maximum]: it is the
// number in the edit while that text is a whole number inside the range, and otherwise the
// last such number (the edit keeps whatever was typed, e.g. 75 in a minute field). A click on
// an arrow, or the Up and Down keys in the edit, step the position and write it into the
// edit; setting the position writes it too. The edit's change signal fires for every write
// that changes its text.
class UpDown : public QWidget {
    Q_OBJECT
public:
    UpDown(QLineEdit* associate, int minimum, int maximum, QWidget* parent = nullptr);

    int position() const;
    // Clamps into the range and writes the number into the edit.
    void setPosition(int position);
    // One click: steps is +1 for up, -1 for down. The result is clamped into the range.
    void step(int steps);

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    QLineEdit* associate() const { return edit_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SyncFromText() const;

    QLineEdit* edit_;
    int minimum_;
    int maximum_;
    mutable int position_;
    QToolButton* up_;
    QToolButton* down_;
};

} // namespace qn520
