#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <mutex>
#include <sys/types.h>

namespace vorn::daemon {

// What the monitor passes on to the daemon's store registry: reload a script store after a
// change to its file, and the store locations that callers register; and what it asks of it:
// whose registered stores hold a script.
class StoreRegistryLink {
public:
    virtual ~StoreRegistryLink() = default;
    virtual void refreshStoreAtPath(const QString& path) = 0;
    virtual void registerStoreLocation(const QString& path, uid_t caller) = 0;
    // The owners of the registered stores that hold a script of that UUID; none when no
    // registered store does.
    virtual QSet<uid_t> ownersOfScript(const QString& scriptUUID) = 0;
};

// What the monitor passes on to the scheduler: the application's location, registered by the
// application and followed when it is renamed.
class ApplicationLocationLink {
public:
    virtual ~ApplicationLocationLink() = default;
    virtual QString applicationLocation() const = 0;
    virtual void setApplicationLocation(const QString& path, uid_t caller) = 0;
};

// Stand-ins until the registry and the scheduler take these over: they keep what they were
// told, in order.
class RecordingStoreRegistry : public StoreRegistryLink {
public:
    void refreshStoreAtPath(const QString& path) override {
        std::lock_guard guard(lock_);
        refreshed_.append(path);
    }
    void registerStoreLocation(const QString& path, uid_t) override {
        std::lock_guard guard(lock_);
        registered_.append(path);
    }
    QSet<uid_t> ownersOfScript(const QString& scriptUUID) override {
        std::lock_guard guard(lock_);
        return scriptOwners_.value(scriptUUID);
    }
    // A registered store of `owner` holds the script.
    void addScriptOwner(const QString& scriptUUID, uid_t owner) {
        std::lock_guard guard(lock_);
        scriptOwners_[scriptUUID].insert(owner);
    }
    QList<QString> refreshed() const {
        std::lock_guard guard(lock_);
        return refreshed_;
    }
    QList<QString> registered() const {
        std::lock_guard guard(lock_);
        return registered_;
    }

private:
    mutable std::mutex lock_;
    QList<QString> refreshed_;
    QList<QString> registered_;
    QHash<QString, QSet<uid_t>> scriptOwners_;
};

class RecordingApplicationLocation : public ApplicationLocationLink {
public:
    QString applicationLocation() const override {
        std::lock_guard guard(lock_);
        return location_;
    }
    void setApplicationLocation(const QString& path, uid_t) override {
        std::lock_guard guard(lock_);
        location_ = path;
    }

private:
    mutable std::mutex lock_;
    QString location_;
};

} // namespace vorn::daemon
