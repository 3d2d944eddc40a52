#pragma once

#include "core/ipc/RemoteService.h"
#include "core/util/Result.h"

#include <QString>

#include <optional>

namespace vorn::ipc {

// The daemon's monitor and status services on the system bus. Nothing when the daemon isn't
// running (the name has no owner, or there is no system bus), answered at once; callers then go
// on without the daemon. The owner is looked up afresh on every call.
std::optional<RemoteService> vorndMonitor();
std::optional<RemoteService> vorndStatusServer();

// "Stillpass Data" in the system support folder, where the monitor-data stores live.
QString monitorDataFolder();

// The file of one monitor-data store: the folder joined with the store's UUID. Makes the
// folder first when missing (root-owned, writable by every user, sticky, so an engine running
// as any user can make store files there and nobody can remove another's). A UUID that is no
// plain file name is refused.
Result<QString> monitorDataStorePathForStoreUUID(const QString& storeUUID);

} // namespace vorn::ipc
