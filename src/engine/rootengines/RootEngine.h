#pragma once

#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/Result.h"
#include "engine/roots/ConcreteRoot.h"

#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

namespace vorn::model {
class Root;
}
namespace vorn::monitor {
class MonitorDataNode;
}

namespace vorn::engine {

class ConcreteItem;

// The engine's side of every root: its folder held open while the root is open, its
// file-system object, the existence check during a run, its monitor data from the daemon, and
// making a destination bootable. The engine's classes of the root kinds (EngineRoots.h) carry
// one each.
class RootEngine {
public:
    virtual ~RootEngine();
    virtual model::Root& modelRoot() = 0;
    const model::Root& modelRoot() const { return const_cast<RootEngine*>(this)->modelRoot(); }

    // The root's folder while it is open (leaf roots only).
    ConcreteRoot& concreteRoot() { return concreteRoot_; }

    // A leaf's object, or that of any contained root; a list root's placeholder.
    virtual Result<std::unique_ptr<ConcreteItem>> concreteItemWithError();
    // Whether the root is still where it was opened; otherwise logs event 24 ("Base
    // directory vanished") for the run. A list root asks every member, stopping at the first
    // that is gone.
    virtual bool stillExists();
    // The root's monitor data for this run, from the daemon: null, and both flags cleared,
    // when there is none (no daemon, no store, a broken store); trust cleared when the data
    // isn't valid. The flags are the caller's; they are only ever cleared here.
    virtual monitor::MonitorDataNode* monitorData(bool& useMonitorData, bool& trustMonitorData);
    // Asks the daemon for this run's store of each root, all at once, and opens them now, ahead
    // of the scan's monitorData, which then takes this answer instead of asking again: a run
    // that waits for its catalog does this meanwhile. Leaf roots only.
    static void prepareMonitorData(const QList<RootEngine*>& engines);
    void dropPreparedMonitorData() { preparedStoreUUID_.reset(); }
    // Whether the data prepared for this run is marked valid and records no change below the
    // root: a scan that trusts it lists nothing there.
    bool preparedDataRecordsNoChange();
    // Marks the data valid (at the end of a completed run) or not (while a run changes the
    // roots and the data with them), on contained roots first.
    void setMonitorDataValid(bool valid);
    // Saves the data, on contained roots first.
    void saveMonitorDataContext();
    // Owners and permissions always apply on Linux file systems.
    bool setPermissionsEnabled() { return true; }
    // Hides the system items at the top of the root and runs the configured bless program
    // ("vorn-bless"; none by default) for a root other than "/".
    Status blessForBooting();

protected:
    // Opens the leaf's folder at localFSPath and notes how the root stores copies.
    Status openConcreteRoot();
    // Closes the folder (before a volume is taken down: an open folder keeps it busy).
    void closeConcreteRoot() { concreteRoot_.close(); }
    // Saves and drops the monitor-data context.
    void releaseMonitorData();
    // Logs a problem of the run as a global entry.
    void reportGlobalEvent(int code, const QVariantMap& details);

    ConcreteRoot concreteRoot_;
    std::shared_ptr<store::ObjectStore> monitorStore_;
    std::unique_ptr<store::ObjectContext> monitorDataContext_;
    QString monitorStoreUUID_;

private:
    // The daemon's store for this run of each root, or nothing for a root it has none for.
    static std::vector<std::optional<QString>>
    askDaemonForMonitorStores(const QList<RootEngine*>& engines);
    // Opens the store unless it is open already; false when it can't be.
    bool openMonitorStore(const QString& storeUUID);

    // What prepareMonitorData got from the daemon, until monitorData takes it.
    std::optional<std::optional<QString>> preparedStoreUUID_;
};

// The engine side of a root, or null for a root of no engine class.
RootEngine* engineOf(model::Root* root);

} // namespace vorn::engine
