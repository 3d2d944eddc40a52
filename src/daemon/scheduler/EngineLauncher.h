#pragma once

#include "core/util/Result.h"
#include "daemon/scheduler/EngineRights.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace vorn::daemon {

// How a scheduled engine run went, as far as the daemon is concerned: the engine's own exit
// status is its own business (the run record tells the story).
enum class EngineLaunch {
    Ended,      // started and waited for until it exited
    NotFound,   // missing, or not in a root-owned place that only root can change
    NotStarted, // there, but it could not be started
    Abandoned,  // started, and no longer waited for because the daemon is stopping
};

struct EngineLaunchResult {
    EngineLaunch outcome = EngineLaunch::Ended;
    Error error; // why, for every outcome but Ended and Abandoned
};

// Starts the engine that install put beside the daemon and waits for it. Root starts it, so it
// is started only when it and every folder above it belong to root and no one else can write
// them. It starts with the rights given (see EngineRights) and is told the store owner to
// expect. The engine's output goes where the daemon's goes; it runs in a session of its own, so
// it outlives the daemon stopping.
class EngineLauncher {
public:
    explicit EngineLauncher(QString executable) : executable_(std::move(executable)) {}

    const QString& executable() const { return executable_; }

    // Blocks until the engine exits, or until `stopWaiting` turns true.
    EngineLaunchResult run(const QStringList& arguments, const EngineRights& rights,
                           const std::atomic<bool>& stopWaiting) const;

private:
    QString executable_;
};

} // namespace vorn::daemon
