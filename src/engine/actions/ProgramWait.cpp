#include "engine/actions/ProgramWait.h"

#include "core/util/UniqueFd.h"
#include "engine/run/QuietSpawn.h"

#include <QFile>

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vorn::engine {

namespace {

constexpr int kPollIntervalMs = 1000;
const QString kSpawnLoc = QStringLiteral("3C9A5E71-0B2D-4F86-A4E3-97D1B6C8F250");

// Waits up to one poll interval for the child to exit; true when it has.
bool exitedWithinInterval(pid_t pid, int pidFd) {
    if (pidFd >= 0) {
        pollfd ready{pidFd, POLLIN, 0};
        int polled;
        do
            polled = ::poll(&ready, 1, kPollIntervalMs);
        while (polled < 0 && errno == EINTR);
        if (polled <= 0) return false;
        return ::waitpid(pid, nullptr, WNOHANG) == pid;
    }
    // Without pidfds: look once, then sleep the interval.
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollIntervalMs));
    return ::waitpid(pid, nullptr, WNOHANG) == pid;
}

} // namespace

Status runProgramAndWait(const QString& program, const std::function<bool()>& shouldStop) {
    const pid_t pid = spawnQuietly({QFile::encodeName(program)});
    if (pid < 0)
        return Error::posix(errno, kSpawnLoc, QStringLiteral("Couldn't start %1").arg(program));

    const UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    while (!exitedWithinInterval(pid, pidFd.get())) {
        if (shouldStop()) {
            // The program goes on; only its exit status is collected when it ends.
            std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
            break;
        }
    }
    return {};
}

} // namespace vorn::engine
