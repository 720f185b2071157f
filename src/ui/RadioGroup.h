#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

namespace qn520 {

// A group of radio items with an item index: item i is the i-th caption. The items are laid
// out row by row in the given number of columns; the arrow keys move between them.
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    RadioGroup(const QString& objectName, const QString& title, const QStringList& items,
               int columns, QWidget* parent = nullptr);

    // The selected item, -1 when none is.
    int itemIndex() const;
    void setItemIndex(int index);
    int count() const;

signals:
    // Another item has been selected.
    void itemIndexChanged(int index);

private:
    void UpdateTabStop();

    QButtonGroup* group_;
};

} // namespace qn520
