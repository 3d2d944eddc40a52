/*
 * One thread polls the pidfds together with an eventfd and calls back when a process has ended.
 * Other threads never touch the polled set: they leave new descriptors or the stop flag under the
 * lock, then write to the eventfd, so that the wait ends and the loop looks again.
 */
#include "daemon/monitor/EngineDeathWatch.h"

#include "core/util/Log.h"

#include <QString>

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>

namespace vorn::daemon {

EngineDeathWatch::EngineDeathWatch(std::function<void()> engineEnded)
    : engineEnded_(std::move(engineEnded)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Without the eventfd nothing could interrupt the wait, so no thread is started and watch()
    // drops what it is given.
    if (wake_.isValid()) thread_ = std::thread([this] { run(); });
}

EngineDeathWatch::~EngineDeathWatch() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    // The thread may be in either of two waits: the notification ends the retry pause, the eventfd
    // write ends poll().
    stopped_.notify_all();
    const std::uint64_t one = 1;
    if (wake_.isValid()) [[maybe_unused]]
        ssize_t written = ::write(wake_.get(), &one, sizeof one);
    if (thread_.joinable()) thread_.join();
}

void EngineDeathWatch::watch(UniqueFd pidfd) {
    if (!pidfd.isValid() || !wake_.isValid()) return;
    {
        std::lock_guard guard(lock_);
        added_.push_back(std::move(pidfd));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wake_.get(), &one, sizeof one);
}

void EngineDeathWatch::run() {
    std::vector<UniqueFd> watched;
    std::vector<pollfd> fds;
    bool failing = false;
    for (;;) {
        {
            std::lock_guard guard(lock_);
            if (stopping_) return;
            for (UniqueFd& fd : added_)
                watched.push_back(std::move(fd));
            added_.clear();
        }
        // Slot 0 is the eventfd, so watched[i] is found at fds[i + 1].
        fds.assign(1, pollfd{wake_.get(), POLLIN, 0});
        for (const UniqueFd& fd : watched)
            fds.push_back({fd.get(), POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            // Trying again at once would only fail again, as fast as a core can.
            if (!failing)
                logMessage(QStringLiteral("Can't wait for engines to end (%1): trying again "
                                          "every second")
                               .arg(qt_error_string(errno)));
            failing = true;
            std::unique_lock guard(lock_);
            stopped_.wait_for(guard, kRetryPause, [this] { return stopping_; });
            continue;
        }
        if (failing) logMessage(QStringLiteral("Waiting for engines to end again"));
        failing = false;
        if (fds[0].revents) {
            std::uint64_t count;
            // Reading resets the counter; left unread, it would make every later poll() return at
            // once.
            [[maybe_unused]] ssize_t read = ::read(wake_.get(), &count, sizeof count);
        }
        bool ended = false;
        // Going backwards, an erase shifts only entries already checked, so the remaining indexes
        // still match fds.
        for (std::size_t i = watched.size(); i-- > 0;) {
            if (!fds[i + 1].revents) continue;
            // Readable once the process has ended.
            watched.erase(watched.begin() + std::ptrdiff_t(i));
            ended = true;
        }
        // Called once however many ended together, and without lock_ held, so the callback may
        // itself call watch().
        if (ended) engineEnded_();
    }
}

} // namespace vorn::daemon
