#pragma once

#include "core/util/Result.h"
#include "daemon/userstores/UserStoreFile.h"

#include <QString>

#include <cstdint>

namespace vorn::daemon {

// No real store comes near this length; any longer is refused (EFBIG) before it is read.
inline constexpr std::uint64_t kMaxStoreBytes = std::uint64_t(64) << 20;

// What a user's store must be to be copied.
struct SnapshotRule {
    UserFileRule file;
    // The longest store copied, and the most data its copy may hold.
    std::uint64_t maxSize = kMaxStoreBytes;
    std::uint64_t maxData = kMaxStoreBytes;
    // true: any journal beside the store refuses it (its writer has ended, and a journal there
    // now is no one's the daemon knows); false: only a journal that no writer holds.
    bool refuseAnyJournal = false;
};

// A private copy of a user's store for the daemon to read. The daemon never opens a user's file
// with SQLite: the user could swap it for a FIFO or a link between a check and the open, and
// would choose the journal SQLite finds beside it. The file is examined without being opened
// (see examineUserStoreFile), then copied from the file examined while SQLite's shared lock is
// held on it, so no writer commits halfway through; a store whose last write was cut short (a
// journal left behind that no writer holds) is not copied until its owner's next opening has
// rolled it back. The copy is sparse: holes and blocks of zeros cost root's disk nothing.
//
// The copy is made at `copyPath` (in a folder of root's alone, never over anything there) with
// mode 0600; the caller deletes it. Answers the bytes of data the copy holds.
Result<std::uint64_t> takeStoreSnapshot(const QString& path, const SnapshotRule& rule,
                                        const QString& copyPath);

} // namespace vorn::daemon
