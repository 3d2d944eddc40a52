#include "logs/reader/TreeLock.h"

#include <algorithm>
#include <vector>

namespace vorn::logs {

namespace {

// The trees this thread looks at now: rarely more than one.
thread_local std::vector<const TreeLock*> lookedAt;

} // namespace

TreeLock::Reading::Reading(TreeLock& lock) {
    if (lock.done_.load(std::memory_order_acquire)) return;
    if (std::find(lookedAt.begin(), lookedAt.end(), &lock) != lookedAt.end()) return;
    lock.waiting_.fetch_add(1, std::memory_order_relaxed);
    lock.mutex_.lock();
    if (lock.waiting_.fetch_sub(1, std::memory_order_release) == 1) lock.waiting_.notify_all();
    locked_ = &lock;
    lookedAt.push_back(&lock);
}

TreeLock::Reading::~Reading() {
    if (!locked_) return;
    lookedAt.erase(std::find(lookedAt.begin(), lookedAt.end(), locked_));
    locked_->mutex_.unlock();
}

void TreeLock::handOver() {
    mutex_.unlock();
    // A mutex let go of and taken again at once mostly goes back to the thread that let go:
    // wait until every waiter has had it.
    for (int waiting = waiting_.load(std::memory_order_acquire); waiting != 0;
         waiting = waiting_.load(std::memory_order_acquire))
        waiting_.wait(waiting, std::memory_order_acquire);
    mutex_.lock();
}

} // namespace vorn::logs
