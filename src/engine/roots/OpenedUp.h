#pragma once

#include "core/fs/ItemAttributes.h"
#include "core/util/Result.h"
#include "core/util/UniqueFd.h"

#include <cstdint>
#include <string_view>

namespace vorn::engine {

inline constexpr uint32_t kOwnerRead = 0400;
inline constexpr uint32_t kOwnerReadWrite = 0600;
inline constexpr uint32_t kOwnerAll = 0700;

// Opens an object up for a change: when the snapshot is locked (immutable or append-only) or
// its mode lacks one of the required bits, writes it onto the object unlocked and with those
// bits added, then puts the former flags and mode back into the snapshot only, so that
// writing the snapshot again restores the object. `changed` tells whether anything was written.
// The object is the one open as `fd` (a descriptor that can take flags: not O_PATH).
Status unlockAndRequirePermissions(fs::ItemAttributes& snapshot, int fd, uint32_t required,
                                   bool& changed);

// Whether a change would open the object up: locked, or its mode lacks one of `required`.
bool needsOpeningUp(const fs::ItemAttributes& snapshot, uint32_t required);

// An object opened up for the length of a change, restored from its snapshot on every way
// out. Only files and folders are opened up: a link's own mode means nothing, and opening a
// device can act on it.
class OpenedUp {
public:
    OpenedUp() = default;
    // `name` in the folder open as `folderFd` ("" for that folder itself), which must be the
    // object the snapshot was taken of.
    Status open(fs::ItemAttributes& snapshot, int folderFd, std::string_view name,
                uint32_t required);
    ~OpenedUp() { (void)restore(); }
    OpenedUp(const OpenedUp&) = delete;
    OpenedUp& operator=(const OpenedUp&) = delete;

    bool changed() const { return changed_; }
    // Writes the snapshot back when the object was opened up; later calls do nothing.
    Status restore();

private:
    fs::ItemAttributes* snapshot_ = nullptr;
    UniqueFd fd_;
    bool changed_ = false;
};

} // namespace vorn::engine
