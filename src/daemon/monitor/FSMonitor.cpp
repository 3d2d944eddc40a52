#include "daemon/monitor/FSMonitor.h"

#include "core/monitor/MonitorEvents.h"
#include "core/monitor/RootInfo.h"
#include "core/monitor/RootRelativePath.h"
#include "core/util/Log.h"
#include "core/util/NameBytes.h"
#include "core/util/UniqueID.h"
#include "daemon/fsevents/MountDevices.h"
#include "daemon/monitor/HandedStore.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::daemon {

namespace {

const QString kRefusedLoc = QStringLiteral("7B1E4C92-D5A3-4F08-8C6E-2E9A0B7D4F51");
const QString kBadRootLoc = QStringLiteral("C46A0E8D-31F7-4B25-9E0A-85D2F6B1C739");
const QString kNoStoreLoc = QStringLiteral("1F9D3A6B-84E2-4C70-B5D1-6A0C8E2F9B43");

Error refused(const QString& what) {
    return Error::posix(EPERM, kRefusedLoc, what);
}

bool pathExists(const QString& path) {
    struct stat st;
    return ::lstat(textToNameBytes(path).constData(), &st) == 0;
}

// A changed script store asks the registry to reload it, unless it lies in a trash.
bool isStoreOutsideTrash(const QString& path) {
    return path.endsWith(QLatin1String(".vorndata")) && !path.contains(QLatin1String("/.Trash/")) &&
           !path.contains(QLatin1String("/.Trashes/")) &&
           !path.contains(QLatin1String("/.Trash-")) &&
           !path.contains(QLatin1String("/.local/share/Trash/"));
}

} // namespace

FSMonitor::FSMonitor(StoreRegistryLink& registry, ApplicationLocationLink& application,
                     FileSystemMarks* marks)
    : registry_(registry), application_(application), marks_(marks),
      deathWatch_(std::make_unique<EngineDeathWatch>([this] { processCompletedRuns(); })) {}

FSMonitor::~FSMonitor() = default;

void FSMonitor::setFileSystemMarks(FileSystemMarks* marks) {
    std::lock_guard guard(marksLock_);
    marks_ = marks;
}

// ---- events ----

void FSMonitor::handleEvent(const FsEvent& event) {
    if (event.type == FsEventType::Dropped) {
        logMessage(QStringLiteral(
            "*** OS DROPPED EVENTS! *** -- vornd has to reset Stillpass state for safety"));
        stopMonitoringAllRoots();
        return;
    }
    {
        std::lock_guard roots(rootStoresLock_);
        bool taken = false;
        std::optional<bool> engineRuns;
        for (auto& [rootUUID, entry] : rootStores_) {
            {
                // The engine's own changes during its run are in neither store of that run;
                // once it has ended, its pid may belong to any process.
                std::lock_guard runs(activeRunsLock_);
                const auto run = activeRuns_.constFind(event.pid);
                if (run != activeRuns_.constEnd()) {
                    const QString& uuid = entry.store->storeUUID();
                    if (std::any_of(run->begin(), run->end(),
                                    [&](const RunStore& s) { return s.storeUUID == uuid; })) {
                        if (!engineRuns) engineRuns = engineStillRuns(event.pid);
                        if (*engineRuns) continue;
                    }
                }
            }
            recordInStore(entry, rootUUID, event);
            taken = true;
        }
        if (taken && event.type == FsEventType::Renamed &&
            event.path == application_.applicationLocation())
            application_.setApplicationLocation(event.secondPath, 0);
    }
    for (const QString* path : {&event.path, &event.secondPath})
        if (!path->isEmpty() && isStoreOutsideTrash(*path)) registry_.refreshStoreAtPath(*path);
}

void FSMonitor::recordInStore(RootEntry& entry, const QString& rootUUID, const FsEvent& event) {
    RootMonitorDataManager& store = *entry.store;
    switch (event.type) {
    case FsEventType::Created:
    case FsEventType::FolderCreated:
        if (mayRecord(entry, rootUUID, event.path))
            store.recordEvent(monitor::kCreated, event.path);
        break;
    case FsEventType::Deleted:
        // Something there again by now was replaced, and a later event says so.
        if (mayRecord(entry, rootUUID, event.path) && !pathExists(event.path))
            store.recordEvent(monitor::kDeleted, event.path);
        break;
    case FsEventType::StatusChanged:
    case FsEventType::Modified:
        if (mayRecord(entry, rootUUID, event.path))
            store.recordEvent(monitor::kModified, event.path);
        break;
    case FsEventType::Renamed: {
        const bool from = mayRecord(entry, rootUUID, event.path);
        const bool to = mayRecord(entry, rootUUID, event.secondPath);
        if (from && to)
            store.recordRename(event.path, event.secondPath);
        else if (from)
            store.recordEvent(monitor::kDeleted, event.path);
        else if (to)
            store.recordEvent(monitor::kModified, event.secondPath);
        break;
    }
    case FsEventType::Dropped:
        break;
    }
}

