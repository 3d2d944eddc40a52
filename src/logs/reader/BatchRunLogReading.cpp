/*
 * Lists a batch's runs as tree nodes, sorted by a number read from each run's parent script, and
 * hands a filter to each of those nodes.
 */
#include "logs/reader/BatchRunLogReading.h"

#include "core/model/RunLog.h"
#include "logs/reader/RunLogReading.h"

#include <algorithm>

namespace vorn::logs {

QList<LogTreeNode*> BatchRunLogReading::treeChildren() {
    QList<model::RunLog*> runs = scriptRuns();
    const auto order = [](const model::RunLog* run) {
        return run->valueForKeyPath(u"parentScript.order").toDouble();
    };
    // Stable, so runs with equal orders stay in the sequence scriptRuns() gave them.
    std::stable_sort(runs.begin(), runs.end(), [&](const model::RunLog* a, const model::RunLog* b) {
        return order(a) < order(b);
    });
    QList<LogTreeNode*> nodes;
    // Runs that are not tree nodes are left out.
    for (model::RunLog* run : runs)
        if (auto* node = dynamic_cast<LogTreeNode*>(run)) nodes.append(node);
    return nodes;
}

void BatchRunLogReading::filterItemAndChildren(const LogFilter& filter) {
    for (LogTreeNode* child : treeChildren())
        child->filterItemAndChildren(filter);
}

} // namespace vorn::logs
