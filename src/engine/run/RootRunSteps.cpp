#include "engine/run/RootRunSteps.h"

#include "core/codes/EventCodes.h"
#include "core/model/AbstractRunLog.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"

namespace vorn::engine {

bool rootStillExists(model::Root& root) {
    const Status reachable = root.checkFileSystemObject();
    if (reachable) return true;
    if (model::RunScript* script = root.owner())
        if (model::AbstractRunLog* log = script->currentRunLog())
            log->logGlobalEvent(event::kBaseVanished, reachable.error(),
                                {{model::rootDetail::kPaths, root.localFSPath()}});
    return false;
}

// Ownership, booting and monitor data belong to the engine's root kinds; a root of the
// model's own kinds keeps its folders as they are.
void enableOwnership(model::Root&) {}

Status blessForBooting(model::Root&) {
    return {};
}

void validateMonitorData(model::Root&) {}

void saveMonitorData(model::Root&) {}

} // namespace vorn::engine
