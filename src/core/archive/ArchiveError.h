#pragma once

#include "core/util/Error.h"

namespace vorn::archive {

// The system's own error code for an archive that can't be read back: truncated, damaged, or
// not a keyed archive of what the caller expected.
inline constexpr int kCorruptArchiveCode = 8;

// A corrupt-archive error from the site errorLoc, saying what was wrong.
Error corruptArchive(const char* errorLoc, const QString& what);

} // namespace vorn::archive
