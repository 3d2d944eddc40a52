#pragma once

#include "core/util/Result.h"

#include <QString>

#include <optional>
#include <sys/types.h>

namespace vorn::store {
class OpenedStoreFile;
}

namespace vorn::engine {

// Before Qt starts in a set-uid engine: keep only the environment a run needs (the session
// bus, locale, display), with a fixed PATH. Everything else could steer a root process (the
// system root for tests, tool folders, loader variables).
// True when it did so.
bool cleanEnvironmentIfSetuid();

struct StoreOwner {
    uid_t uid = 0;
    gid_t gid = 0;
    QString accountName;
    QString home;
};

// The owner the daemon expects of the store (ipc::kExpectedStoreOwnerVariable), or none when the
// engine wasn't told one; a value that isn't a uid fails.
Result<std::optional<uid_t>> expectedStoreOwner();

// The owner of the store file opened for the run; a store not owned by the real user is refused
// unless the real user is root, and a store of anyone but the expected owner always.
Result<StoreOwner> storeOwnerForRun(const store::OpenedStoreFile& file,
                                    std::optional<uid_t> expectedOwner);

// Becomes root when the owner may run scripts as root, else the owner for good (groups first).
Status becomeUserForRun(const StoreOwner& owner, bool runAsRoot);

// The settings file a run reads, by path: the store owner's "<home>/.config/Vorn/<program>.conf"
// from the account database. Empty when the owner started the engine with an environment of
// their own, whose HOME and XDG_CONFIG_HOME then say where their settings are. An engine acting
// for someone else, as root or set-uid, never finds settings through an inherited or empty HOME.
QString settingsFileForRun(const StoreOwner& owner, uid_t startedBy, bool environmentCleaned,
                           const QString& programName);

} // namespace vorn::engine
