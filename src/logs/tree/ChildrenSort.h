#pragma once

#include <QList>

#include <atomic>
#include <memory>
#include <vector>

namespace vorn::logs {

class LogTreeNode;

// A folder's data children put in the order their rows take (LogTreeItem::sortStringOf), on a
// thread of Qt's global pool, so that the window goes on while a folder of 100,000 is sorted.
// The names are read on that thread: the sort holds whatever owns the nodes until it is done.
class ChildrenSort {
public:
    static std::shared_ptr<ChildrenSort> start(QList<LogTreeNode*> nodes,
                                               std::shared_ptr<const void> nodesOwner);

    bool done() const { return done_.load(std::memory_order_acquire); }
    // The nodes in order, once done; empty before.
    std::vector<LogTreeNode*> takeOrder();

private:
    std::vector<LogTreeNode*> nodes_;
    std::shared_ptr<const void> owner_;
    std::atomic<bool> done_{false};
};

} // namespace vorn::logs
