#include "daemon/monitor/EngineProcess.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace vorn::daemon {

EngineProcess::EngineProcess(pid_t pid) : pid_(pid) {
    if (pid > 0) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

EngineProcess::EngineProcess(EngineProcess&& other) noexcept
    : pid_(other.pid_), pidfd_(std::exchange(other.pidfd_, -1)) {}

EngineProcess& EngineProcess::operator=(EngineProcess&& other) noexcept {
    if (this != &other) {
        if (pidfd_ >= 0) ::close(pidfd_);
        pid_ = other.pid_;
        pidfd_ = std::exchange(other.pidfd_, -1);
    }
    return *this;
}

EngineProcess::~EngineProcess() {
    if (pidfd_ >= 0) ::close(pidfd_);
}

bool EngineProcess::isRunning() const {
    if (pidfd_ >= 0) {
        pollfd fd{pidfd_, POLLIN, 0};
        return ::poll(&fd, 1, 0) == 0; // readable once the process has ended
    }
    return !(::kill(pid_, 0) != 0 && errno == ESRCH);
}

} // namespace vorn::daemon
