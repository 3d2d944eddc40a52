#pragma once

#include "core/util/Result.h"
#include "core/util/UniqueFd.h"

#include <QString>

#include <sys/types.h>

namespace vorn::daemon {

// Opens a user's script store file for reading as root: without following a link at the path,
// without waiting (a FIFO put in its place can't hold the daemon), and only when what opened is
// a regular file owned by `owner`. A missing file fails with ENOENT, a link with ELOOP, any
// other kind of file with EINVAL, another owner with EPERM.
Result<UniqueFd> openUserStoreFile(const QString& path, uid_t owner);

} // namespace vorn::daemon
