#pragma once

#include "engine/run/RunSteps.h"
#include "engine/run/SleepInhibitor.h"

#include <QString>

#include <atomic>
#include <optional>

namespace vorn::model {
class AbstractRunLog;
class Script;
} // namespace vorn::model

namespace vorn::engine {

// The run control of one preview or run: creates the run record, moves the script through its
// statuses (3 preparing .. 10 completed), calls the kind's steps, ends the run and announces it.
// It runs on the engine's worker thread; only a cancel of a ready preview runs on the caller's.
class RunControl {
public:
    RunControl(model::Script& script, RunSteps& steps) : script_(script), steps_(steps) {}

    // A preview or run request was accepted: a cancel from now on counts for it, even one that
    // arrives while the run record is still being made. A run accepted while a preview is ready
    // is a run of that preview.
    void acceptRequest();

    void setStatus(int status);
    bool newRun();
    bool preparePreviewWithInRun(bool inRun);
    void run();
    void cancel();
    void endRunWithEndStatus(int endStatus);
    void fatalError();
    // The run ran out of memory where nothing could go on: it ends failed, with event 45 ("Out
    // of memory") in an entry of the run as a whole, and is saved and announced.
    void endForLackOfMemory();

    // Whether this script's runs post desktop notices. A batch turns its members' off while it
    // runs them, so that only the batch posts any.
    bool showsNotices() const { return showNotices_.load(); }
    void setShowNotices(bool show) { showNotices_.store(show); }

private:
    void notify(const QString& title, const QString& description, bool sticky);
    // The run's record is saved while the run goes on (the commit mostly waits on the disk);
    // the run-started notice goes out once the record is in the store.
    void saveRunStart(const QString& runUUID);
    // Waits for that save; a failed one is made again with retries. Before anything the run
    // changes: whatever it does then is done by a recorded run.
    void finishRunStartSave();
    void deleteOldRunLogs();
    void announceRunCompleted();
    // Exactly one of run() and cancel() takes a ready preview over.
    bool takeReadyPreview();

    model::Script& script_;
    RunSteps& steps_;
    SleepInhibitor sleepInhibitor_;
    std::atomic<bool> readyPreviewTaken_{false};
    std::atomic<bool> acceptedAtReadyPreview_{false};
    std::atomic<bool> showNotices_{true};
    // The notice of how the run ended, posted once the run is saved.
    struct EndNotice {
        QString title;
        QString description;
    };
    std::optional<EndNotice> endNotice_;
    std::atomic<bool> runStartSaving_{false};
    QString startedRunUUID_;
};

} // namespace vorn::engine
