#include "daemon/DaemonRun.h"

#include "core/util/Log.h"
#include "core/util/Paths.h"
#include "daemon/DaemonComponents.h"
#include "daemon/TerminationWatch.h"
#include "daemon/TreeRemoval.h"
#include "daemon/fsevents/FsEventReader.h"
#include "daemon/monitor/FSMonitor.h"
#include "daemon/monitor/MonitorDataFolders.h"
#include "daemon/monitor/MonitorService.h"
#include "daemon/registry/StoreRefreshQueue.h"
#include "daemon/registry/StoreRegistry.h"

#include <QCoreApplication>
#include <QTimer>

namespace vorn::daemon {

namespace {
constexpr int kSaveStoresIntervalMs = 60'000;
}

int runDaemon() {
    const QString supportFolder = paths::applicationSupportDir(paths::FolderDomain::Local);
    StoreRegistry registry(supportFolder.isEmpty() ? paths::systemSupportFolder() : supportFolder);

    Result<std::unique_ptr<SchedulerComponent>> scheduler = makeScheduler(registry);
    if (!scheduler.ok()) {
        logMessage(QStringLiteral("Couldn't start schedule runner!"));
        logMessage(scheduler.error().toString());
        return 1;
    }
    SchedulerComponent& schedule = **scheduler;
    registry.setStoresChangedHandler([&schedule] { schedule.storesChanged(); });

    // Refreshes are made on a thread of their own: neither the event thread nor the monitor
    // service (which engines wait on) ever waits while a store is copied and opened.
    StoreRefreshQueue changedStores(registry);
    // Monitor data is never trusted after a restart: the stores a daemon before left are junk.
    if (Status removed = removeTree(daemonMonitorDataFolder()); !removed.ok())
        logMessage(removed.error().toString());
    FSMonitor monitor(changedStores, schedule.applicationLocation(), nullptr);
    FsEventReader reader(monitor);
    reader.start();
    monitor.setFileSystemMarks(&reader);
    Result<std::unique_ptr<MonitorService>> service =
        MonitorService::start(monitor, changedStores, schedule.applicationLocation());
    if (!service.ok()) {
        logMessage(QStringLiteral("Couldn't start filesystem monitor!"));
        logMessage(service.error().toString());
        return 1;
    }
    if (Status started = schedule.start(monitor); !started.ok()) {
        logMessage(QStringLiteral("Couldn't start schedule runner!"));
        logMessage(started.error().toString());
        return 1;
    }
    Result<std::unique_ptr<StatusComponent>> status = startStatusService(monitor, schedule);
    if (!status.ok()) {
        logMessage(QStringLiteral("Couldn't start status server!"));
        logMessage(status.error().toString());
        return 1;
    }

    QTimer saveTimer;
    saveTimer.setInterval(kSaveStoresIntervalMs);
    QObject::connect(&saveTimer, &QTimer::timeout, [&monitor] { monitor.saveStores(); });
    saveTimer.start();

    Result<std::unique_ptr<TerminationWatch>> termination =
        TerminationWatch::start([] { QCoreApplication::quit(); });
    if (!termination.ok()) logMessage(termination.error().toString());

    logMessage(QStringLiteral("vornd running"));
    const int exitStatus = QCoreApplication::exec();

    // Stopped: no one can call in any more, then the scheduler ends before the monitor it asks
    // goes away. Engines it started are left to finish their runs.
    logMessage(QStringLiteral("vornd stopping"));
    saveTimer.stop();
    status->reset();
    service->reset();
    schedule.stop();
    monitor.setFileSystemMarks(nullptr);
    return exitStatus;
}

} // namespace vorn::daemon
