#pragma once

#include "core/fs/NameRules.h"

namespace vorn::engine {

// The name rules of the file system that holds a root's folder (open at `folderFd`): from its
// type, for FUSE the mount's type and that of the device it was mounted from, ext4's case
// folding flag on the folder, and a probe where none of these tells.
fs::NameRules learnNameRules(int folderFd);

} // namespace vorn::engine
