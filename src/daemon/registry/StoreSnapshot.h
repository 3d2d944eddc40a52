#pragma once

#include "core/util/Result.h"

#include <QString>

#include <cstdint>
#include <sys/types.h>

namespace vorn::daemon {

// A private copy of a user's script store for the daemon to read. The daemon never opens the
// user's file with SQLite: the user could swap it for a FIFO or a link between a check and the
// open. The copy is read from the checked descriptor while SQLite's shared lock is held on it,
// so no writer commits halfway through; a store whose last write was cut short (a journal left
// behind that no writer holds) is not copied until its owner's next opening has rolled it back.
// The copy is made in `folder` (root's alone) with mode 0600; the caller deletes it. A store
// larger than kMaxStoreBytes is refused (EFBIG): any user could otherwise fill root's disk.
inline constexpr std::uint64_t kMaxStoreBytes = std::uint64_t(512) << 20;
Result<QString> takeStoreSnapshot(const QString& path, uid_t owner, const QString& folder,
                                  std::uint64_t maxBytes = kMaxStoreBytes);

} // namespace vorn::daemon
