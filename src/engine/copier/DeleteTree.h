#pragma once

#include "core/util/Result.h"

#include <string>

namespace vorn::copier {

// Deletes the object `name` of the folder open as `dirFd`, with everything inside when it is a
// folder, by descriptors only: no link is ever followed. Locked objects (immutable or
// append-only) are unlocked first. A folder on another file system (a volume mounted inside
// the tree) is not entered: the deletion fails there with EXDEV. `reportPath` is the object's path
// for errors; it is used as scratch space and comes back unchanged. Stops at the first failure.
Status deleteObjectAt(int dirFd, const char* name, std::string& reportPath);

} // namespace vorn::copier
