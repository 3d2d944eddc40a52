#pragma once

#include <QList>

#include <atomic>
#include <cstdint>
#include <memory>

namespace vorn::logs {

class LogTreeItem; // the log tree's row object
class SeveritySet;
struct LogFilter;

// What every object shown in the log window answers: its place in the tree, the row that
// shows it and whether the current filter lets it show. Filtering runs on the main thread.
class LogTreeNode {
public:
    virtual ~LogTreeNode() = default;

    virtual QList<LogTreeNode*> treeChildren() = 0;
    virtual LogTreeNode* treeParent() const = 0;
    virtual bool isExpandable() const { return false; }

    virtual std::shared_ptr<LogTreeItem> viewItem() const { return viewItem_; }
    virtual void setViewItem(std::shared_ptr<LogTreeItem> item) { viewItem_ = std::move(item); }

    virtual bool matchesFiltering() const { return matchesFiltering_; }
    void setMatchesFiltering(bool matches) { matchesFiltering_ = matches; }
    // Stores whether the object (and, for containers, whatever below it) shows under the filter.
    virtual void filterItemAndChildren(const LogFilter& filter) = 0;

    // The severity set that holds the object (0 success, 1 warning, 2 error), -1 for none.
    int severitySet() const { return severitySet_.load(std::memory_order_acquire); }

private:
    friend class SeveritySet;
    std::atomic<std::int8_t> severitySet_{-1};
    std::shared_ptr<LogTreeItem> viewItem_;
    bool matchesFiltering_ = false;
};

} // namespace vorn::logs
