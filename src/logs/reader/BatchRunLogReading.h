#pragma once

#include "core/model/BatchRunLog.h"
#include "logs/reader/TopLogTreeNode.h"

namespace vorn::logs {

// The application's class for the entity "BatchRunLog": in the log window a batch run shows
// the runs of its member scripts below it.
class BatchRunLogReading : public model::BatchRunLog, public TopLogTreeNode {
public:
    // The member runs, by their scripts' "order".
    QList<LogTreeNode*> treeChildren() override;
    void filterItemAndChildren(const LogFilter& filter) override;
};

} // namespace vorn::logs
