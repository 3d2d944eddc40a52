#pragma once

#include "core/util/UniqueFd.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vorn::daemon {

// Waits on the pidfds of running engines and calls back, on a thread of its own, as soon as
// one of them has ended, so that an engine killed during its run is finished at once rather
// than at the next run start or scheduling pass. A wait that fails (too many descriptors, no
// memory) is reported and tried again after a pause: an engine that ends meanwhile is noticed
// then, or at the next run start or scheduling pass.
class EngineDeathWatch {
public:
    static constexpr std::chrono::milliseconds kRetryPause{1000};

    explicit EngineDeathWatch(std::function<void()> engineEnded);
    // Stops the thread (no call back after this returns).
    ~EngineDeathWatch();
    EngineDeathWatch(const EngineDeathWatch&) = delete;
    EngineDeathWatch& operator=(const EngineDeathWatch&) = delete;

    // Watches a pidfd (a duplicate the watch owns) until its process ends.
    void watch(UniqueFd pidfd);

private:
    void run();

    std::function<void()> engineEnded_;
    UniqueFd wake_;
    std::mutex lock_;
    std::vector<UniqueFd> added_; // under lock_, taken by the thread
    bool stopping_ = false;       // under lock_
    std::condition_variable stopped_;
    std::thread thread_;
};

} // namespace vorn::daemon
