#pragma once

#include <QLabel>

class QStatusBar;

namespace qn520 {

// A hint beside the status bar's message. It takes only the room the message leaves, so the
// message is never covered, and shows as much of its text as fits there, ending in "...";
// the whole text is its tool tip and its accessible name.
class StatusHint : public QLabel {
    Q_OBJECT
public:
    explicit StatusHint(QStatusBar* bar);

    // Shows the hint; an empty text hides it.
    void setHint(const QString& text);
    const QString& hint() const { return hint_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    // Leaves the message its width, and elides the text to the width the label has.
    void FitRoom();
    void Elide();
    // Where the message ends, with a gap after it.
    int MessageEnd() const;

    QStatusBar* bar_;
    QString hint_;
};

} // namespace qn520
