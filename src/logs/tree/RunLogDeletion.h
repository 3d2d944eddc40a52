#pragma once

#include <QList>
#include <QStringList>

namespace vorn::model {
class AbstractRunLog;
}

namespace vorn::logs {

class LogTreeItem;

// What deleting rows of the log takes away: the records of top-level runs and of batch runs,
// and the run-log and details files of each run among them (a batch's member runs included).
// Runs under way, runs inside a batch, items and events are left alone.
struct RunLogDeletion {
    QList<model::AbstractRunLog*> records;
    QStringList files;

    static RunLogDeletion forRows(const QList<LogTreeItem*>& rows);
};

} // namespace vorn::logs
