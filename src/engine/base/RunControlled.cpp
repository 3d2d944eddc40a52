/*
 * Finds a script's engine side by dynamic_cast; other kinds give null.
 */
#include "engine/base/RunControlled.h"

#include "core/model/Script.h"

namespace vorn::engine {

RunControlled* runControlledOf(model::Script& script) {
    return dynamic_cast<RunControlled*>(&script);
}

} // namespace vorn::engine
