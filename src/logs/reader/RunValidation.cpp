/*
 * Tells a live run from one whose record still says in progress after its engine has gone, and
 * corrects such a record to crashed.
 */
#include "logs/reader/RunValidation.h"

#include "core/model/BatchRunLog.h"
#include "core/model/RunLog.h"
#include "core/util/Log.h"
#include "logs/reader/EngineLiveness.h"

namespace vorn::logs {

namespace {

bool recordUnderWay(const model::AbstractRunLog& run) {
    return run.result() == model::kRunResultInProgress && engineIsRunning(run.enginePID());
}

} // namespace

bool runIsUnderWay(const model::AbstractRunLog& run) {
    if (recordUnderWay(run)) return true;
    // A batch whose own record is over still counts while one member is live.
    if (const auto* batch = dynamic_cast<const model::BatchRunLog*>(&run))
        for (const model::RunLog* member : batch->scriptRuns())
            if (recordUnderWay(*member)) return true;
    return false;
}

bool validateRun(model::AbstractRunLog& run) {
    if (run.result() != model::kRunResultInProgress || engineIsRunning(run.enginePID()))
        return false;
    // The changed result makes a second call return false without logging again.
    run.setResult(model::kRunResultCrashed);
    logMessage(QStringLiteral("no active process -- set run to crashed"));
    return true;
}

} // namespace vorn::logs
