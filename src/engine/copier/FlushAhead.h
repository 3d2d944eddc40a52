#pragma once

#include "core/util/UniqueFd.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

namespace vorn::copier {

// Puts copies on the disk while more are being made, so that the flush that must follow them
// finds little left to wait for: a thread of its own flushes each file system that copies went
// to, round after round for as long as new copies come, pausing between rounds at least
// `pause` and as long as the last round took. It only starts the writes earlier: whoever needs
// copies on the disk still flushes them.
class FlushAhead {
public:
    // How a file system is flushed, given a descriptor on it (syncfs; a test counts instead).
    using Flush = int (*)(int);

    explicit FlushAhead(Flush flush = defaultFlush(),
                        std::chrono::milliseconds pause = std::chrono::milliseconds(100));
    // Waits for a round under way; starts no other.
    ~FlushAhead();
    FlushAhead(const FlushAhead&) = delete;
    FlushAhead& operator=(const FlushAhead&) = delete;

    // Notes a copy made in the folder open as `folder`, on the device `device`. Safe on any
    // thread; makes a system call only for a device not seen before (the folder's descriptor
    // is duplicated: the caller may close its own).
    void noteCopy(int folder, dev_t device);

private:
    static Flush defaultFlush();
    void serve();

    const Flush flush_;
    const std::chrono::milliseconds pause_;
    // The devices noted, with a descriptor on each; only ever added to.
    std::mutex mutex_;
    std::condition_variable stop_;
    std::vector<std::pair<dev_t, UniqueFd>> fileSystems_;
    bool stopping_ = false;
    // The device noted last, known to be in the list: the common copy takes no lock.
    std::atomic<dev_t> lastDevice_{0};
    // Set by every copy, taken by each round.
    std::atomic<bool> copied_{false};
    std::thread thread_;
};

} // namespace vorn::copier
