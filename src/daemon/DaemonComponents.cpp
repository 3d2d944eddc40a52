#include "daemon/DaemonComponents.h"

#include "core/util/Log.h"
#include "core/util/Paths.h"
#include "daemon/scheduler/MountWatcher.h"
#include "daemon/scheduler/PowerWatcher.h"
#include "daemon/scheduler/RegisteredStores.h"
#include "daemon/scheduler/ScheduleRunner.h"
#include "daemon/status/VorndStatusServer.h"

namespace vorn::daemon {

namespace {

// The schedule runner with what wakes it: volumes appearing and going in the mount table, and
// logind announcing that the computer has resumed (delivered by the main thread's event loop).
class Scheduler : public SchedulerComponent {
public:
    explicit Scheduler(StoreRegistry& registry)
        : stores_(registry),
          runner_(stores_,
                  ScheduleRunnerOptions{paths::installedEngineExecutable(),
                                        paths::applicationSupportDir(paths::FolderDomain::Local)}) {
    }
    ~Scheduler() override { stop(); }

    ApplicationLocationLink& applicationLocation() override { return runner_; }
    Status start(FSMonitor& monitor) override {
        runner_.attachMonitor(monitor);
        power_ = std::make_unique<PowerWatcher>([this] { runner_.clearNextActivityDate(); });
        mounts_ = std::make_unique<MountWatcher>(
            [this](const QString& uuid) { runner_.volumeAppeared(uuid); },
            [this](const QString& uuid) { runner_.volumeDisappeared(uuid); });
        // Without the mount table, runs on mount wait; scheduled runs go on.
        if (Status watching = mounts_->start(); !watching) logMessage(watching.error().toString());
        runner_.start();
        return {};
    }
    void stop() override {
        mounts_.reset();
        power_.reset();
        runner_.stop();
    }
    void storesChanged() override { runner_.clearNextActivityDate(); }

private:
    RegisteredStores stores_;
    ScheduleRunner runner_;
    std::unique_ptr<PowerWatcher> power_;
    std::unique_ptr<MountWatcher> mounts_;
};

// The status service; a changed wake flag calls for a scheduler pass.
class StatusService : public StatusComponent, public SchedulerWaking {
public:
    explicit StatusService(SchedulerComponent& scheduler) : scheduler_(scheduler) {}
    void clearNextActivityDate() override { scheduler_.storesChanged(); }
    std::unique_ptr<VorndStatusServer> server;

private:
    SchedulerComponent& scheduler_;
};

} // namespace

Result<std::unique_ptr<SchedulerComponent>> makeScheduler(StoreRegistry& stores) {
    return std::unique_ptr<SchedulerComponent>(new Scheduler(stores));
}

Result<std::unique_ptr<StatusComponent>> startStatusService(FSMonitor&,
                                                            SchedulerComponent& scheduler) {
    auto service = std::make_unique<StatusService>(scheduler);
    Result<std::unique_ptr<VorndStatusServer>> server = VorndStatusServer::start(*service);
    if (!server.ok()) return server.error();
    service->server = std::move(*server);
    return std::unique_ptr<StatusComponent>(std::move(service));
}

} // namespace vorn::daemon