bool FSMonitor::mayRecord(RootEntry& entry, const QString& rootUUID, const QString& path) {
    if (entry.owner.isRoot()) return true;
    const QString root = nameBytesToText(entry.rootPath);
    if (!monitor::pathBelowRoot(path, root)) return false; // the store ignores it anyway
    // A user's store may learn only names the user could list: the folder of the change and
    // every folder down to it from the root.
    QByteArray folder = textToNameBytes(path);
    const qsizetype slash = folder.lastIndexOf('/');
    folder.truncate(slash > 0 ? slash : 1);
    if (folder.size() < entry.rootPath.size()) folder = entry.rootPath;
    if (userCanListDownTo(entry.owner, entry.rootPath, folder)) return true;
    markUntrusted(rootUUID, &entry);
    return false;
}

void FSMonitor::markUntrusted(const QString& rootUUID, RootEntry* entry) {
    if (!untrustedRoots_.contains(rootUUID))
        logMessage(QStringLiteral("Stillpass data of root %1 can't be trusted").arg(rootUUID));
    untrustedRoots_.insert(rootUUID);
    if (entry && entry->store && entry->store->rootInfo())
        entry->store->rootInfo()->setValidData(false);
}

void FSMonitor::safetyReset(const QString& reason) {
    logMessage(QStringLiteral("Resetting Stillpass state: %1").arg(reason));
    stopMonitoringAllRoots();
}

void FSMonitor::fileSystemGone(dev_t device) {
    stopMonitoringRootsOn(device);
}

void FSMonitor::changeNotPlaced(dev_t device) {
    if (const QStringList stopped = stopMonitoringRootsOn(device); !stopped.isEmpty())
        logMessage(QStringLiteral("Resetting Stillpass state of roots %1: a change on their file "
                                  "system couldn't be placed")
                       .arg(stopped.join(QLatin1String(", "))));
}

QStringList FSMonitor::stopMonitoringRootsOn(dev_t device) {
    std::lock_guard roots(rootStoresLock_);
    QStringList on;
    for (const auto& [rootUUID, entry] : rootStores_)
        if (entry.device == device) on.append(rootUUID);
    if (!on.isEmpty()) stopMonitoring(on);
    return on;
}

// ---- engines and runs ----

void FSMonitor::noteProcess(pid_t pid) {
    std::lock_guard guard(processesLock_);
    if (processes_.contains(pid)) return;
    const auto added = processes_.emplace(pid, EngineProcess(pid)).first;
    deathWatch_->watch(added->second.watchDescriptor());
}

bool FSMonitor::engineStillRuns(pid_t pid) const {
    std::lock_guard guard(processesLock_);
    const auto process = processes_.find(pid);
    return process != processes_.end() ? process->second.isRunning()
                                       : !(::kill(pid, 0) != 0 && errno == ESRCH);
}

Status FSMonitor::enginePidRunningScript(const MonitorCaller& caller, pid_t enginePid,
                                         const QString& scriptUUID) {
    if (enginePid <= 0 || (!caller.isRoot() && caller.pid != enginePid))
        return refused(
            QStringLiteral("Process %1 can't speak for process %2").arg(caller.pid).arg(enginePid));
    // A running script is skipped by the scheduler: a user may only say so of their own.
    if (!caller.isRoot() && registry_.ownersOfScript(scriptUUID) != QSet<uid_t>{caller.uid})
        return refused(QStringLiteral("Script %1 is not in a store of user %2")
                           .arg(scriptUUID)
                           .arg(caller.uid));
    // A pid in use again must not inherit an ended engine's run: the ended engine is finished
    // and the new one noted without another thread's check coming between.
    std::lock_guard roots(rootStoresLock_);
    processCompletedRuns();
    noteProcess(enginePid);
    std::lock_guard scripts(activeScriptsLock_);
    activeScripts_[enginePid].append(scriptUUID);
    return {};
}

