#pragma once

#include "model/ZoneLampList.h"

#include <QStyledItemDelegate>

namespace qn520 {

// The editors of the All Devices table's cells, each of its kind and with the Device Data
// page's limits: the type and the priority as choices, the yes/no columns as a check box, the
// outputs and the zone lamps as check lists, the numbers, the capcode and the text as fields
// of their lengths. Each gives the model the cell's text in the form an import reads.
class DeviceCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    DeviceCellDelegate(const ZoneLampList& zones, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    const ZoneLampList& zones_;
};

} // namespace qn520
