#pragma once

#include "core/util/Error.h"

#include <cstdint>

namespace vorn::fs {

// A copy of a program runs as its own owner and group, not as its source's: the set-user-ID bit
// is written only onto a copy whose owner is the source's, the set-group-ID bit only onto one
// whose group is the source's, and when either can't stay both go (a copy that has lost its
// owner is nobody's to run as). Folders keep theirs: there the bits only hand a group down.
uint32_t modeForCopyOwners(uint32_t mode, uint32_t sourceUid, uint32_t sourceGid, uint32_t uid,
                           uint32_t gid);

// Whether a copy whose mode is `copyMode` went without set-id bits its source's `sourceMode` had.
bool setIdBitsDropped(uint32_t sourceMode, uint32_t copyMode);

// The warning a copy without its source's set-id bits is reported with, naming the copy.
Error setIdBitsDroppedWarning(const QString& copyPath);

} // namespace vorn::fs
