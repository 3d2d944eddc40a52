#pragma once

#include <sys/statfs.h>

namespace vorn::fs {

// Whether a file system (by statfs's f_type) can change without this kernel seeing it:
// network and FUSE file systems, whose changes made elsewhere raise no local events.
bool isChangedElsewhere(__fsword_t fileSystemType);

} // namespace vorn::fs
