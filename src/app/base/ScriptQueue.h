#pragma once

#include "app/base/RunQueueControl.h"
#include "app/base/RunQueueStatus.h"

#include <QString>

#include <memory>

namespace vorn::ipc {
class EngineClient;
}

namespace vorn::model {
class Script;
}

namespace vorn::app {

// What the main window and its panes ask of the run queue: queueing and cancelling scripts, and
// each script's status and current action.
class ScriptQueue : public RunQueueControl {
public:
    virtual void queueScript(model::Script& script, QueueAction action) = 0;
    virtual void cancelScript(const QString& uuid) = 0;
    // The script's QueueStatus; kNotQueued when it has no entry.
    virtual int scriptStatus(const QString& uuid) const = 0;
    // The current-action code the queue keeps for the script; 0 without an entry.
    virtual int currentAction(const QString& uuid) const = 0;
    // The engine of the script's entry (a ready preview is read through it), or null.
    virtual std::shared_ptr<const ipc::EngineClient> proxyForScript(const QString& uuid) const = 0;
    // Shows the progress of the selected script now rather than at the next poll.
    virtual void statusUpdate() = 0;
};

} // namespace vorn::app
