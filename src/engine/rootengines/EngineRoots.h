#pragma once

#include "core/codes/EventCodes.h"
#include "core/model/DiskImageRoot.h"
#include "core/model/ItemizedRoot.h"
#include "core/model/NetworkVolumeRoot.h"
#include "core/model/PathRoot.h"
#include "core/model/RunScript.h"
#include "core/model/VolumeRoot.h"
#include "engine/rootengines/RootEngine.h"

namespace vorn::store {
class Model;
}
namespace vorn::monitor {
class ItemizedMonitorData;
}

namespace vorn::engine {

// The engine's class of a root kind: the kind's own open and close with the engine's state. A
// leaf root's folder is opened when the kind has located it and closed before the kind takes
// its volume down; the monitor data is saved and released at the close.
template <class Kind> class EngineRoot : public Kind, public RootEngine {
public:
    model::Root& modelRoot() override { return *this; }

    Status checkFileSystemObject() override { return openConcreteRoot(); }

    bool openChildren() override {
        if (this->containedRootsArray().isEmpty() && !concreteRoot_.isOpen()) {
            if (Status opened = openConcreteRoot(); !opened) {
                const QString path = this->localFSPath();
                this->setLocalFSPath(QString());
                return this->reportRunProblem(event::kCouldntAccessItem, opened.error(),
                                              {{model::rootDetail::kPaths, path}});
            }
        }
        return Kind::openChildren();
    }

    bool close() override {
        if (!this->closeChildren()) return false;
        closeConcreteRoot();
        if (!this->closeCleanup()) return false;
        releaseMonitorData();
        this->setLocalFSPath(QString());
        return true;
    }
};

using EnginePathRoot = EngineRoot<model::PathRoot>;
using EngineVolumeRoot = EngineRoot<model::VolumeRoot>;
using EngineDiskImageRoot = EngineRoot<model::DiskImageRoot>;
using EngineNetworkVolumeRoot = EngineRoot<model::NetworkVolumeRoot>;

// A list root: no folder of its own; its members are its children.
class EngineItemizedRoot : public EngineRoot<model::ItemizedRoot> {
public:
    EngineItemizedRoot();
    ~EngineItemizedRoot() override;
    bool openChildren() override { return model::ItemizedRoot::openChildren(); }
    Result<std::unique_ptr<ConcreteItem>> concreteItemWithError() override;
    bool stillExists() override;
    monitor::MonitorDataNode* monitorData(bool& useMonitorData, bool& trustMonitorData) override;

private:
    std::unique_ptr<monitor::ItemizedMonitorData> itemizedMonitorData_;
};

// Registers the engine's root classes on the scripts model.
void registerEngineRootClasses(store::Model& model);

} // namespace vorn::engine
