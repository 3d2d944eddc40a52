#pragma once

#include "logs/reader/LogTreeNode.h"

#include <memory>

namespace vorn::logs {

// A node at the top of the log window's tree, a run or a batch run: it has no parent, always
// shows its disclosure and shows whatever the filter, and keeps its own row.
class TopLogTreeNode : public LogTreeNode {
public:
    LogTreeNode* treeParent() const override { return nullptr; }
    bool isExpandable() const override { return true; }
    bool matchesFiltering() const override { return true; }
    std::shared_ptr<LogTreeItem> viewItem() const override { return viewItem_; }
    void setViewItem(std::shared_ptr<LogTreeItem> item) override { viewItem_ = std::move(item); }

private:
    std::shared_ptr<LogTreeItem> viewItem_;
};

} // namespace vorn::logs
