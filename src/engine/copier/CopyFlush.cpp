/*
 * Forces a copy's data to disk by kind; a folder's descriptor is enough for syncfs, which flushes
 * the whole file system holding it.
 */
#include "engine/copier/CopyFlush.h"

#include "core/util/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::copier {

bool flushCopy(int folder, const char* name, mode_t kind) {
    if (S_ISDIR(kind)) return syncfs(folder) == 0;
    if (!S_ISREG(kind)) return true;
    // O_NONBLOCK keeps the open from waiting if a fifo now holds the name.
    UniqueFd copy(openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    return copy.isValid() && fsync(copy.get()) == 0;
}

} // namespace vorn::copier
