// The log tree's rows below a row with many children, coming in the background.
#include "logs/tree/LogTreeModel.h"

#include "logs/reader/LogItem.h"
#include "logs/reader/RunLogReading.h"
#include "logs/tree/ChildrenSort.h"

#include <algorithm>
#include <utility>

namespace vorn::logs {

namespace {

// How long one slice of making rows holds the window, about; rows made between two looks at
// the clock.
constexpr qint64 kSliceNs = 4'000'000;
constexpr std::size_t kRowsPerClockLook = 256;
// The first batch of rows to go in; each batch after it is as large as all before it, so the
// view, which lays out every row of an unfolded folder again at each insertion, lays out each
// row about twice in all.
constexpr std::size_t kFirstBatch = 1000;
// How often the window looks whether a sort is done while no rows are being made.
constexpr int kSortLookMs = 5;

} // namespace

bool LogTreeModel::fillLater(LogTreeItem& row, const QList<LogTreeNode*>& wanted) const {
    RunLogReading* run = row.runLog();
    if (const LogItem* item = row.logItem()) run = item->runLog();
    std::shared_ptr<const void> owner = run ? run->treeOwner() : nullptr;
    if (!owner) return false;
    Fill fill;
    fill.row = row.weak_from_this();
    fill.sort = ChildrenSort::start(wanted, std::move(owner));
    fills_.push_back(std::move(fill));
    row.setLoading(true);
    if (!fillTimer_.isActive()) fillTimer_.start(kSortLookMs);
    return true;
}

LogTreeModel::Fill* LogTreeModel::fillOf(const LogTreeItem& row) {
    const auto found = std::find_if(fills_.begin(), fills_.end(), [&row](const Fill& fill) {
        return fill.row.lock().get() == &row;
    });
    return found == fills_.end() ? nullptr : &*found;
}

void LogTreeModel::fillSlices() {
    QElapsedTimer clock;
    clock.start();
    bool making = false;
    for (std::size_t i = 0; i < fills_.size();) {
        const std::shared_ptr<LogTreeItem> row = fills_[i].row.lock();
        const QModelIndex parentIndex = row ? indexFor(row.get()) : QModelIndex();
        // A row taken out of the tree, or reset, takes no more rows.
        if (!parentIndex.isValid() || !row->childrenBuilt()) {
            if (row) row->setLoading(false);
            fills_.erase(fills_.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (fills_[i].sort && !fills_[i].sort->done()) {
            ++i;
            continue;
        }
        if (!fillSlice(fills_[i], *row, parentIndex, clock)) {
            making = true;
            ++i;
            continue;
        }
        const bool stale = fills_[i].stale;
        fills_.erase(fills_.begin() + std::ptrdiff_t(i));
        row->setLoading(false);
        // Only its name changed: a change to its counts column would have the view fit that
        // column again, laying out every row at once on top of this turn's work.
        const QModelIndex name = indexFor(row.get());
        emit dataChanged(name, name);
        if (stale) sync(*row);
    }
    if (fills_.empty())
        fillTimer_.stop();
    else
        fillTimer_.setInterval(making ? 0 : kSortLookMs);
}

bool LogTreeModel::fillSlice(Fill& fill, LogTreeItem& row, const QModelIndex& parentIndex,
                             const QElapsedTimer& clock) {
    if (fill.sort) {
        fill.order = fill.sort->takeOrder();
        fill.sort.reset();
        fill.ready.reserve(std::min(fill.order.size(), kFirstBatch));
        // The rows take no more room than they need once all are in, a hidden-items row
        // included, and are never moved to a larger block while they come.
        row.reserveChildren(int(row.children().size() + fill.order.size()) + 1);
    }
    // A slice makes no more than its batch, so the view hears of the rows in the same doubling
    // batches however fast the machine is.
    const std::size_t batchSize = std::max(kFirstBatch, fill.inserted);
    while (fill.made < fill.order.size() && fill.ready.size() < batchSize &&
           clock.nsecsElapsed() < kSliceNs) {
        const std::size_t end = std::min({fill.order.size(), fill.made + kRowsPerClockLook,
                                          fill.made + batchSize - fill.ready.size()});
        for (; fill.made < end; ++fill.made)
            fill.ready.push_back(LogTreeItem::forNode(fill.order[fill.made], &row, context_));
    }
    const bool all = fill.made == fill.order.size();
    if (fill.ready.empty() || (!all && fill.ready.size() < batchSize)) return all;
    // The fill is not looked at once the views hear of the rows: they may start another.
    std::vector<std::shared_ptr<LogTreeItem>> batch = std::exchange(fill.ready, {});
    fill.inserted += batch.size();
    fill.ready.reserve(std::min(fill.order.size() - fill.made, fill.inserted));
    const int at = int(row.children().size());
    beginInsertRows(parentIndex, at, at + int(batch.size()) - 1);
    row.insertChildren(at, std::move(batch));
    endInsertRows();
    return all;
}

} // namespace vorn::logs
