#pragma once

#include "core/util/Error.h"

#include <new>

namespace vorn::archive {

// The system's own error code for an archive that can't be read back: truncated, damaged, or
// not a keyed archive of what the caller expected.
inline constexpr int kCorruptArchiveCode = 8;

// A corrupt-archive error from the site errorLoc, saying what was wrong.
Error corruptArchive(const char* errorLoc, const QString& what);

// Runs a decoding step: running out of memory on the way makes the archive corrupt (reported from
// errorLoc) instead of ending the process.
template <typename Step> auto withinMemory(const char* errorLoc, Step&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        return corruptArchive(errorLoc, QStringLiteral("too large to decode in memory"));
    }
}

} // namespace vorn::archive
