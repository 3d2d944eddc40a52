/*
 * Records the store paths users register and keeps one opened store per resolved path. Registering
 * only writes the list; a store is opened by the first use, which builds the map from the list, or
 * by a refresh, which swaps in a new manager and then calls the handler. Stores are opened without
 * holding the lock of the map, so readers can go on with the managers already there. Where locks
 * nest, the build lock is taken before the map's lock.
 */
#include "daemon/registry/StoreRegistry.h"

#include "core/model/ScriptsModel.h"
#include "core/util/Log.h"
#include "core/util/PathResolution.h"
#include "daemon/userstores/UserStoreFile.h"
#include "daemon/schedules/ScheduleClasses.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace vorn::daemon {

namespace {

store::Model daemonScriptsModel() {
    store::Model model = model::scriptsModelWithClasses();
    schedules::setScheduleRuleClasses(model);
    return model;
}

// The folder of the private store copies, root's alone; copies a killed daemon left behind
// are removed.
QString prepareCopyFolder(const QString& folder) {
    const QString copies = folder + QStringLiteral("/Store Copies");
    const QByteArray native = QFile::encodeName(copies);
    // lstat looks at the name itself, so a symbolic link counts as something other than a
    // directory and is unlinked, leaving its target alone.
    struct stat status {};
    if (::lstat(native.constData(), &status) == 0 && !S_ISDIR(status.st_mode))
        ::unlink(native.constData());
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        logMessage(QStringLiteral("Couldn't create directory at path %1").arg(copies));
    ::chmod(native.constData(), 0700);
    // This runs in the constructor, before any store is opened, so no manager of this registry
    // uses a file found here.
    QDir dir(copies);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        dir.remove(name);
    return copies;
}

QString storePathList(const QList<KnownStore>& known) {
    QStringList paths;
    for (const KnownStore& store : known)
        paths.append(store.path);
    return QLatin1Char('(') + paths.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

StoreRegistry::StoreRegistry(QString folder, std::uint64_t copiedBytesPerOwner)
    : known_(folder), copyFolder_(prepareCopyFolder(folder)), model_(daemonScriptsModel()),
      copyBudget_(copiedBytesPerOwner) {}

StoreRegistry::~StoreRegistry() = default;

// The result is the key of the stores map, so each lookup and insertion must go through here: two
// spellings of one file would otherwise become two stores.
QString StoreRegistry::resolvedStorePath(const QString& path) {
    const QString resolved = QDir::cleanPath(resolvePathAliasesAndLinks(QDir::cleanPath(path)));
    const QFileInfo info(resolved);
    const QString folder = info.dir().canonicalPath();
    // canonicalPath is empty when the folder doesn't exist; the cleaned path is then the best key
    // there is.
    if (folder.isEmpty()) return resolved;
    // The root already ends in a slash: a file "a" in it becomes "/a", not "//a".
    return folder == QLatin1String("/") ? folder + info.fileName()
                                        : folder + QLatin1Char('/') + info.fileName();
}

std::shared_ptr<VornStoreManager> StoreRegistry::openStore(const QString& resolved,
                                                           uid_t owner) const {
    return VornStoreManager::open(resolved, owner, model_, copyFolder_, copyBudget_);
}

// Holds the build lock throughout, so a second caller waits for the finished map instead of seeing
// half of it.
void StoreRegistry::buildOnce() {
    std::lock_guard build(buildLock_);
    if (built_) return;
    // Set before the list is read: a list that fails to read isn't tried again here, and its
    // stores can then come in only through a refresh.
    built_ = true;
    Result<QList<KnownStore>> known = known_.read();
    if (!known.ok()) {
        logMessage(known.error().toString());
        return;
    }
    for (const KnownStore& entry : *known) {
        const QString resolved = resolvedStorePath(entry.path);
        {
            // A path registered twice (through a link) shares one store.
            std::lock_guard guard(storesLock_);
            if (stores_.contains(resolved)) continue;
        }
        // Without a recorded owner there is nobody to check the file against, so the store counts
        // as bad. It stays out of the map, but a later refresh of its path tries again.
        std::shared_ptr<VornStoreManager> manager =
            entry.owner ? openStore(resolved, *entry.owner) : nullptr;
        if (!manager) {
            logMessage(QStringLiteral("%1 appears to be a bad store path").arg(entry.path));
            continue;
        }
        std::lock_guard guard(storesLock_);
        stores_.insert(resolved, std::move(manager));
    }
}

QList<std::shared_ptr<VornStoreManager>> StoreRegistry::stores() {
    buildOnce();
    std::lock_guard guard(storesLock_);
    return stores_.values();
}

// Returns null both for an unregistered path and for a registered one whose store didn't open.
std::shared_ptr<VornStoreManager> StoreRegistry::storeForPath(const QString& path) {
    buildOnce();
    const QString resolved = resolvedStorePath(path);
    std::lock_guard guard(storesLock_);
    return stores_.value(resolved);
}

// Compares against the UUIDs each manager collected when it opened, so a script added since then
// shows up only after a refresh.
QSet<uid_t> StoreRegistry::ownersOfScript(const QString& scriptUUID) {
    QSet<uid_t> owners;
    for (const std::shared_ptr<VornStoreManager>& store : stores())
        if (store->scriptUUIDs().contains(scriptUUID)) owners.insert(store->owner());
    return owners;
}

void StoreRegistry::registerStoreLocation(const QString& path, uid_t caller) {
    // A NUL would end the path the system opens before the path that is recorded ends.
    if (!QDir::isAbsolutePath(path) || path.contains(QChar(0))) {
        logMessage(QStringLiteral("Refused to register the store %1 for uid %2: not an "
                                  "absolute path to a file")
                       .arg(path)
                       .arg(caller));
        return;
    }
    // Registering through a link is allowed; what it leads to must be the caller's own file,
    // which is examined without being opened: a device or a file of root's isn't even opened.
    const QString resolved = resolvedStorePath(path);
    if (Result<ExaminedUserFile> file = examineUserStoreFile(resolved, {.owner = caller});
        !file.ok()) {
        logMessage(QStringLiteral("Refused to register the store %1 for uid %2: %3")
                       .arg(path)
                       .arg(caller)
                       .arg(file.error().toString()));
        return;
    }
    // Held from the count to the end of the write: two calls at once could otherwise both count 15
    // stores and both add one, or each write back a list without the other's path.
    std::lock_guard guard(registerLock_);
    // When the list can't be read the count is skipped, but add reads it again itself and returns
    // the error instead of writing over it.
    if (Result<QList<KnownStore>> known = known_.read(); known.ok()) {
        // Each store is copied for reading: a user's stores are bounded in number as in size.
        qsizetype owned = 0;
        for (const KnownStore& entry : *known) {
            // Compares the path as given, not resolved: a second path to the same file is recorded
            // as its own entry and counts toward the limit.
            if (entry.path == path) return;
            if (entry.owner == caller) ++owned;
        }
        // With 15 paths recorded for the caller the next is accepted, with 16 it is refused.
        // Entries without an owner count for nobody.
        if (owned >= kMaxStoresPerOwner) {
            logMessage(QStringLiteral("Refused to register the store %1 for uid %2: %3 stores are "
                                      "registered for that user already")
                           .arg(path)
                           .arg(caller)
                           .arg(owned));
            return;
        }
    }
    if (Result<bool> added = known_.add(path, caller); !added.ok())
        logMessage(QStringLiteral("Couldn't register the store %1: %2")
                       .arg(path, added.error().toString()));
}

void StoreRegistry::refreshStoreAtPath(const QString& path) {
    const QString resolved = resolvedStorePath(path);
    // Must come before the lookup: on a fresh registry the map is still empty, and a build running
    // later would skip this path as already present.
    buildOnce();
    std::optional<uid_t> owner;
    {
        std::lock_guard guard(storesLock_);
        // The old store stays in the snapshots until its replacement is ready.
        if (auto it = stores_.find(resolved); it != stores_.end()) owner = (*it)->owner();
    }
    // Reached when the store isn't open, because it failed earlier or was registered after the
    // build; the list then decides whose file it must be.
    if (!owner) {
        Result<QList<KnownStore>> known = known_.read();
        if (!known.ok()) {
            logMessage(QStringLiteral("Couldn't open storesPathsArray"));
            return;
        }
        bool registered = false;
        for (const KnownStore& entry : *known) {
            // Several entries may lead to the same file; the first one that has an owner decides.
            if (resolvedStorePath(entry.path) != resolved) continue;
            registered = true;
            if (entry.owner) {
                owner = entry.owner;
                break;
            }
        }
        if (!registered) {
            logMessage(QStringLiteral("%1 isn't a registered store (registered stores: %2)")
                           .arg(path, storePathList(*known)));
            return;
        }
    }
    // Opened with no registry lock held, as copying may take long. A registered path without an
    // owner gives null here and is treated like a store that failed to open.
    std::shared_ptr<VornStoreManager> manager = owner ? openStore(resolved, *owner) : nullptr;
    {
        // On failure the old manager is dropped from the map too, so the registry doesn't go on
        // serving contents the file no longer has.
        std::lock_guard guard(storesLock_);
        if (manager)
            stores_.insert(resolved, manager);
        else
            stores_.remove(resolved);
    }
    if (!manager) logMessage(QStringLiteral("Couldn't create a manager from %1").arg(path));
    // The handler is copied under its lock and called after release, so it may call back into the
    // registry, even to replace itself.
    std::function<void()> changed;
    {
        std::lock_guard guard(handlerLock_);
        changed = storesChanged_;
    }
    if (changed) changed();
    logMessage(QStringLiteral("Reloaded store from %1").arg(path));
}

void StoreRegistry::setStoresChangedHandler(std::function<void()> handler) {
    std::lock_guard guard(handlerLock_);
    storesChanged_ = std::move(handler);
}

} // namespace vorn::daemon
