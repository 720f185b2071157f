#pragma once

#include <QAbstractTableModel>

#include <utility>
#include <vector>

namespace qn520 {

// A table model whose rows are device slots, in slot order: what the tables of the All
// Devices tab share. The slots are listed by the model over it (setListedSlots).
class SlotRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // What the columns sort by.
    static constexpr int kSortRole = Qt::UserRole;
    // The slot index of a row, in every column.
    static constexpr int kSlotRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

    // The slot of a row; the row of a slot (-1 when it is not listed).
    int slotAt(int row) const { return indexes_.at(std::size_t(row)); }
    int rowOf(int slot) const;

protected:
    const std::vector<int>& listedSlots() const { return indexes_; }
    // Within a model reset.
    void setListedSlots(std::vector<int> indexes) { indexes_ = std::move(indexes); }

private:
    std::vector<int> indexes_;
};

} // namespace qn520
