#pragma once

#include "app/RunQueueControl.h"

#include <QString>

namespace vorn::model {
class Script;
}

namespace vorn::app {

// A script's place in the run queue, as the windows show it.
enum QueueStatus : int {
    kNotQueued = 0,
    kPreviewQueued = 1,
    kRunQueued = 2,
    kRunning = 3,
    kPreviewing = 4,
    kPreviewShown = 5,
};

// What the main window and its panes ask of the run queue: queueing and cancelling scripts, and
// each script's status and current action.
class ScriptQueue : public RunQueueControl {
public:
    enum class Action { Preview = 1, Run = 2 };

    virtual void queueScript(model::Script& script, Action action) = 0;
    virtual void cancelScript(const QString& uuid) = 0;
    // The script's QueueStatus; kNotQueued when it has no entry.
    virtual int scriptStatus(const QString& uuid) const = 0;
    // The current-action code the queue keeps for the script; 0 without an entry.
    virtual int currentAction(const QString& uuid) const = 0;
    // Shows the progress of the selected script now rather than at the next poll.
    virtual void statusUpdate() = 0;
};

} // namespace vorn::app
