/*
 * Makes a list root work as an engine root by passing questions to its members, and registers the
 * engine's root classes with the model. Its monitor data is one node, built at the first request,
 * that reaches the members' data through a callback.
 */
#include "engine/rootengines/EngineRoots.h"

#include "core/monitor/FSMonitorData.h"
#include "core/monitor/ItemizedMonitorData.h"
#include "core/store/Model.h"
#include "engine/rootengines/ItemizedConcreteItem.h"

namespace vorn::engine {

// Defined here because the unique_ptr member can delete ItemizedMonitorData only where that type
// is complete; the header just declares it.
EngineItemizedRoot::EngineItemizedRoot() = default;
EngineItemizedRoot::~EngineItemizedRoot() = default;

Result<std::unique_ptr<ConcreteItem>> EngineItemizedRoot::concreteItemWithError() {
    return std::unique_ptr<ConcreteItem>(std::make_unique<ItemizedConcreteItem>(*this));
}

// An empty list counts as existing; the first member found gone ends the search.
bool EngineItemizedRoot::stillExists() {
    for (model::Root* member : containedRootsArray())
        if (RootEngine* engine = engineOf(member); engine && !engine->stillExists()) return false;
    return true;
}

monitor::MonitorDataNode* EngineItemizedRoot::monitorData(bool& useMonitorData,
                                                          bool& trustMonitorData) {
    if (!itemizedMonitorData_)
        itemizedMonitorData_ = std::make_unique<monitor::ItemizedMonitorData>(
            *this, useMonitorData, trustMonitorData,
            [](model::Root& leaf, bool& use, bool& trust) -> monitor::FSMonitorData* {
                RootEngine* engine = engineOf(&leaf);
                if (!engine) {
                    use = trust = false;
                    return nullptr;
                }
                return dynamic_cast<monitor::FSMonitorData*>(engine->monitorData(use, trust));
            });
    return itemizedMonitorData_.get();
}

// engineOf's cast succeeds for these classes, since each EngineRoot is also a RootEngine.
void registerEngineRootClasses(store::Model& model) {
    model.setClass<EnginePathRoot>(QStringLiteral("PathRoot"));
    model.setClass<EngineVolumeRoot>(QStringLiteral("VolumeRoot"));
    model.setClass<EngineDiskImageRoot>(QStringLiteral("DiskImageRoot"));
    model.setClass<EngineNetworkVolumeRoot>(QStringLiteral("NetworkVolumeRoot"));
    model.setClass<EngineItemizedRoot>(QStringLiteral("ItemizedRoot"));
}

} // namespace vorn::engine
