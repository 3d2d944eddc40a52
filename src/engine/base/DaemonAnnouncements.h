#pragma once

namespace vorn::model {
class Script;
}

namespace vorn::engine {

// Tells the daemon's monitor service that this process runs the script and, for a batch, every
// member, nested batches included, so the scheduler doesn't start any of them a second time.
// Without a daemon this does nothing, at once.
void announceRunningScripts(const model::Script& script);

// Tells the daemon that this process's run has ended, so it merges the run's monitor data back.
// Without a daemon this does nothing, at once.
void announceEngineFinished();

} // namespace vorn::engine