Result<QString> FSMonitor::startNewRunWithRoot(const MonitorCaller& caller, const QString& rootUUID,
                                               pid_t enginePid, const QString& owningStorePath,
                                               const QString& rootPath) {
    if (enginePid <= 0 || caller.pid != enginePid)
        return refused(QStringLiteral("Process %1 can't start a run for process %2")
                           .arg(caller.pid)
                           .arg(enginePid));
    if (!isCanonicalUuid(rootUUID) || !owningStorePath.startsWith(QLatin1Char('/')) ||
        !rootPath.startsWith(QLatin1Char('/')))
        return Error::posix(EINVAL, kBadRootLoc, QStringLiteral("Not a root: %1").arg(rootUUID));
    struct stat storeStat;
    if (::lstat(textToNameBytes(owningStorePath).constData(), &storeStat) != 0)
        return Error::fromErrno(kBadRootLoc,
                                QStringLiteral("No script store at %1").arg(owningStorePath));
    if (!caller.isRoot() && storeStat.st_uid != caller.uid)
        return refused(QStringLiteral("%1 is not the caller's").arg(owningStorePath));
    // Paths are compared as the kernel reports them: with every link resolved.
    char resolved[PATH_MAX];
    if (!::realpath(textToNameBytes(rootPath).constData(), resolved))
        return Error::fromErrno(kBadRootLoc, QStringLiteral("No root at %1").arg(rootPath));
    const QByteArray resolvedRoot(resolved);
    const QString resolvedRootText = nameBytesToText(resolvedRoot);
    const uid_t owner = storeStat.st_uid;

    // The mark comes first, so that no change after the new store is made goes unseen. Then
    // every event the kernel queued before this request is recorded, so that the store handed
    // over holds each change made before the run began. The wait is made without the tables'
    // locks, which the recording takes.
    FileSystemMark mark;
    bool caughtUp = false;
    {
        std::lock_guard guard(marksLock_);
        if (marks_) {
            mark = marks_->markFileSystemOf(resolvedRoot);
            caughtUp = marks_->awaitQueuedEvents();
        } else {
            mark.reason = QStringLiteral("file-system events are not available");
        }
    }
    // A volume mounted or unmounted below a root since the mounts were last looked at
    // replaced what was below its mount point.
    for (const QByteArray& mountPoint : std::as_const(mark.changedMounts))
        handleEvent(changedBelowMountPoint(mountPoint));

    std::lock_guard roots(rootStoresLock_);
    processCompletedRuns();
    noteProcess(enginePid);
    auto current = rootStores_.find(rootUUID);
    if (current != rootStores_.end() && current->second.owner.uid != owner)
        return refused(QStringLiteral("Root %1 belongs to another user's store").arg(rootUUID));
    if (current != rootStores_.end() &&
        (current->second.rootPath != resolvedRoot || current->second.device != mark.device ||
         current->second.store->rootInfo()->owningStorePath() != owningStorePath)) {
        // The root moved, lies on another file system now or changed stores: what was
        // recorded is about another place.
        stopMonitoring({rootUUID});
        current = rootStores_.end();
    }

    if (!mark.trusted) {
        if (!untrustedRoots_.contains(rootUUID))
            logMessage(QStringLiteral("Stillpass data of root %1 can't be trusted: %2")
                           .arg(rootUUID, mark.reason));
        untrustedRoots_.insert(rootUUID);
    }
    const bool trusted = !untrustedRoots_.contains(rootUUID);
    if (trusted && !caughtUp && current != rootStores_.end()) {
        logMessage(QStringLiteral("The changes queued before the run of root %1 couldn't all be "
                                  "read in time: its Stillpass data starts over")
                       .arg(rootUUID));
        stopMonitoring({rootUUID});
        current = rootStores_.end();
    }
    if (!trusted && current != rootStores_.end()) {
        stopMonitoring({rootUUID});
        current = rootStores_.end();
    }

    // What is below a file system that can't be watched changes unseen: every run lists it
    // in full, this one and the next.
    const auto recordUnwatched = [&](RootEntry& entry) {
        for (const QByteArray& mountPoint : std::as_const(mark.unwatchedBelow))
            recordInStore(entry, rootUUID, changedBelowMountPoint(mountPoint));
    };

    std::unique_ptr<RootMonitorDataManager> made;
    RootMonitorDataManager* handed = nullptr;
    if (current != rootStores_.end()) {
        recordUnwatched(current->second);
        handed = current->second.store.get();
    } else {
        made = RootMonitorDataManager::open(newUniqueID(), owner, rootUUID, owningStorePath,
                                            resolvedRootText);
        if (!made)
            return Error::posix(
                EIO, kNoStoreLoc,
                QStringLiteral("Couldn't create a store for root %1").arg(rootUUID));
        handed = made.get();
    }
    const QString handedUUID = handed->storeUUID();
    logMessage(QStringLiteral("Handing store %1 of root %2 to engine %3: its Stillpass data is %4")
                   .arg(handedUUID, rootUUID)
                   .arg(enginePid)
                   .arg(handed->rootInfo()->validData() ? QStringLiteral("valid")
                                                        : QStringLiteral("not valid")));
    // A store whose changes didn't reach the disk comes back without its valid mark.
    const bool saved = handed->save();
    Result<std::uint64_t> given = handed->handToEngine(owner);
    if (!given.ok()) {
        // The engine goes without: what was recorded stays the root's, for a later run.
        if (made) deleteStore(*made);
        return Error::posix(EIO, kNoStoreLoc,
                            QStringLiteral("Couldn't hand a store of root %1 to the engine: %2")
                                .arg(rootUUID, given.error().toString()));
    }
    RunStore handedRun{handedUUID, rootUUID, owner, !saved, true, *given};
    // The engine's copy is the store now; the daemon's file of it is done with.
    deleteStore(*handed);
    if (current != rootStores_.end()) rootStores_.erase(current);
    made.reset();

    std::unique_ptr<RootMonitorDataManager> next;
    if (trusted) {
        next = RootMonitorDataManager::open(newUniqueID(), owner, rootUUID, owningStorePath,
                                            resolvedRootText);
        if (!next) {
            logMessage(QStringLiteral("Couldn't create new store for root %1").arg(rootUUID));
            // Changes during this run go unrecorded: what comes back can't be trusted.
            handedRun.interrupted = true;
        }
    }
    {
        std::lock_guard runs(activeRunsLock_);
        QList<RunStore>& run = activeRuns_[enginePid];
        run.append(handedRun);
        if (next) run.append({next->storeUUID(), rootUUID, owner, false});
    }
    if (next) {
        RootEntry entry;
        entry.store = std::move(next);
        entry.owner = FileUser::forUid(owner);
        entry.rootPath = resolvedRoot;
        entry.device = mark.device;
        recordUnwatched(rootStores_.insert_or_assign(rootUUID, std::move(entry)).first->second);
    }
    // Without a new store the root stays without one until the run ends: the handed store
    // is the engine's alone meanwhile, and comes back then without its valid mark.
    return handedUUID;
}

