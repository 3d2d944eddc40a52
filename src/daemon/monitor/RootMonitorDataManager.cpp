/*
 * Keeps the recorded changes of one root in an object store and exchanges copies of that store
 * with engines. Opening checks or creates the file through StoreFile, puts a store and a context
 * on it, then reads or makes the root record. Events go into the tree in memory until a save
 * writes them and drops the tree, which replaces the root record object as well. A store taken
 * back from an engine is opened the same way, and its tree can then be merged into another
 * manager's.
 */
#include "daemon/monitor/RootMonitorDataManager.h"

#include "core/ipc/DaemonConnection.h"
#include "core/monitor/FSMonitorData.h"
#include "core/monitor/MonitorEvents.h"
#include "core/monitor/MonitorModel.h"
#include "core/monitor/RootInfo.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/InternalError.h"
#include "core/util/Log.h"
#include "core/util/Paths.h"
#include "daemon/monitor/HandedStore.h"
#include "daemon/monitor/MonitorDataFolders.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace vorn::daemon {

namespace {
const QString kRootInfoEntity = QStringLiteral("RootInfo");
const QString kNodeEntity = QStringLiteral("FSMonitorData");
} // namespace

std::unique_ptr<RootMonitorDataManager>
RootMonitorDataManager::open(const QString& storeUUID, uid_t storeOwner, const QString& rootUUID,
                             const QString& owningStorePath, const QString& rootPath) {
    if (storeUUID.isEmpty())
        throw InternalErrorException("Invalid parameter not satisfying: _storeUUID");
    std::unique_ptr<RootMonitorDataManager> m(new RootMonitorDataManager());
    m->storeUUID_ = storeUUID;
    Result<QString> path = daemonMonitorStorePath(storeUUID);
    if (!path.ok()) {
        logMessage(QStringLiteral("No monitor-data store for %1: %2")
                       .arg(storeUUID, path.error().toString()));
        return nullptr;
    }
    m->storePath_ = *path;
    m->waketimePath_ = paths::systemSupportFolder() + QStringLiteral("/waketime.string");
    m->stillpassFolderPrefix_ = ipc::monitorDataFolder() + QLatin1Char('/');

    struct stat st;
    // lstat sees a link itself, so even a dangling one counts as existing and is then refused by
    // StoreFile, not taken for a missing store. Only ENOENT leads to creation; another error, such
    // as EACCES, ends here.
    const bool exists = ::lstat(m->storePath_.toLocal8Bit().constData(), &st) == 0;
    if (!exists && errno != ENOENT) {
        logMessage(QStringLiteral("Couldn't examine the monitor-data store %1: %2")
                       .arg(m->storePath_, QString::fromLocal8Bit(strerror(errno))));
        return nullptr;
    }
    // Callers that mean to open an existing store leave these values out, so a missing file fails
    // here and no empty store appears in its place.
    if (!exists && (rootUUID.isEmpty() || owningStorePath.isEmpty() || rootPath.isEmpty())) {
        logMessage(QStringLiteral("Tried to create a RootMonitorDataManager on a store that didn't "
                                  "exist without enough info to create it"));
        return nullptr;
    }
    if (!exists)
        if (Status folder = prepareDaemonMonitorDataFolder(); !folder.ok()) {
            logMessage(folder.error().toString());
            return nullptr;
        }
    if (!m->openStore(exists, storeOwner)) return nullptr;
    // For an existing store the root arguments are ignored: its own record says which root it
    // belongs to.
    if (exists ? !m->readRootRecord() : !m->makeRootRecord(rootUUID, owningStorePath, rootPath)) {
        m->context_.reset(); // nothing to save when it goes
        return nullptr;
    }
    return m;
}

