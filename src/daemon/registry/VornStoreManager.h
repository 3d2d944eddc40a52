#pragma once

#include "core/store/Model.h"
#include "core/store/ObjectContext.h"
#include "core/util/Result.h"
#include "daemon/registry/StoreCopyBudget.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <sys/types.h>

namespace vorn::model {
class Script;
}

namespace vorn::daemon {

// One registered script store as the daemon reads it: a private copy of the user's file taken
// when it was opened (its disk counted in the owner's share of the budget), opened read-only in
// a context of its own. The daemon never saves a store.
// The context is read by one thread at a time (the scheduler's pass, or whoever opened it).
class VornStoreManager {
public:
    // Opens the store at `path` (links resolved, standardized), which must be a regular file of
    // `owner`; the copy is made in `copyFolder` within the owner's share of `budget`. Failures
    // are logged and answered as nullptr.
    static std::shared_ptr<VornStoreManager> open(const QString& path, uid_t owner,
                                                  const store::Model& model,
                                                  const QString& copyFolder,
                                                  StoreCopyBudget& budget);
    ~VornStoreManager();
    VornStoreManager(const VornStoreManager&) = delete;
    VornStoreManager& operator=(const VornStoreManager&) = delete;

    const QString& path() const { return path_; }
    // The user whose store this is (who registered it); engines for its scripts run as them.
    uid_t owner() const { return owner_; }
    store::ObjectContext& context() const { return *context_; }

    // Every script of the store, batch scripts included, in the order the fetch gives them;
    // nothing when the fetch fails (logged).
    std::optional<QList<model::Script*>> scripts() const;
    // The UUIDs of those scripts as the store was opened: fixed, so any thread may ask.
    const QSet<QString>& scriptUUIDs() const { return scriptUUIDs_; }

private:
    VornStoreManager(QString path, uid_t owner) : path_(std::move(path)), owner_(owner) {}

    QString path_;
    uid_t owner_;
    QString copyPath_;
    std::unique_ptr<StoreCopyBudget::Share> copyShare_;
    std::unique_ptr<store::ObjectContext> context_;
    QSet<QString> scriptUUIDs_;
};

} // namespace vorn::daemon
