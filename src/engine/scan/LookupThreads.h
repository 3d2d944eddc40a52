#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn::engine {

// A few threads that stay for a whole scan and run one job at a time: the scan hands them each
// folder's lookups, too many and too short to start a thread for. Each helper runs the job
// once; the job shares out its own work (each call takes what is left).
class LookupThreads {
public:
    explicit LookupThreads(int helpers);
    ~LookupThreads();
    LookupThreads(const LookupThreads&) = delete;
    LookupThreads& operator=(const LookupThreads&) = delete;

    // Hands the job to the helpers and returns at once (without helpers, runs it here). A job
    // still running is waited for first: one job at a time.
    void start(std::function<void()> job);
    // Returns once the job last started is done.
    void wait();
    // Whether the job last started is done, without waiting for it.
    bool idle();
    // Runs the job on the helpers and on the caller's thread, and returns when all are done.
    void runOnAll(std::function<void()> job);

private:
    void serve();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::function<void()> job_;
    unsigned long generation_ = 0;
    int running_ = 0;
    bool stopping_ = false;
};

} // namespace vorn::engine