// StoreFile vets or creates the file before the object store opens the same path. Its descriptor
// is kept in file_, so that save() can later tell whether the path still leads to this file.
bool RootMonitorDataManager::openStore(bool exists, uid_t storeOwner) {
    Result<StoreFile> file =
        exists ? StoreFile::openExisting(storePath_, storeOwner) : StoreFile::create(storePath_);
    if (!file.ok()) {
        logMessage(file.error().toString());
        return false;
    }
    file_ = std::move(*file);
    // A new file is empty: the store makes its tables in it. Monitor data is never trusted
    // after a restart, so its saves need not wait for the disk.
    auto opened = store::ObjectStore::open(storePath_, monitor::monitorModelWithClasses(),
                                           exists ? store::OpenMode::ReadWrite
                                                  : store::OpenMode::ReadWriteCreate,
                                           {.refuseSymlink = true, .durable = false});
    // An error from opening is carried over into `context`, so the one check below covers both
    // steps.
    auto context = opened.ok() ? store::ObjectContext::create(*opened)
                               : Result<std::unique_ptr<store::ObjectContext>>(opened.error());
    if (!context.ok()) {
        logMessage(QStringLiteral("Couldn't open the monitor-data store %1: %2")
                       .arg(storePath_, context.error().toString()));
        // A new file left behind would count as an existing store next time and fail for want of a
        // root record. A store that existed before is left alone.
        if (!exists) QFile::remove(storePath_);
        return false;
    }
    store_ = *opened;
    context_ = std::move(*context);
    return true;
}

bool RootMonitorDataManager::readRootRecord() {
    Result<QList<store::ManagedObject*>> infos = context_->fetch(kRootInfoEntity);
    // Exactly one record is valid: with none there is no tree to reach, and with two there is no
    // telling which root the store is for.
    if (!infos.ok() || infos->size() != 1) {
        logMessage(QStringLiteral("Invalid return from fetch request to find RootInfo entity: %1 "
                                  "(error %2) (loc %3) (store %4)")
                       .arg(infos.ok() ? QStringLiteral("%1 objects").arg(infos->size())
                                       : QStringLiteral("none"),
                            infos.ok() ? QStringLiteral("none") : infos.error().toString(),
                            QStringLiteral("0DDAD4F0-2E10-48E9-AF1C-F089DEB3E1EC"), storeUUID_));
        return false;
    }
    rootInfo_ = dynamic_cast<monitor::RootInfo*>(infos->first());
    // Kept as a copy, so that handToEngine needs nothing from the record.
    owningStorePath_ = rootInfo_->owningStorePath();
    return true;
}

bool RootMonitorDataManager::makeRootRecord(const QString& rootUUID, const QString& owningStorePath,
                                            const QString& rootPath) {
    auto* info = context_->insertAs<monitor::RootInfo>(kRootInfoEntity);
    auto* top = context_->insertAs<monitor::FSMonitorData>(kNodeEntity);
    if (!info || !top) {
        logMessage(
            QStringLiteral("Couldn't insert RootInfo (%1) or FSMonitorData (%2) into new store")
                .arg(info ? QStringLiteral("made") : QStringLiteral("none"),
                     top ? QStringLiteral("made") : QStringLiteral("none")));
        return false;
    }
    info->setOwningStorePath(owningStorePath);
    info->setRootPath(rootPath);
    info->setRootUUID(rootUUID);
    info->setMonitorData(top);
    top->setValue(u"name", QStringLiteral(""));
    // Must be set before save(), which ends by reading the record's ID and fetching it anew. After
    // a successful save `info` and `top` are stale and only rootInfo_ may be used.
    rootInfo_ = info;
    owningStorePath_ = owningStorePath;
    save();
    return true;
}

RootMonitorDataManager::~RootMonitorDataManager() {
    // There is no context when opening failed, or when open() dropped it on purpose.
    if (context_) save();
}

void RootMonitorDataManager::dropTree() {
    // Everything saved goes from memory; the root record comes back on first use.
    const store::ObjectID id = rootInfo_->objectID();
    // Discards the objects, the one behind rootInfo_ included, which is why the ID is taken first.
    // Unsaved changes would be lost too, so this may run only after a successful save.
    context_->reset();
    rootInfo_ = dynamic_cast<monitor::RootInfo*>(context_->objectWithID(id));
}

