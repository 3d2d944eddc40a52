#pragma once

#include "core/util/UniqueFd.h"

#include <sys/types.h>

namespace vorn::daemon {

// An engine process held by a pidfd taken while it was known to be alive, so that a pid the
// system has since given to another process is never taken for the engine.
class EngineProcess {
public:
    EngineProcess() = default;
    explicit EngineProcess(pid_t pid);
    EngineProcess(EngineProcess&& other) noexcept;
    EngineProcess& operator=(EngineProcess&& other) noexcept;
    ~EngineProcess();

    pid_t pid() const { return pid_; }
    // False once the process has ended (without a pidfd: when no process has the pid).
    bool isRunning() const;
    // A descriptor that becomes readable when the process ends; invalid without a pidfd.
    UniqueFd watchDescriptor() const;

private:
    pid_t pid_ = 0;
    int pidfd_ = -1;
    bool goneAtStart_ = false; // no process had the pid when it was taken
};

} // namespace vorn::daemon
