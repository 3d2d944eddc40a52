#include "engine/copier/FlushAhead.h"

#include <algorithm>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace vorn::copier {

FlushAhead::Flush FlushAhead::defaultFlush() {
    return [](int fd) { return ::syncfs(fd); };
}

FlushAhead::FlushAhead(Flush flush, std::chrono::milliseconds pause)
    : flush_(flush), pause_(pause) {}

FlushAhead::~FlushAhead() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FlushAhead::noteCopy(int folder, dev_t device) {
    if (device != lastDevice_.load(std::memory_order_relaxed)) {
        const std::lock_guard lock(mutex_);
        const bool known = std::any_of(fileSystems_.begin(), fileSystems_.end(),
                                       [&](const auto& noted) { return noted.first == device; });
        if (!known) {
            UniqueFd own(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
            // Without a descriptor of its own (or a thread) the copies wait for the final flush.
            if (!own.isValid()) return;
            fileSystems_.emplace_back(device, std::move(own));
            if (!thread_.joinable()) {
                try {
                    thread_ = std::thread([this] { serve(); });
                } catch (const std::system_error&) {
                    return;
                }
            }
        }
        lastDevice_.store(device, std::memory_order_relaxed);
    }
    copied_.store(true, std::memory_order_relaxed);
}

void FlushAhead::serve() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        auto pause = pause_;
        if (copied_.exchange(false, std::memory_order_relaxed)) {
            const auto start = std::chrono::steady_clock::now();
            // Each descriptor is read under the lock and stays open until this object goes.
            const std::size_t count = fileSystems_.size();
            for (std::size_t i = 0; i < count && !stopping_; ++i) {
                const int fd = fileSystems_[i].second.get();
                lock.unlock();
                (void)flush_(fd);
                lock.lock();
            }
            // A slow disk (a memory stick) is flushed at most half the time: each round writes
            // the file system's tables again.
            pause = std::max(pause, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start));
        }
        stop_.wait_for(lock, pause, [this] { return stopping_; });
    }
}

} // namespace vorn::copier
