/*
 * Derives a batch record's counts, validity and live log from its member runs anew on each
 * request, so nothing here has to be updated when a member changes.
 */
#include "core/model/BatchRunLog.h"

#include "core/model/RunLog.h"
#include "core/model/Script.h"

#include <algorithm>

namespace vorn::model {

QList<RunLog*> BatchRunLog::scriptRuns() const {
    return toManyAs<RunLog>(u"scriptRuns");
}

namespace {
template <typename Count> quint32 sum(const QList<RunLog*>& runs, Count count) {
    quint32 total = 0;
    for (const RunLog* run : runs)
        total += count(*run);
    return total;
}
} // namespace

quint32 BatchRunLog::numSuccesses() const {
    return sum(scriptRuns(), [](const RunLog& r) { return r.numSuccesses(); });
}
quint32 BatchRunLog::numWarnings() const {
    return sum(scriptRuns(), [](const RunLog& r) { return r.numWarnings(); });
}
quint32 BatchRunLog::numErrors() const {
    return sum(scriptRuns(), [](const RunLog& r) { return r.numErrors(); });
}

bool BatchRunLog::numEventsAreValid() const {
    const QList<RunLog*> runs = scriptRuns();
    if (runs.isEmpty()) return false;
    const bool first = runs.first()->numEventsAreValid();
    // Members with true, true, false give false at the third; all false gives false as well. True
    // therefore means that the counts of every member are final.
    for (const RunLog* run : runs)
        if (run->numEventsAreValid() != first) return false;
    return first;
}

std::optional<QString> BatchRunLog::liveLogString() const {
    QList<RunLog*> runs = scriptRuns();
    // Stable, so runs with equal start times keep the order in which scriptRuns() gave them.
    std::stable_sort(runs.begin(), runs.end(), [](const RunLog* a, const RunLog* b) {
        return a->startTime() < b->startTime();
    });
    QString text;
    for (const RunLog* run : runs) {
        const Script* script = run->parentScript();
        // Both texts go into one arg() call, so a "%2" inside a script name is not taken for a
        // placeholder.
        text +=
            QStringLiteral("%1:\n%2\n\n")
                .arg(script ? script->name() : QString(), run->liveLogString().value_or(QString()));
    }
    return text;
}

} // namespace vorn::model
