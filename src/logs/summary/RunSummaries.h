#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vorn::model {
class Script;
}

namespace vorn::logs {

// What a script's runs that ended since a time came to. Runs still under way and the member
// runs of batches are left out; a run whose engine is gone is marked crashed first. The runs
// are counted in the store, not read.
struct RunCounts {
    quint32 runs = 0;
    quint32 warnings = 0; // runs with warnings
    quint32 errors = 0;   // runs with errors
    quint32 failed = 0;   // failed or crashed
};
RunCounts countRunsSince(const model::Script& script, const QDateTime& since);

// The summary's notice for a script's counts; none when it didn't run.
struct RunSummary {
    int severity;
    QString title;
    QString text; // rich text
};
std::optional<RunSummary> runSummary(const QString& scriptName, const RunCounts& counts);

} // namespace vorn::logs
