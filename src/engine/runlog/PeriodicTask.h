#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace vorn::engine {

// Runs a task on a thread of its own every period, from start() until stop() or destruction.
// The task takes whatever locks it shares with other threads itself.
class PeriodicTask {
public:
    PeriodicTask() = default;
    ~PeriodicTask() { stop(); }
    PeriodicTask(const PeriodicTask&) = delete;
    PeriodicTask& operator=(const PeriodicTask&) = delete;

    bool isRunning() const { return thread_.joinable(); }
    // Does nothing when it runs already.
    void start(std::chrono::milliseconds period, std::function<void()> task);
    // Waits for a task under way to end; the task is not run once more.
    void stop();

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

} // namespace vorn::engine
