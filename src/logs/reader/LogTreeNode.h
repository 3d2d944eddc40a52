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

    // The row that shows the object, if any. Kept by each kind of object where it costs least:
    // a log holds a great many items and events, and few of them are ever shown.
    virtual std::shared_ptr<LogTreeItem> viewItem() const = 0;
    virtual void setViewItem(std::shared_ptr<LogTreeItem> item) = 0;

    virtual bool matchesFiltering() const { return matchesFiltering_; }
    void setMatchesFiltering(bool matches) { matchesFiltering_ = matches; }
    // Stores whether the object (and, for containers, whatever below it) shows under the filter.
    virtual void filterItemAndChildren(const LogFilter& filter) = 0;

    // The severity set that holds the object (0 success, 1 warning, 2 error), -1 for none.
    int severitySet() const { return severitySet_.load(std::memory_order_acquire); }

private:
    friend class SeveritySet;
    // Small, and last: a subclass's own small fields follow them in the same word.
    std::atomic<std::int8_t> severitySet_{-1};
    bool matchesFiltering_ = false;
};

} // namespace vorn::logs
