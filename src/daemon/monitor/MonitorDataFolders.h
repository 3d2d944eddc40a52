#pragma once

#include "core/util/Result.h"
#include "core/util/UniqueFd.h"

#include <QString>

#include <sys/types.h>

namespace vorn::daemon {

// Makes, or puts right, the folders of the monitor-data stores: "Stillpass Data" owned by
// root with mode 0755, and in it the folder of one store owner, owned by that user (group:
// the user's own) with mode 0700, where the daemon puts the copy of a store it hands to that
// user's engine and where that engine makes its journal. Answers that folder, open. Neither
// folder is ever reached through a link: a link or a non-folder in their place is refused.
Result<UniqueFd> prepareMonitorDataFolder(uid_t storeOwner);

// The folder of the stores the daemon records changes in, "Stillpass Data/vornd": root's
// alone (mode 0700), so that no one else can put a file, a link or a journal beside a store
// the daemon opens. Made or put right like the others.
QString daemonMonitorDataFolder();
Status prepareDaemonMonitorDataFolder();
// The daemon's own store of that UUID; fails for a name that is no UUID.
Result<QString> daemonMonitorStorePath(const QString& storeUUID);

} // namespace vorn::daemon
