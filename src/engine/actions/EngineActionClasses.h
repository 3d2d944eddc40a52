#pragma once

#include "core/store/Model.h"

namespace vorn::engine {

// Makes the action entities of the script model the engine's classes, which carry them out.
void setEngineActionClasses(store::Model& model);

} // namespace vorn::engine
