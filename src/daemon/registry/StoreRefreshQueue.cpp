/*
 * Collects refresh requests in a map from path to due time and has one worker thread carry them
 * out, earliest first. Each request moves its path's time forward and wakes the worker, which
 * works out again what to wait for. The map and the stop flag are shared under one lock, which is
 * released during a refresh.
 */
#include "daemon/registry/StoreRefreshQueue.h"

#include <algorithm>

namespace vorn::daemon {

// The worker starts here and uses the lock, the map and the flag at once, so thread_ must stay the
// last member declared.
StoreRefreshQueue::StoreRefreshQueue(StoreRegistryLink& registry,
                                     std::chrono::milliseconds quietTime)
    : registry_(registry), quietTime_(quietTime), thread_([this] { run(); }) {}

StoreRefreshQueue::~StoreRefreshQueue() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void StoreRefreshQueue::refreshStoreAtPath(const QString& path) {
    {
        std::lock_guard guard(lock_);
        // With 500 ms of quiet, requests at 0, 200 and 400 ms give one refresh at 900 ms.
        due_[path] = Clock::now() + quietTime_;
    }
    wake_.notify_all();
}

void StoreRefreshQueue::registerStoreLocation(const QString& path, uid_t caller) {
    registry_.registerStoreLocation(path, caller);
}

QSet<uid_t> StoreRefreshQueue::ownersOfScript(const QString& scriptUUID) {
    return registry_.ownersOfScript(scriptUUID);
}

void StoreRefreshQueue::run() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        if (due_.empty()) {
            wake_.wait(guard);
            continue;
        }
        const auto next =
            std::min_element(due_.begin(), due_.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        if (next->second > Clock::now()) {
            wake_.wait_until(guard, next->second);
            continue;
        }
        const QString path = next->first;
        due_.erase(next);
        // Events that come during the refresh ask for another one after it.
        guard.unlock();
        registry_.refreshStoreAtPath(path);
        guard.lock();
    }
}

} // namespace vorn::daemon
