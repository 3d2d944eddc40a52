#pragma once

#include "core/util/Result.h"

#include <QByteArray>

#include <sys/types.h>
#include <vector>

namespace vorn::daemon {

// The rights the engine of a registered store's script starts with. Always the user who
// registered the store, except for root and for a user allowed to run scripts as root: their
// engine starts as root, so that it may run as root as the script's run-as setting asks. Either
// way the engine is told that user, and runs only on a store file of theirs.
struct EngineRights {
    uid_t storeOwner = 0;
    bool asRoot = true;
    // Without root: the user's ids and groups, and their account for the environment.
    gid_t group = 0;
    std::vector<gid_t> groups;
    QByteArray accountName;
    QByteArray home;
};

// Fails for a uid without an account that isn't root: nobody's rights to start with.
Result<EngineRights> engineRightsFor(uid_t storeOwner);

} // namespace vorn::daemon
