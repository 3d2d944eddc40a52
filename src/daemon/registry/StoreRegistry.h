#pragma once

#include "core/store/Model.h"
#include "daemon/monitor/MonitorLinks.h"
#include "daemon/registry/KnownStores.h"
#include "daemon/registry/StoreCopyBudget.h"
#include "daemon/registry/VornStoreManager.h"
#include "daemon/userstores/StoreSnapshot.h"

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vorn::daemon {

// The daemon's registry of script stores: the paths users registered ("Known Stores" in the
// system support folder) and one opened store per registered file, by its resolved path. Built
// on first use; after that a store is replaced only by a refresh of its path. The registry only
// reads stores, and only a regular file of the user who registered it, which it examines before
// it opens anything (see examineUserStoreFile) and copies (see takeStoreSnapshot).
class StoreRegistry : public StoreRegistryLink {
public:
    // What the copies of one user's stores may take together: twice the longest store read.
    static constexpr std::uint64_t kCopiedBytesPerOwner = 2 * kMaxStoreBytes;
    // `folder` holds "Known Stores" and the registry's private copies of the stores.
    explicit StoreRegistry(QString folder,
                           std::uint64_t copiedBytesPerOwner = kCopiedBytesPerOwner);
    ~StoreRegistry() override;
    StoreRegistry(const StoreRegistry&) = delete;
    StoreRegistry& operator=(const StoreRegistry&) = delete;

    // The opened stores, as a snapshot to walk without any lock (order undefined). A store
    // replaced meanwhile lives on as long as a snapshot holds it.
    QList<std::shared_ptr<VornStoreManager>> stores();
    // The opened store of a path (resolved here), or nullptr.
    std::shared_ptr<VornStoreManager> storeForPath(const QString& path);

    // Adds the path to "Known Stores" when the file it leads to is a regular file of the
    // caller, up to kMaxStoresPerOwner paths per user; the store opens at the path's next
    // refresh or the next start of the daemon.
    static constexpr qsizetype kMaxStoresPerOwner = 16;
    void registerStoreLocation(const QString& path, uid_t caller) override;
    // Opens the store of a registered path afresh (dropping it when it no longer opens), then
    // tells the stores-changed handler.
    void refreshStoreAtPath(const QString& path) override;
    QSet<uid_t> ownersOfScript(const QString& scriptUUID) override;

    // Called after every refresh of a registered store, whether it opened or not, outside the
    // registry's lock: the scheduler then makes a pass soon.
    void setStoresChangedHandler(std::function<void()> handler);

    // The store path with every symbolic link resolved and the path standardized; a missing
    // file keeps its name under its resolved folder.
    static QString resolvedStorePath(const QString& path);

    const store::Model& model() const { return model_; }
    const KnownStores& knownStores() const { return known_; }

private:
    void buildOnce();
    std::shared_ptr<VornStoreManager> openStore(const QString& resolved, uid_t owner) const;

    const KnownStores known_;
    const QString copyFolder_;
    store::Model model_;
    mutable StoreCopyBudget copyBudget_;

    std::mutex buildLock_;
    bool built_ = false; // under buildLock_

    std::mutex storesLock_;
    QHash<QString, std::shared_ptr<VornStoreManager>> stores_; // under storesLock_

    std::mutex registerLock_;
    std::mutex handlerLock_;
    std::function<void()> storesChanged_; // under handlerLock_
};

} // namespace vorn::daemon
