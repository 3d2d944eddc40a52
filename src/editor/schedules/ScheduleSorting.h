#pragma once

#include <QDateTime>
#include <QList>

#include <optional>

namespace vorn::model {
class Script;
}

namespace vorn::editor {

// What a row of the scheduled scripts' table is sorted by: its script and its next run.
struct ScheduleSortRow {
    const model::Script* script = nullptr;
    std::optional<QDateTime> nextRun;
};

// The columns the table sorts by; any other keeps the rows as they came.
enum ScheduleSortColumn : int {
    kSortByKindAndOrder = -1, // run scripts before batch scripts, each kind by "order"
    kSortByName = 0,
    kSortByLastRun = 1, // scripts that never ran first
    kSortByNextRun = 2, // rows without a next run first
};

// The order of the rows, as indexes into them. Rows whose keys are equal are told apart by their
// scripts' uuids, and rows of one script keep the order they came in, so the same rows always
// sort the same way. Descending reverses the ascending order.
QList<int> sortedScheduleRows(const QList<ScheduleSortRow>& rows, int column, bool ascending);

} // namespace vorn::editor
