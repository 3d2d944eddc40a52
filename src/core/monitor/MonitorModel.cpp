/*
 * Registers the models before looking one up by name, since value() counts on an answer being
 * there, then ties two entity names to their C++ classes.
 */
#include "core/monitor/MonitorModel.h"

#include "core/model/ScriptsModel.h"
#include "core/monitor/FSMonitorData.h"
#include "core/monitor/RootInfo.h"
#include "core/store/ModelRegistry.h"

namespace vorn::monitor {

store::Model monitorModelWithClasses() {
    model::registerModels();
    store::Model model = store::ModelRegistry::model(model::kMonitorModelName).value();
    model.setClass<RootInfo>(QStringLiteral("RootInfo"));
    model.setClass<FSMonitorData>(QStringLiteral("FSMonitorData"));
    return model;
}

} // namespace vorn::monitor
