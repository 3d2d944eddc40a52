/*
 * Sorts a copy of the node list on a pool thread while the caller polls done and then fetches the
 * result with takeOrder.
 */
#include "logs/tree/ChildrenSort.h"

#include "logs/tree/LogTreeItem.h"
#include "logs/tree/SortStrings.h"

#include <QThreadPool>

namespace vorn::logs {

std::shared_ptr<ChildrenSort> ChildrenSort::start(QList<LogTreeNode*> nodes,
                                                  std::shared_ptr<const void> nodesOwner) {
    auto sort = std::make_shared<ChildrenSort>();
    sort->nodes_.assign(nodes.begin(), nodes.end());
    sort->owner_ = std::move(nodesOwner);
    // The task holds the sort too, so it outlives a caller that drops it.
    QThreadPool::globalInstance()->start([sort] {
        sortBySortStrings(sort->nodes_, &LogTreeItem::sortStringOf);
        // Let go here: the window may have let go of the nodes meanwhile.
        sort->owner_.reset();
        // Pairs with the acquire in done: whoever sees true also sees the sorted nodes.
        sort->done_.store(true, std::memory_order_release);
    });
    return sort;
}

std::vector<LogTreeNode*> ChildrenSort::takeOrder() {
    return done() ? std::move(nodes_) : std::vector<LogTreeNode*>();
}

} // namespace vorn::logs
