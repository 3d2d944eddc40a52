#pragma once

#include "core/util/Result.h"

#include <memory>

namespace vorn::daemon {

class ApplicationLocationLink;
class FSMonitor;
class StoreRegistry;

// The scheduler as the daemon's start-up sees it. It is made first, before the monitor, so the
// monitor service can hand it the application's location; it starts its work once the monitor
// runs, and the registry wakes it after every refresh of a store.
class SchedulerComponent {
public:
    virtual ~SchedulerComponent() = default;
    virtual ApplicationLocationLink& applicationLocation() = 0;
    virtual Status start(FSMonitor& monitor) = 0;
    // Ends the passes (waiting for one under way, not for the engines it started, which run
    // on); nothing of the monitor is used afterwards.
    virtual void stop() = 0;
    virtual void storesChanged() = 0;
};

// The status service, serving from a thread of its own for as long as the object lives.
class StatusComponent {
public:
    virtual ~StatusComponent() = default;
};

// Failures make the daemon log which component didn't start and exit with status 1.
Result<std::unique_ptr<SchedulerComponent>> makeScheduler(StoreRegistry& stores);
Result<std::unique_ptr<StatusComponent>> startStatusService(FSMonitor& monitor,
                                                            SchedulerComponent& scheduler);

} // namespace vorn::daemon
