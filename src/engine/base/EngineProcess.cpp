/*
 * Creates the process-wide state on first use; every caller shares that object.
 */
#include "engine/base/EngineProcess.h"

#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"

namespace vorn::engine {

EngineProcess& engineProcess() {
    static EngineProcess process;
    return process;
}

} // namespace vorn::engine
