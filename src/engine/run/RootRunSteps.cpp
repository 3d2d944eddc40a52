#include "engine/run/RootRunSteps.h"

#include "core/codes/EventCodes.h"
#include "core/model/AbstractRunLog.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "engine/rootengines/RootEngine.h"

namespace vorn::engine {

bool rootStillExists(model::Root& root) {
    // The engine's roots compare the folder they hold open with what the path names now, so an
    // unmounted volume's bare mount point reads as gone; they log the vanished root themselves.
    if (RootEngine* engine = engineOf(&root)) return engine->stillExists();
    const Status reachable = root.checkFileSystemObject();
    if (reachable) return true;
    if (model::RunScript* script = root.owner())
        if (model::AbstractRunLog* log = script->currentRunLog())
            log->logGlobalEvent(event::kBaseVanished, reachable.error(),
                                {{model::rootDetail::kPaths, root.localFSPath()}});
    return false;
}

// Owners and groups always apply on Linux file systems; a root of the model's own kinds keeps
// its folders as they are.
void enableOwnership(model::Root& root) {
    if (RootEngine* engine = engineOf(&root)) engine->setPermissionsEnabled();
}

Status blessForBooting(model::Root& root) {
    if (RootEngine* engine = engineOf(&root)) return engine->blessForBooting();
    return {};
}

void validateMonitorData(model::Root& root) {
    if (RootEngine* engine = engineOf(&root)) engine->setMonitorDataValid(true);
}

void holdMonitorDataForRun(model::Root& root) {
    if (RootEngine* engine = engineOf(&root)) {
        engine->setMonitorDataValid(false);
        engine->saveMonitorDataContext();
    }
}

void saveMonitorData(model::Root& root) {
    if (RootEngine* engine = engineOf(&root)) engine->saveMonitorDataContext();
}

} // namespace vorn::engine
