#pragma once

namespace vorn::model {

// Where a preview or run of a script stands.
enum RunStatus : int {
    kRunStatusNone = 0,
    kRunStatusPreparing = 3,
    kRunStatusScanning = 4,
    kRunStatusPreviewReady = 5,
    kRunStatusRunning = 6,
    kRunStatusFinishing = 7,
    kRunStatusCanceled = 8,
    kRunStatusFailed = 9,
    kRunStatusCompleted = 10,
};

// What the engine is doing at the moment.
enum CurrentItemAction : int {
    kCurrentActionIdle = 0,
    kCurrentActionCopying = 1,
    kCurrentActionDeleting = 2,
    kCurrentActionArchiving = 3,
    kCurrentActionScanning = 4,
    kCurrentActionCanceling = 5,
    kCurrentActionRunning = 7,
    kCurrentActionPreparingRun = 8,
    kCurrentActionFinishingRun = 9,
};

} // namespace vorn::model