Status FSMonitor::engineFinishedWithPid(const MonitorCaller& caller, pid_t enginePid) {
    if (!caller.isRoot() && caller.pid != enginePid)
        return refused(
            QStringLiteral("Process %1 can't speak for process %2").arg(caller.pid).arg(enginePid));
    engineFinishedWithPid(enginePid);
    return {};
}

void FSMonitor::engineFinishedWithPid(pid_t enginePid) {
    {
        std::lock_guard scripts(activeScriptsLock_);
        activeScripts_.remove(enginePid);
    }
    {
        std::lock_guard guard(processesLock_);
        processes_.erase(enginePid);
    }
    std::lock_guard roots(rootStoresLock_);
    QList<RunStore> stores;
    {
        std::lock_guard runs(activeRunsLock_);
        stores = activeRuns_.take(enginePid);
    }
    finishRun(stores);
}

void FSMonitor::finishRun(QList<RunStore> stores) {
    for (const RunStore& run : stores) {
        // The run's next store is the root's own (or was dropped, or handed to another run).
        if (!run.handed) continue;
        auto current = rootStores_.find(run.rootUUID);
        if (untrustedRoots_.contains(run.rootUUID)) {
            // Its changes can't all be seen here: nothing to keep.
            discardHandedStore(run.storeUUID, run.owner);
            continue;
        }
        std::unique_ptr<RootMonitorDataManager> handed =
            RootMonitorDataManager::takeBack(run.storeUUID, run.owner, run.handedBytes);
        if (!handed) {
            // The changes the run didn't handle are lost: the next run lists every folder.
            if (current != rootStores_.end()) current->second.store->rootInfo()->setValidData(false);
            continue;
        }
        if (run.interrupted) handed->rootInfo()->setValidData(false);
        if (current != rootStores_.end()) {
            current->second.store->mergeContentsFromDataManager(handed.get());
            deleteStore(*handed);
            continue;
        }
        // The root's monitoring was dropped during the run: what the run saw is kept, with
        // the changes since then missing.
        handed->rootInfo()->setValidData(false);
        const QByteArray rootPath = textToNameBytes(handed->rootInfo()->rootPath());
        struct stat st;
        if (::stat(rootPath.constData(), &st) != 0) {
            deleteStore(*handed);
            continue;
        }
        RootEntry entry;
        entry.owner = FileUser::forUid(run.owner);
        entry.rootPath = rootPath;
        entry.device = mountDeviceOf(rootPath, st.st_dev);
        entry.store = std::move(handed);
        rootStores_.insert_or_assign(run.rootUUID, std::move(entry));
    }
}

