#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <sys/types.h>

namespace vorn::model {
class Script;
}

namespace vorn::daemon {

// A registered script store as a scheduler pass reads it. Its scripts belong to it and live as
// long as it does; only one thread reads them at a time.
class ScheduledStore {
public:
    virtual ~ScheduledStore() = default;
    virtual QString path() const = 0;
    // The user who registered the store: its engines run for them.
    virtual uid_t owner() const = 0;
    // In the store's order; empty when they can't be fetched.
    virtual QList<model::Script*> scripts() = 0;
};

// What the scheduler needs of the daemon's store registry: a snapshot of the opened stores,
// walked without any lock, and a reload of one store after a run to see its new run record.
class ScheduledStoreRegistry {
public:
    virtual ~ScheduledStoreRegistry() = default;
    virtual QList<std::shared_ptr<ScheduledStore>> stores() = 0;
    virtual void refreshStoreAtPath(const QString& path) = 0;
};

// Whatever calls for an early scheduler pass (a store reloaded, the wake flag changed).
class SchedulerWaking {
public:
    virtual ~SchedulerWaking() = default;
    virtual void clearNextActivityDate() = 0;
};

} // namespace vorn::daemon
