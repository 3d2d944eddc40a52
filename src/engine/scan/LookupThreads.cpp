/*
 * Keeps a fixed set of threads that each run the same job once. start stores the job, sets
 * running_ to the number of threads and raises generation_; each serve loop notices the new
 * number, calls the job and counts running_ down, and the last one wakes whoever waits on
 * finished_.
 */
#include "engine/scan/LookupThreads.h"

namespace vorn::engine {

LookupThreads::LookupThreads(int helpers) {
    threads_.reserve(std::size_t(helpers > 0 ? helpers : 0));
    for (int i = 0; i < helpers; ++i)
        threads_.emplace_back([this] { serve(); });
}

LookupThreads::~LookupThreads() {
    {
        std::unique_lock lock(mutex_);
        // serve looks at stopping_ before the generation, so setting it earlier could make a
        // helper skip a job already started.
        finished_.wait(lock, [this] { return running_ == 0; });
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void LookupThreads::start(std::function<void()> job) {
    if (threads_.empty()) {
        job();
        return;
    }
    {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return running_ == 0; });
        job_ = std::move(job);
        running_ = int(threads_.size());
        ++generation_;
    }
    wake_.notify_all();
}

void LookupThreads::wait() {
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [this] { return running_ == 0; });
}

bool LookupThreads::idle() {
    const std::lock_guard lock(mutex_);
    return running_ == 0;
}

void LookupThreads::runOnAll(std::function<void()> job) {
    start(job);
    // Without helpers, start has already run the job on this thread.
    if (!threads_.empty()) job();
    wait();
}

void LookupThreads::serve() {
    unsigned long seen = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        // After job 1 a helper has seen 1 and sleeps until start makes generation_ 2, so it can't
        // run one job twice.
        wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
        if (stopping_) return;
        seen = generation_;
        // The job stays in place until every helper has finished it.
        const std::function<void()>& job = job_;
        lock.unlock();
        job();
        lock.lock();
        if (--running_ == 0) finished_.notify_all();
    }
}

} // namespace vorn::engine
