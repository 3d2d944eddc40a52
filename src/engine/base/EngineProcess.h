#pragma once

#include "core/store/Model.h"

#include <QString>

#include <memory>

namespace vorn::store {
class ObjectContext;
class ObjectStore;
} // namespace vorn::store

namespace vorn::engine {

// The state of the engine process, set up by its entry and read by the rest of the engine.
struct EngineProcess {
    QString storePath;  // as given on the command line
    store::Model model; // "Scripts_v7" with the engine's classes
    std::shared_ptr<store::ObjectStore> store;
    std::unique_ptr<store::ObjectContext> context; // the one context on the script store
    bool interactive = false;                      // started with a third argument
    bool environmentCleaned = false; // started set-uid: the caller's environment was dropped
};

// The process's state; valid for the life of the process.
EngineProcess& engineProcess();

} // namespace vorn::engine
