#pragma once

#include "core/ipc/RemoteService.h"
#include "core/util/Result.h"

#include <QString>

#include <optional>
#include <sys/types.h>

namespace vorn::ipc {

// The daemon's monitor and status services on the system bus. Nothing when the daemon isn't
// running (the name has no owner, or there is no system bus), answered at once; callers then go
// on without the daemon. The owner is looked up afresh on every call.
std::optional<RemoteService> vorndMonitor();
std::optional<RemoteService> vorndStatusServer();
// The same services whether or not anyone owns their names, for callers that must not wait on
// the bus even to ask that (RemoteService::isPresentAsync).
RemoteService vorndMonitorService(int timeoutMs = RemoteService::kDefaultTimeoutMs);
RemoteService vorndStatusService(int timeoutMs = RemoteService::kDefaultTimeoutMs);

// "Stillpass Data" in the system support folder, where the monitor-data stores live.
QString monitorDataFolder();

// The folder of one user's monitor-data stores: "Stillpass Data/<uid>". The daemon makes it
// (owned by that user, mode 0700, in a root-owned folder nobody else can write to).
QString monitorDataUserFolder(uid_t storeOwner);

// The file of one monitor-data store: the store owner's folder joined with the store's UUID
// (the owner is the owner of the script store whose root it watches). Nothing is made here. A
// UUID that is no plain file name is refused.
Result<QString> monitorDataStorePathForStoreUUID(const QString& storeUUID, uid_t storeOwner);

} // namespace vorn::ipc
