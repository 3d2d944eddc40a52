#pragma once

#include "daemon/monitor/MonitorLinks.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace vorn::daemon {

// Refreshes of script stores, made on a thread of their own: the threads that ask (the event
// thread, the monitor service) never wait while a store is copied and opened, and the burst of
// requests one save of a store makes becomes a single refresh once the file has been quiet for a
// moment. Registrations are passed on at once.
class StoreRefreshQueue : public StoreRegistryLink {
public:
    explicit StoreRefreshQueue(StoreRegistryLink& registry, std::chrono::milliseconds quietTime =
                                                                std::chrono::milliseconds(500));
    // Stops the thread; refreshes not yet begun are dropped.
    ~StoreRefreshQueue() override;
    StoreRefreshQueue(const StoreRefreshQueue&) = delete;
    StoreRefreshQueue& operator=(const StoreRefreshQueue&) = delete;

    void refreshStoreAtPath(const QString& path) override;
    void registerStoreLocation(const QString& path, uid_t caller) override;
    QSet<uid_t> ownersOfScript(const QString& scriptUUID) override;

private:
    using Clock = std::chrono::steady_clock;
    void run();

    StoreRegistryLink& registry_;
    const std::chrono::milliseconds quietTime_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::map<QString, Clock::time_point> due_; // under lock_: path to the time of its refresh
    bool stopping_ = false;                    // under lock_
    std::thread thread_;
};

} // namespace vorn::daemon
