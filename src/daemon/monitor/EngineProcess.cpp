/*
 * Owns a pidfd for one process and asks it whether the process still runs, turning to the pid only
 * when no pidfd could be opened. A move leaves -1 behind, so each descriptor is closed once.
 */
#include "daemon/monitor/EngineProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace vorn::daemon {

EngineProcess::EngineProcess(pid_t pid) : pid_(pid) {
    if (pid <= 0) return;
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // Remembered because the pid may be given to another process later, which the check by pid
    // would take for this one.
    goneAtStart_ = pidfd_ < 0 && errno == ESRCH;
}

EngineProcess::EngineProcess(EngineProcess&& other) noexcept
    : pid_(other.pid_), pidfd_(std::exchange(other.pidfd_, -1)), goneAtStart_(other.goneAtStart_) {}

EngineProcess& EngineProcess::operator=(EngineProcess&& other) noexcept {
    if (this != &other) {
        if (pidfd_ >= 0) ::close(pidfd_);
        pid_ = other.pid_;
        pidfd_ = std::exchange(other.pidfd_, -1);
        goneAtStart_ = other.goneAtStart_;
    }
    return *this;
}

EngineProcess::~EngineProcess() {
    if (pidfd_ >= 0) ::close(pidfd_);
}

bool EngineProcess::isRunning() const {
    if (goneAtStart_) return false;
    if (pidfd_ >= 0) {
        pollfd fd{pidfd_, POLLIN, 0};
        return ::poll(&fd, 1, 0) == 0; // readable once the process has ended
    }
    // Signal 0 sends nothing. A failure with EPERM still means the process exists, so only ESRCH
    // counts as ended.
    return !(::kill(pid_, 0) != 0 && errno == ESRCH);
}

UniqueFd EngineProcess::watchDescriptor() const {
    return UniqueFd(pidfd_ >= 0 ? ::fcntl(pidfd_, F_DUPFD_CLOEXEC, 0) : -1);
}

} // namespace vorn::daemon
