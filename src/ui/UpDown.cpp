#include "UpDown.h"

#include "model/Numbers.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qn520 {

UpDown::UpDown(QLineEdit* associate, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), edit_(associate), minimum_(minimum), maximum_(maximum), position_(minimum),
      up_(new QToolButton(this)), down_(new QToolButton(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Each arrow half as high as the edit, so the pair stands beside it at any font.
    const int arrowHeight = std::max(11, edit_->sizeHint().height() / 2);
    for (auto* button : {up_, down_}) {
        // The arrows are for the mouse; the keyboard steps with Up and Down in the edit.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRepeat(true);
        button->setFixedSize(arrowHeight * 16 / 11, arrowHeight);
        button->setIconSize(QSize(arrowHeight * 7 / 11, arrowHeight * 5 / 11));
        layout->addWidget(button);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setObjectName(QStringLiteral("up"));
    down_->setObjectName(QStringLiteral("down"));
    up_->setAccessibleName(tr("Up"));
    down_->setAccessibleName(tr("Down"));
    setFocusPolicy(Qt::NoFocus);

    connect(up_, &QToolButton::clicked, this, [this] { step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
    // Connected before any handler of the edit, so the position is current when they run.
    connect(edit_, &QLineEdit::textChanged, this, [this] { SyncFromText(); });
    edit_->installEventFilter(this);
    SyncFromText();
}

void UpDown::SyncFromText() const {
    const auto value = ParseInteger(edit_->text());
    if (value && *value >= minimum_ && *value <= maximum_)
        position_ = *value;
}

int UpDown::position() const {
    SyncFromText();
    return position_;
}

void UpDown::setPosition(int position) {
    position_ = std::clamp(position, minimum_, maximum_);
    edit_->setText(QString::number(position_));
}

void UpDown::step(int steps) {
    // Wide enough that no step leaves int before the clamp.
    const long long next = static_cast<long long>(position()) + steps;
    setPosition(int(std::clamp<long long>(next, minimum_, maximum_)));
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress && isEnabled()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            step(key->key() == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qn520
