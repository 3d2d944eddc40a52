#pragma once

#include "core/model/ModelNames.h"
#include "core/store/Model.h"

#include <vector>

namespace vorn::model {

// The entities of the current script store ("Scripts_v7"), as every program shares them.
store::Model buildScriptsModel();
// Their declarations, from which the earlier versions of the model are made.
std::vector<store::EntityDescription> scriptsEntityDescriptions();

// The entities of a monitor-data store ("Monitor_v1").
store::Model buildMonitorModel();

// Adds both models to the registry once; safe to call from every program's start-up.
void registerModels();

// The registered script model with the shared model classes set (Script, RunScript,
// BatchScript, Settings, Root, the run logs...). A program then sets its own classes on
// the copy it gets, e.g. the engine's class for "RunLog".
store::Model scriptsModelWithClasses();

} // namespace vorn::model
