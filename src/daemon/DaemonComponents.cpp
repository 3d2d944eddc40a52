#include "daemon/DaemonComponents.h"

#include "daemon/monitor/MonitorLinks.h"

namespace vorn::daemon {

namespace {

// Keeps the application's location and schedules nothing: the daemon's components start
// and answer around it until the scheduler takes its place.
class IdleScheduler : public SchedulerComponent {
public:
    ApplicationLocationLink& applicationLocation() override { return location_; }
    Status start(FSMonitor&) override { return {}; }
    void storesChanged() override {}

private:
    RecordingApplicationLocation location_;
};

class IdleStatus : public StatusComponent {};

} // namespace

Result<std::unique_ptr<SchedulerComponent>> makeScheduler(StoreRegistry&) {
    return std::unique_ptr<SchedulerComponent>(new IdleScheduler());
}

Result<std::unique_ptr<StatusComponent>> startStatusService(FSMonitor&, SchedulerComponent&) {
    return std::unique_ptr<StatusComponent>(new IdleStatus());
}

} // namespace vorn::daemon
