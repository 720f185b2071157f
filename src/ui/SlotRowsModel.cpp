/*
 * Counts the listed slots and finds a slot's row by binary search, so the list must be in
 * ascending order.
 */
#include "SlotRowsModel.h"

#include <algorithm>

namespace qn520 {

int SlotRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(indexes_.size());
}

int SlotRowsModel::rowOf(int slot) const {
    const auto it = std::lower_bound(indexes_.begin(), indexes_.end(), slot);
    return it != indexes_.end() && *it == slot ? int(it - indexes_.begin()) : -1;
}

} // namespace qn520
