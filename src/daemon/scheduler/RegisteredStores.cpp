/*
 * Adapts the daemon's registry to the interface the scheduler walks, wrapping each open store in a
 * small object made anew for each call.
 */
#include "daemon/scheduler/RegisteredStores.h"

#include "daemon/registry/StoreRegistry.h"

namespace vorn::daemon {

namespace {

class RegisteredStore : public ScheduledStore {
public:
    explicit RegisteredStore(std::shared_ptr<VornStoreManager> manager)
        : manager_(std::move(manager)) {}
    QString path() const override { return manager_->path(); }
    uid_t owner() const override { return manager_->owner(); }
    QList<model::Script*> scripts() override {
        // A failed fetch becomes an empty list, so the walk passes over that store and goes on
        // with the others.
        return manager_->scripts().value_or(QList<model::Script*>());
    }

private:
    std::shared_ptr<VornStoreManager> manager_; // keeps a replaced store alive for the pass
};

} // namespace

QList<std::shared_ptr<ScheduledStore>> RegisteredStores::stores() {
    QList<std::shared_ptr<ScheduledStore>> stores;
    // The wrappers share ownership of the managers, so the list stays usable after the registry
    // lets one go.
    for (const std::shared_ptr<VornStoreManager>& manager : registry_.stores())
        stores.append(std::make_shared<RegisteredStore>(manager));
    return stores;
}

void RegisteredStores::refreshStoreAtPath(const QString& path) {
    registry_.refreshStoreAtPath(path);
}

} // namespace vorn::daemon
