#pragma once

#include "core/model/ActionKinds.h"

#include <QString>

#include <sys/types.h>

namespace vorn::engine {

// Asks the store owner's processes of the application's name to end, and gives them time to.
// Other users' processes are never touched.
class EngineQuitSomeAppAction : public model::QuitSomeAppAction {
public:
    void actWithScript(model::Script& script) override;

    // Sends SIGTERM to owner's processes named appName (not this one); how many were asked.
    static int askProcessesToQuit(const QString& appName, uid_t owner);
};

} // namespace vorn::engine
