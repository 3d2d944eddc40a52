#pragma once

#include "core/util/Result.h"
#include "daemon/fsevents/FsEventSink.h"
#include "daemon/monitor/EngineDeathWatch.h"
#include "daemon/monitor/EngineProcess.h"
#include "daemon/monitor/FolderAccess.h"
#include "daemon/monitor/MonitorLinks.h"
#include "daemon/monitor/RootMonitorDataManager.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <sys/types.h>

namespace vorn::daemon {

// Who asks, as the bus vouches for it (or the daemon itself).
struct MonitorCaller {
    uid_t uid = 0;
    pid_t pid = 0;
    bool isRoot() const { return uid == 0; }
};

// The daemon's record of changes for Stillpass: the current monitor-data store of every
// monitored root, the scripts each engine runs and the stores of each engine's current run.
// At every run start of a root the store that recorded the changes so far is handed to the
// engine and a new one takes its place; when the engine has finished, the handed store is
// folded into the new one. The tables are locked in this order: roots, then runs or scripts
// (never both of the last two).
class FSMonitor : public FsEventSink {
public:
    // `marks` watches the file system of each root; without it every root is untrusted.
    FSMonitor(StoreRegistryLink& registry, ApplicationLocationLink& application,
              FileSystemMarks* marks);
    ~FSMonitor() override;
    FSMonitor(const FSMonitor&) = delete;
    FSMonitor& operator=(const FSMonitor&) = delete;

    void setFileSystemMarks(FileSystemMarks* marks);

    // FsEventSink: records one change in every current store that takes it.
    void handleEvent(const FsEvent& event) override;
    void safetyReset(const QString& reason) override;
    void fileSystemGone(dev_t device) override;
    void changeNotPlaced(dev_t device) override;

    // The engine `enginePid` runs the script. Only that process (or root) may say so, and only
    // of a script whose registered stores are all its user's.
    Status enginePidRunningScript(const MonitorCaller& caller, pid_t enginePid,
                                  const QString& scriptUUID);
    // Hands the engine the root's store for this run (its UUID) and starts the next one. The
    // caller must be that engine, and must own the script store (or be root).
    Result<QString> startNewRunWithRoot(const MonitorCaller& caller, const QString& rootUUID,
                                        pid_t enginePid, const QString& owningStorePath,
                                        const QString& rootPath);
    // Folds the stores of the engine's run into their roots' current stores. Only that
    // process (or root) may say so.
    Status engineFinishedWithPid(const MonitorCaller& caller, pid_t enginePid);
    // The same, from inside the daemon.
    void engineFinishedWithPid(pid_t enginePid);
    // Forgets the roots and deletes their current stores; a caller that isn't root only
    // those of its own script stores.
    void stopMonitoringRoots(const MonitorCaller& caller, const QStringList& rootUUIDs);
    void stopMonitoringAllRoots();
    // Saves every current store; a root whose store can't be saved is dropped.
    void saveStores();
    bool scriptAlreadyRunning(const QString& scriptUUID) const;
    // Finishes the runs of engines that ended without saying so.
    void processCompletedRuns();

    // The current store of a root, if any (for status and tests).
    QString currentStoreUUID(const QString& rootUUID) const;
    bool isTrusted(const QString& rootUUID) const;

private:
    struct RootEntry {
        std::unique_ptr<RootMonitorDataManager> store;
        FileUser owner;
        QByteArray rootPath; // resolved, as the kernel reports paths
        dev_t device = 0;
    };
    struct RunStore {
        QString storeUUID;
        QString rootUUID;
        uid_t owner = 0;
        bool interrupted = false; // the root's monitoring was dropped during the run
        bool handed = false;      // the store handed to the engine, not the root's next one
        std::uint64_t handedBytes = 0;
    };

    void stopMonitoring(const QStringList& rootUUIDs);
    // Stops monitoring the roots that lie on that file system (their monitoring starts over at
    // their next run); their UUIDs.
    QStringList stopMonitoringRootsOn(dev_t device);
    void recordInStore(RootEntry& entry, const QString& rootUUID, const FsEvent& event);
    bool mayRecord(RootEntry& entry, const QString& rootUUID, const QString& path);
    void markUntrusted(const QString& rootUUID, RootEntry* entry);
    void noteProcess(pid_t pid);
    // Whether the engine known by that pid still runs: a pid given to another process since
    // the engine ended is not the engine.
    bool engineStillRuns(pid_t pid) const;
    void finishRun(QList<RunStore> stores);
    static void deleteStore(RootMonitorDataManager& store);

    StoreRegistryLink& registry_;
    ApplicationLocationLink& application_;
    std::mutex marksLock_;
    FileSystemMarks* marks_;

    mutable std::recursive_mutex rootStoresLock_;
    std::map<QString, RootEntry> rootStores_;
    QSet<QString> untrustedRoots_; // under rootStoresLock_

    mutable std::recursive_mutex activeRunsLock_;
    QHash<pid_t, QList<RunStore>> activeRuns_;

    mutable std::recursive_mutex activeScriptsLock_;
    QHash<pid_t, QStringList> activeScripts_;

    // Each engine as it was when it first spoke to the daemon; taken last, alone.
    mutable std::mutex processesLock_;
    std::map<pid_t, EngineProcess> processes_;
    // Last, so that its thread, which finishes ended engines, stops first.
    std::unique_ptr<EngineDeathWatch> deathWatch_;
};

} // namespace vorn::daemon
