/*
 * Duplicates a cell's selection flag and entry pointer, so both cells refer to the same entry.
 */
#include "logs/tree/LogViewCell.h"

namespace vorn::logs {

LogViewCell* LogViewCell::copy(QObject* parent) const {
    auto* cell = new LogViewCell(parent);
    cell->selected_ = selected_;
    cell->entry_ = entry_;
    return cell;
}

} // namespace vorn::logs