bool RootMonitorDataManager::save() {
    // The tree stays in memory in this case, and node pointers stay good.
    if (!context_->hasChanges()) return true;
    // Comes before any writing, so that a file put in this one's place isn't changed.
    if (!file_.isAt(storePath_)) return false;
    // A save can fail by status or by exception, and both end as false: the destructor calls this,
    // and an exception leaving it would end the process. The tree isn't dropped on failure, so its
    // changes remain in memory.
    try {
        const Status saved = context_->save();
        if (!saved.ok()) {
            logMessage(QStringLiteral("Error while saving store %1 to disk! : %2")
                           .arg(storeUUID_, saved.error().toString()));
            return false;
        }
    } catch (const std::exception& e) {
        logMessage(QStringLiteral("Caught exception %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    dropTree();
    return true;
}

Result<std::uint64_t> RootMonitorDataManager::handToEngine(uid_t storeOwner) const {
    // The group of the owning script store, as long as it is the owner's.
    struct stat owning {};
    // With store owner 1000, a script store of uid 1000 and group 1005 passes on 1005. One that is
    // missing or belongs to another uid passes gid_t(-1), meaning no group was found.
    const bool examined = ::lstat(owningStorePath_.toLocal8Bit().constData(), &owning) == 0 &&
                          owning.st_uid == storeOwner;
    return handStoreToEngine(file_.descriptor(), storeUUID_, storeOwner,
                             examined ? owning.st_gid : gid_t(-1));
}

std::unique_ptr<RootMonitorDataManager>
RootMonitorDataManager::takeBack(const QString& storeUUID, uid_t storeOwner,
                                 std::uint64_t handedBytes) {
    constexpr std::uint64_t kGrowth = std::uint64_t(16) << 20;
    // The fixed growth decides for small stores and the doubling from 16 MiB up: 1 MiB handed out
    // may return as 17 MiB, 40 MiB as 80 MiB.
    const std::uint64_t maxSize = std::max(2 * handedBytes, handedBytes + kGrowth);
    if (Status taken = takeBackHandedStore(storeUUID, storeOwner, maxSize); !taken.ok()) {
        logMessage(QStringLiteral("Refused the monitor-data store %1 an engine handed back: %2")
                       .arg(storeUUID, taken.error().toString()));
        return nullptr;
    }
    // Opened without root values, so the copy just taken in must be there and hold its own root
    // record.
    std::unique_ptr<RootMonitorDataManager> back = open(storeUUID, storeOwner);
    // A copy that can't be opened is removed, or it would stay in the daemon's folder as an
    // existing store of that UUID.
    if (!back)
        if (Result<QString> own = daemonMonitorStorePath(storeUUID); own.ok())
            QFile::remove(*own);
    return back;
}

// The prefix ends in a slash, so it matches what lies inside the data folder but not a neighbour
// whose name merely begins the same way. Without this test, the daemon's own saves could be
// recorded as changes.
bool RootMonitorDataManager::isDaemonFile(const QString& path) const {
    return path == waketimePath_ || path.startsWith(stillpassFolderPrefix_);
}

void RootMonitorDataManager::recordEvent(quint16 change, const QString& path) {
    if (!rootInfo_ || isDaemonFile(path)) return;
    rootInfo_->recordEvent(change, path);
}

// Each end is filtered by itself: a rename out of the data folder records just the new path as
// modified.
void RootMonitorDataManager::recordRename(const QString& from, const QString& to) {
    recordEvent(monitor::kDeleted, from);
    recordEvent(monitor::kModified, to);
}

void RootMonitorDataManager::mergeContentsFromDataManager(RootMonitorDataManager* other) {
    if (!other) {
        logMessage(QStringLiteral("No other manager given to merge with"));
        return;
    }
    // These node pointers hold only until a save, so neither manager may be saved before the merge
    // is done.
    monitor::FSMonitorData* mine = rootInfo_->monitorData();
    monitor::FSMonitorData* theirs = other->rootInfo_->monitorData();
    // Stays true when either tree is missing, as nothing was folded halfway. The valid mark then
    // has three outcomes: a failed fold clears it, a valid other store sets it, and otherwise this
    // store keeps the mark it had.
    bool mergedWhole = true;
    if (mine && theirs) {
        // Both trees are visited whole: read each at once rather than node by node.
        monitor::FSMonitorData::readWholeTree(*other->context_);
        monitor::FSMonitorData::readWholeTree(*context_);
        if (Status folded = mine->reEnterUnhandledMonitorData(*theirs); !folded.ok()) {
            logMessage(QStringLiteral("Couldn't save merged monitor data: %1")
                           .arg(folded.error().toString()));
            mergedWhole = false;
        }
        // Runs after the fold, so that entries brought in by it are pruned as well, and also when
        // the fold failed.
        mine->cleanUnusedEntries();
    }
    // The handed store is deleted after the merge: changes that may be missing here make the
    // data untrusted, so the next run lists every folder instead of missing them.
    if (!mergedWhole)
        rootInfo_->setValidData(false);
    else if (other->rootInfo_->validData())
        rootInfo_->setValidData(true);
}

} // namespace vorn::daemon
