/*
 * Repeats a task on a background thread, waiting on a condition variable so that stop() can cut a
 * wait short.
 */
#include "engine/runlog/PeriodicTask.h"

namespace vorn::engine {

void PeriodicTask::start(std::chrono::milliseconds period, std::function<void()> task) {
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this, period, task = std::move(task)] {
        std::unique_lock lock(mutex_);
        // False means a full period passed without a stop, so the first run comes one period after
        // start().
        while (!wake_.wait_for(lock, period, [this] { return stopping_; })) {
            // Released so that stop() can set the flag while the task runs.
            lock.unlock();
            task();
            lock.lock();
        }
    });
}

void PeriodicTask::stop() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The task must not call stop() itself: the thread would be joining itself.
    thread_.join();
}

} // namespace vorn::engine
