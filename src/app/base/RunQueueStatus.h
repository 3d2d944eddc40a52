#pragma once

namespace vorn::app {

// Where a script stands in the run queue, as the scripts list, the menus, the toolbar and the log
// window read it.
enum QueueStatus : int {
    kNotQueued = 0, // also the status of an entry as it leaves the queue
    kPreviewQueued = 1,
    kRunQueued = 2,
    kRunning = 3,
    kPreviewing = 4,   // the preview is being prepared
    kPreviewShown = 5, // ready and shown; the entry keeps its engine
};

// What a script is queued for: its status while it waits.
enum class QueueAction : int { Preview = kPreviewQueued, Run = kRunQueued };

} // namespace vorn::app
