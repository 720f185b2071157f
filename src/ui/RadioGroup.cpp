/*
 * Builds a grid of radio buttons on a QButtonGroup whose button ids are the item indexes. The
 * selection is not stored a second time: itemIndex reads the checked id and setItemIndex checks
 * the button with that id. A click and a call of setItemIndex both end in idToggled, which first
 * moves the Tab stop and then emits itemIndexChanged.
 */
#include "RadioGroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

#include <algorithm>

namespace qn520 {

RadioGroup::RadioGroup(const QString& objectName, const QString& title, const QStringList& items,
                       int columns, QWidget* parent)
    : QGroupBox(title, parent), group_(new QButtonGroup(this)) {
    setObjectName(objectName);
    setAccessibleName(title);
    auto* layout = new QGridLayout(this);
    // An untitled group is a plain row of items without a frame.
    setFlat(title.isEmpty());
    if (title.isEmpty())
        layout->setContentsMargins(2, 0, 2, 0);
    else
        layout->setContentsMargins(6, 4, 6, 2);
    layout->setVerticalSpacing(2);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        button->setObjectName(QStringLiteral("%1_%2").arg(objectName).arg(i));
        button->setAccessibleName(items[i]);
        group_->addButton(button, i);
        // With 2 columns, item 3 lands in row 1, column 1.
        layout->addWidget(button, i / columns, i % columns);
    }
    // Moving the selection toggles two buttons, the old one off and the new one on. Only the one
    // switched on is passed on, so listeners hear of one change.
    connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        UpdateTabStop();
        if (checked)
            emit itemIndexChanged(id);
    });
    // No item is checked yet, so no toggle has set the focus policies.
    UpdateTabStop();
}

void RadioGroup::UpdateTabStop() {
    // Tab stops at the selected item only (the first when none is); the arrow keys move on.
    const int tabStop = std::max(itemIndex(), 0);
    for (QAbstractButton* button : group_->buttons())
        button->setFocusPolicy(group_->id(button) == tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

int RadioGroup::itemIndex() const {
    return group_->checkedId();
}

void RadioGroup::setItemIndex(int index) {
    // An index without a button, such as -1, leaves the selection as it is. Setting the item that
    // is already selected toggles nothing and so emits nothing.
    if (auto* button = group_->button(index))
        button->setChecked(true);
}

int RadioGroup::count() const {
    return int(group_->buttons().size());
}

} // namespace qn520
