#pragma once

#include <thread>

namespace vorn::model {
class Script;
}

namespace vorn::engine {

// Tells the daemon's monitor service that this process runs the script and, for a batch, every
// member, nested batches included, so the scheduler doesn't start any of them a second time.
// The calls are made together on a thread of their own while the process goes on starting;
// finish() waits until the daemon has taken them (or the bus said that no daemon runs). A refusal
// is logged.
class RunningScriptsAnnouncement {
public:
    explicit RunningScriptsAnnouncement(const model::Script& script);
    ~RunningScriptsAnnouncement();
    RunningScriptsAnnouncement(const RunningScriptsAnnouncement&) = delete;
    RunningScriptsAnnouncement& operator=(const RunningScriptsAnnouncement&) = delete;

    void finish();

private:
    std::thread calls_;
};

// Tells the daemon that this process's run has ended, so it merges the run's monitor data back.
// Without a daemon the bus says so at once.
void announceEngineFinished();

} // namespace vorn::engine
