#pragma once

#include "daemon/scheduler/ScheduledStores.h"

namespace vorn::daemon {

class StoreRegistry;

// The daemon's store registry as the scheduler walks it.
class RegisteredStores : public ScheduledStoreRegistry {
public:
    explicit RegisteredStores(StoreRegistry& registry) : registry_(registry) {}
    QList<std::shared_ptr<ScheduledStore>> stores() override;
    void refreshStoreAtPath(const QString& path) override;

private:
    StoreRegistry& registry_;
};

} // namespace vorn::daemon
