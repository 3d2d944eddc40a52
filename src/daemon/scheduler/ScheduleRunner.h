#pragma once

#include "daemon/monitor/MonitorLinks.h"
#include "daemon/scheduler/EngineLauncher.h"
#include "daemon/scheduler/ScheduledStores.h"
#include "daemon/scheduler/SystemWakeTime.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace vorn::daemon {

class FSMonitor;

struct ScheduleRunnerOptions {
    QString engineExecutable; // the engine install put beside the daemon
    QString supportFolder;    // "VornApplicationPath" and "waketime.string" live here
    std::chrono::milliseconds sleepSlice{5000};
};

// The daemon's scheduler. Its thread makes passes over the scripts of every registered store:
// first the scripts that run when their volumes are mounted, then, one at a time, each script
// whose scheduled time has come, each engine waited for; then it sets the wake-up for the next
// run and sleeps until that run is due or something calls for an earlier pass (a pass follows
// within one sleep slice).
//
// The registered application location is kept and answered, and scheduled runs wait while
// there is none, but it never names the program root runs: that is always the engine beside
// the installed daemon.
class ScheduleRunner : public ApplicationLocationLink, public SchedulerWaking {
public:
    // Made before the monitor, which is handed the runner as its application location; the
    // monitor is attached before the first pass.
    ScheduleRunner(ScheduledStoreRegistry& registry, ScheduleRunnerOptions options);
    ~ScheduleRunner() override;
    ScheduleRunner(const ScheduleRunner&) = delete;
    ScheduleRunner& operator=(const ScheduleRunner&) = delete;

    // Tells which scripts engines run now; passes skip those.
    void attachMonitor(FSMonitor& monitor) { monitor_ = &monitor; }

    // Starts and stops the scheduling thread (a monitor must be attached). Stopping waits for
    // the pass under way, but no longer for an engine it started.
    void start();
    void stop();

    // ApplicationLocationLink. An empty location suspends scheduled runs, so only root may
    // clear it; other callers' empty locations are ignored.
    QString applicationLocation() const override;
    void setApplicationLocation(const QString& path, uid_t caller) override;

    // SchedulerWaking: a pass follows within one sleep slice.
    void clearNextActivityDate() override;
    // A volume appeared or went away (by volume UUID). One that goes before the next pass
    // starts nothing.
    void volumeAppeared(const QString& volumeUUID);
    void volumeDisappeared(const QString& volumeUUID);

    std::optional<QDateTime> nextActivityDate() const;
    QSet<QString> recentlyMountedVolumes() const;

    // One pass; answers when the next one is due.
    QDateTime runScriptsAsNeeded();
    // Starts the engine for one script of the store `owner` registered and waits for it; the
    // store must still be a regular file of theirs at its path.
    void runScript(const QString& scriptUUID, const QString& storePath, uid_t owner);
    // Logs and answers a wake time that couldn't be kept (SystemWakeTime::update).
    Status updateSystemWakeTimeForActivityDate(const std::optional<QDateTime>& date);

    SystemWakeTime& wakeTime() { return wakeTime_; }

private:
    struct MountRun {
        QSet<QString> volumes;
        QString scriptUUID;
        QString storePath;
        uid_t owner = 0;
    };

    void runThread();
    // One turn of the thread: a pass (or the suspension notice), then the wake-up.
    QDateTime passAndWake();
    void sleepUntilNextPass();
    void runScriptsOnMount(const QSet<QString>& mounted);
    QDateTime runDueScripts();
    std::optional<QDateTime> lastLaunchOf(const QString& scriptUUID) const;

    ScheduledStoreRegistry& registry_;
    FSMonitor* monitor_ = nullptr;
    ScheduleRunnerOptions options_;
    EngineLauncher engine_;
    SystemWakeTime wakeTime_;
    QString locationFile_;

    // The scheduler lock: short reads and writes only, never held while an engine runs or a
    // store is read.
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::optional<QDateTime> nextActivityDate_;
    QSet<QString> recentlyMounted_;
    quint64 clears_ = 0;                      // how often the next activity date was cleared
    mutable std::optional<QString> location_; // nullopt: not read from its file yet
    // When this daemon last started each script (by script UUID); an engine that leaves no
    // run record must not be started again at once.
    QHash<QString, QDateTime> lastLaunches_;

    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace vorn::daemon
