/*
 * Sorts the chosen rows into the records to delete and gathers the files that go with them. It
 * only collects: nothing is removed here.
 */
#include "logs/tree/RunLogDeletion.h"

#include "core/model/BatchRunLog.h"
#include "core/model/RunLog.h"
#include "logs/reader/LogTreeNode.h"
#include "logs/reader/RunValidation.h"
#include "logs/tree/LogTreeItem.h"

namespace vorn::logs {

namespace {

void addFilesOf(model::RunLog& run, QStringList& files) {
    // A path that came back as an error is left out, and the run's other file is still listed.
    for (const Result<QString>& path : {run.logFilePath(), run.detailsFilePath()})
        if (path.ok()) files << path.value();
}

} // namespace

RunLogDeletion RunLogDeletion::forRows(const QList<LogTreeItem*>& rows) {
    RunLogDeletion deletion;
    for (const LogTreeItem* row : rows) {
        auto* record = dynamic_cast<model::AbstractRunLog*>(row->dataItem());
        // Skips rows whose data is no run record, and a record already collected, whose files
        // would otherwise be listed twice.
        if (!record || deletion.records.contains(record) || runIsUnderWay(*record)) continue;
        if (auto* batch = dynamic_cast<model::BatchRunLog*>(record)) {
            for (model::RunLog* member : batch->scriptRuns())
                addFilesOf(*member, deletion.files);
        } else if (auto* run = dynamic_cast<model::RunLog*>(record); run && !row->parent()) {
            addFilesOf(*run, deletion.files);
        } else {
            // A run under a parent row must not reach the line that collects records. When a batch
            // and its member are both chosen, the member's files thus come in once, through the
            // batch.
            continue;
        }
        deletion.records << record;
    }
    return deletion;
}

} // namespace vorn::logs
