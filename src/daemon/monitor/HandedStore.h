#pragma once

#include "core/util/Result.h"

#include <QString>

#include <cstdint>
#include <sys/types.h>

namespace vorn::daemon {

// The copies through which a monitor-data store goes to an engine and comes back. The daemon
// opens its stores only in its own folder (see daemonMonitorDataFolder); the engine reads and
// writes a copy in its owner's folder of "Stillpass Data", where the owner may put anything
// beside it, a journal that names any file included. What comes back reaches the daemon only
// as bytes copied into its own folder, and a journal there is refused, never read.

// Copies the daemon's store file open as `own` into the owner's folder as `storeUUID`: made
// anew (never over anything there, never through a link), sparse, with mode 0600, and given to
// `owner` and to `group` (root's group stays when it is -1). Answers the copy's length.
Result<std::uint64_t> handStoreToEngine(int own, const QString& storeUUID, uid_t owner,
                                        gid_t group);

// What the engine hands back, copied into the daemon's folder as the store of that UUID (see
// takeStoreSnapshot); the engine's copy and its journal are deleted either way. Refused when
// the engine's copy is not a regular file with one name of the owner (or root's), is longer
// than `maxSize` or holds more data, or has a journal beside it.
Status takeBackHandedStore(const QString& storeUUID, uid_t owner, std::uint64_t maxSize);

// Deletes the engine's copy and its journal, if they are there.
void discardHandedStore(const QString& storeUUID, uid_t owner);

} // namespace vorn::daemon
