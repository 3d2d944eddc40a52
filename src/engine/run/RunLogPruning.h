#pragma once

namespace vorn::model {
class AbstractRunLog;
class Script;
} // namespace vorn::model

namespace vorn::engine {

// Removes old run records by the user's preferences: those of every script older than
// "maxRunAge" days ("deleteOldRuns"), and this script's beyond the newest "maxRunCount"
// ("deleteExcessRuns"). The script's current record and records of runs still going on in a
// live engine are never removed. Deletions are saved with the run's next save.
void pruneOldRunLogs(model::Script& script);

// Removes a run record's files and the record; a batch record takes its members' along.
void removeRunRecord(model::AbstractRunLog& record);

} // namespace vorn::engine
