#pragma once

#include "core/model/BatchRunLog.h"
#include "logs/LogTreeNode.h"

namespace vorn::logs {

// The application's class for the entity "BatchRunLog": in the log window a batch run shows
// the runs of its member scripts below it.
class BatchRunLogReading : public model::BatchRunLog, public LogTreeNode {
public:
    // The member runs, by their scripts' "order".
    QList<LogTreeNode*> treeChildren() override;
    LogTreeNode* treeParent() const override { return nullptr; }
    bool isExpandable() const override { return true; }
    bool matchesFiltering() const override { return true; }
    std::shared_ptr<LogTreeItem> viewItem() const override { return viewItem_; }
    void setViewItem(std::shared_ptr<LogTreeItem> item) override { viewItem_ = std::move(item); }
    void filterItemAndChildren(const LogFilter& filter) override;

private:
    std::shared_ptr<LogTreeItem> viewItem_;
};

} // namespace vorn::logs
