#pragma once

#include "core/util/Result.h"

#include <sys/types.h>

namespace vorn::daemon {

// Makes, or puts right, the folders of the monitor-data stores: "Stillpass Data" owned by
// root with mode 0755, and in it the folder of one store owner, owned by that user (group:
// the user's own) with mode 0700, where the daemon makes that user's store files and where
// that user's engine makes its journal. Neither folder is ever reached through a link: a
// link or a non-folder in their place is refused.
Status prepareMonitorDataFolder(uid_t storeOwner);

} // namespace vorn::daemon
