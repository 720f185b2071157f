#include "StatusHint.h"

#include <QEvent>
#include <QStatusBar>

#include <algorithm>

namespace qn520 {
namespace {

// The status bar draws its message from this x up to 2 pixels before the first widget
// beside it.
constexpr int kMessageLeft = 6;
constexpr int kMessageGap = 2;

} // namespace

StatusHint::StatusHint(QStatusBar* bar) : QLabel(bar), bar_(bar) {
    setTextFormat(Qt::PlainText);
    hide();
    bar_->installEventFilter(this);
    connect(bar_, &QStatusBar::messageChanged, this, [this] { FitRoom(); });
}

void StatusHint::setHint(const QString& text) {
    hint_ = text;
    setToolTip(text);
    setAccessibleName(text);
    FitRoom();
    Elide();
    setVisible(!text.isEmpty());
}

QSize StatusHint::sizeHint() const {
    return {fontMetrics().horizontalAdvance(hint_), QLabel::sizeHint().height()};
}

QSize StatusHint::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

int StatusHint::MessageEnd() const {
    return kMessageLeft + bar_->fontMetrics().horizontalAdvance(bar_->currentMessage()) +
           kMessageGap + fontMetrics().averageCharWidth();
}

void StatusHint::FitRoom() {
    // At most what the bar has right of the message; the layout's own margins are taken off
    // once the label is placed (moveEvent).
    setMaximumWidth(std::max(0, bar_->width() - MessageEnd()));
}

void StatusHint::moveEvent(QMoveEvent* event) {
    QLabel::moveEvent(event);
    const int overlap = MessageEnd() - x();
    if (overlap > 0)
        setMaximumWidth(std::max(0, width() - overlap));
}

void StatusHint::Elide() {
    setText(fontMetrics().elidedText(hint_, Qt::ElideRight, width()));
}

bool StatusHint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == bar_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        FitRoom();
    return QLabel::eventFilter(watched, event);
}

void StatusHint::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    Elide();
}

} // namespace qn520
