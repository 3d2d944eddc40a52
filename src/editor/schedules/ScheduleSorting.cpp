/*
 * Sorts row indexes rather than the rows themselves. The column's key is compared first, then the
 * scripts' uuids, and stable_sort keeps whatever is still equal in its incoming order. Missing
 * scripts and missing dates count as smaller than present ones.
 */
#include "editor/schedules/ScheduleSorting.h"

#include "core/model/BatchScript.h"
#include "core/model/Script.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace vorn::editor {

namespace {

// -1, 0 or 1 as a is before, with or after b; none before a value.
template <typename T> int compareOptional(const std::optional<T>& a, const std::optional<T>& b) {
    // With a missing and b set this gives 0 - 1 = -1, so a comes first; with both missing it gives
    // 0 and the uuids decide.
    if (!a || !b) return int(bool(a)) - int(bool(b));
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
}

int compareKeys(const ScheduleSortRow& a, const ScheduleSortRow& b, int column,
                const std::vector<std::optional<QDateTime>>& lastRuns, int i, int j) {
    const model::Script* x = a.script;
    const model::Script* y = b.script;
    if (!x || !y) return int(bool(x)) - int(bool(y));
    switch (column) {
    case kSortByKindAndOrder: {
        const bool xBatch = dynamic_cast<const model::BatchScript*>(x);
        const bool yBatch = dynamic_cast<const model::BatchScript*>(y);
        if (xBatch != yBatch) return xBatch ? 1 : -1;
        return compareOptional(std::optional(x->order()), std::optional(y->order()));
    }
    case kSortByName:
        return x->name().compare(y->name());
    case kSortByLastRun:
        return compareOptional(lastRuns[size_t(i)], lastRuns[size_t(j)]);
    case kSortByNextRun:
        return compareOptional(a.nextRun, b.nextRun);
    default:
        return 0;
    }
}

} // namespace

QList<int> sortedScheduleRows(const QList<ScheduleSortRow>& rows, int column, bool ascending) {
    QList<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // A column without a key returns the identity order, whatever the direction: three rows give
    // 0, 1, 2.
    if (column < kSortByKindAndOrder || column > kSortByNextRun) return order;
    // Each script's last run is looked up once, not at every comparison.
    std::vector<std::optional<QDateTime>> lastRuns(size_t(rows.size()));
    if (column == kSortByLastRun)
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i].script) lastRuns[size_t(i)] = rows[i].script->lastRun();
    const auto ascendingLess = [&](int i, int j) {
        const ScheduleSortRow& a = rows[i];
        const ScheduleSortRow& b = rows[j];
        if (const int keys = compareKeys(a, b, column, lastRuns, i, j)) return keys < 0;
        const QString xUuid = a.script ? a.script->uuid() : QString();
        const QString yUuid = b.script ? b.script->uuid() : QString();
        return xUuid < yUuid;
    };
    std::stable_sort(order.begin(), order.end(), [&](int i, int j) {
        // Descending swaps the arguments instead of negating the result. Negation would make two
        // equal rows each less than the other, which breaks the strict ordering std::stable_sort
        // requires.
        return ascending ? ascendingLess(i, j) : ascendingLess(j, i);
    });
    return order;
}

} // namespace vorn::editor