void FSMonitor::deleteStore(RootMonitorDataManager& store) {
    if (::unlink(store.storePath().toLocal8Bit().constData()) != 0 && errno != ENOENT)
        logMessage(QStringLiteral("Couldn't delete old store %1").arg(store.storeUUID()));
}

void FSMonitor::stopMonitoringRoots(const MonitorCaller& caller, const QStringList& rootUUIDs) {
    logMessage(
        QStringLiteral("stop monitoring roots: %1").arg(rootUUIDs.join(QLatin1String(", "))));
    std::lock_guard roots(rootStoresLock_);
    QStringList allowed;
    for (const QString& uuid : rootUUIDs) {
        const auto it = rootStores_.find(uuid);
        if (it != rootStores_.end() && (caller.isRoot() || it->second.owner.uid == caller.uid))
            allowed.append(uuid);
    }
    stopMonitoring(allowed);
}

void FSMonitor::stopMonitoringAllRoots() {
    std::lock_guard roots(rootStoresLock_);
    QStringList all;
    for (const auto& [rootUUID, entry] : rootStores_)
        all.append(rootUUID);
    stopMonitoring(all);
}

void FSMonitor::stopMonitoring(const QStringList& rootUUIDs) {
    std::lock_guard roots(rootStoresLock_);
    for (const QString& uuid : rootUUIDs) {
        auto it = rootStores_.find(uuid);
        if (it == rootStores_.end()) continue;
        deleteStore(*it->second.store);
        rootStores_.erase(it); // its last save finds no file and writes nothing
    }
    std::lock_guard runs(activeRunsLock_);
    for (QList<RunStore>& run : activeRuns_)
        for (RunStore& store : run)
            if (rootUUIDs.contains(store.rootUUID)) store.interrupted = true;
}

void FSMonitor::saveStores() {
    std::lock_guard roots(rootStoresLock_);
    QStringList failed;
    for (auto& [rootUUID, entry] : rootStores_)
        if (!entry.store->save()) failed.append(rootUUID);
    if (!failed.isEmpty()) stopMonitoring(failed);
}

bool FSMonitor::scriptAlreadyRunning(const QString& scriptUUID) const {
    std::lock_guard scripts(activeScriptsLock_);
    for (const QStringList& list : activeScripts_)
        if (list.contains(scriptUUID)) return true;
    return false;
}

void FSMonitor::processCompletedRuns() {
    // Whether an engine ended and finishing it are one step for every thread that notes
    // engines (they hold the roots too), so that a new engine given the pid is never finished.
    std::lock_guard roots(rootStoresLock_);
    QSet<pid_t> pids;
    {
        std::lock_guard runs(activeRunsLock_);
        for (auto it = activeRuns_.cbegin(); it != activeRuns_.cend(); ++it)
            pids.insert(it.key());
    }
    {
        std::lock_guard scripts(activeScriptsLock_);
        for (auto it = activeScripts_.cbegin(); it != activeScripts_.cend(); ++it)
            pids.insert(it.key());
    }
    for (pid_t pid : std::as_const(pids))
        if (!engineStillRuns(pid)) engineFinishedWithPid(pid);
}

QString FSMonitor::currentStoreUUID(const QString& rootUUID) const {
    std::lock_guard roots(rootStoresLock_);
    const auto it = rootStores_.find(rootUUID);
    return it == rootStores_.end() ? QString() : it->second.store->storeUUID();
}

bool FSMonitor::isTrusted(const QString& rootUUID) const {
    std::lock_guard roots(rootStoresLock_);
    return !untrustedRoots_.contains(rootUUID);
}

} // namespace vorn::daemon
